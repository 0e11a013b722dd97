#!/usr/bin/env bash
# Checks that the folder tree of docs/architecture.md shows the repository's
# folders: every folder, down to two levels, that holds files of the
# repository appears in the tree, and every folder of the tree exists.
# Folders whose names begin with a dot are left out.
#
#   scripts/check_tree.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
doc=docs/architecture.md

# The folders the tree shows, as paths ("platform", "platform/testing"):
# the code block after the line that names this script.
shown=$(awk '
  /<!-- folder tree:/ { marked = 1; next }
  marked && /^```/ { if (inside) exit; inside = 1; next }
  inside {
    depth = 0
    while (sub(/^(│   |    )/, "")) depth++
    if (!sub(/^(├── |└── )/, "")) next
    name = $1
    if (name !~ /\/$/) next
    sub(/\/$/, "", name)
    path[depth] = name
    out = path[0]
    for (i = 1; i <= depth; i++) out = out "/" path[i]
    print out
  }' "$doc" | sort -u)

actual=$(git ls-files --cached --others --exclude-standard | grep / | grep -v '^\.' |
  awk -F/ '{ print $1; if (NF > 2) print $1 "/" $2 }' | sort -u)

if [[ -z $shown ]]; then
  echo "check_tree: no folder tree found in $doc" >&2
  exit 1
fi
missing=$(comm -13 <(echo "$shown") <(echo "$actual"))
stale=$(comm -23 <(echo "$shown") <(echo "$actual"))
if [[ -n $missing || -n $stale ]]; then
  [[ -z $missing ]] || echo "check_tree: folders missing from $doc:" $missing >&2
  [[ -z $stale ]] || echo "check_tree: folders in $doc that do not exist:" $stale >&2
  exit 1
fi
echo "check_tree: the tree of $doc shows every folder"
