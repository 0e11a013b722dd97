#!/usr/bin/env bash
# Checks the manual page: groff reads it without a single warning (-ww), and
# man(1) renders it with its sections.
set -euo pipefail
page=$1
warnings=$(groff -ww -man -Tutf8 -z "$page" 2>&1)
if [ -n "$warnings" ]; then
  echo "groff warns about $page:"
  echo "$warnings"
  exit 1
fi
text=$(MANWIDTH=80 man -l "$page" 2>&1)
status=0
for section in NAME SYNOPSIS DESCRIPTION OPTIONS MULTIMAIL "CONFIGURATION FILE" \
               "SETTINGS FILE" FILES "EXIT STATUS" EXAMPLES; do
  if ! grep -qx "$section" <<<"$text"; then
    echo "man -l $page shows no section $section"
    status=1
  fi
done
# Every entry of the settings file is described.
for entry in $(seq 1 18); do
  if ! grep -q "^ *\[$entry\] " <<<"$text"; then
    echo "man -l $page does not describe settings entry [$entry]"
    status=1
  fi
done
exit $status
