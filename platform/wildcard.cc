/*
 * Matches names and patterns without allocating: the parts are views into the caller's text.
 * WildcardMatch splits both sides at the first dot and hands each pair of parts through MatchPart
 * to MatchStars, which does the matching. A direct caller of MatchStars chooses its own rules and
 * gets no split.
 */
#include "platform/wildcard.h"

#include "platform/ascii_case.h"

namespace tarnway {

namespace {

constexpr char Fold(char c) { return UpperAscii(c); }

// Matches one part of an MS-DOS name.
bool MatchPart(std::string_view pattern, std::string_view text) {
  return MatchStars(pattern, text, {.fold_case = true, .trailing_query_may_be_empty = true});
}

void Split(std::string_view s, std::string_view* name, std::string_view* ext, bool* has_dot) {
  const std::size_t dot = s.find('.');
  *has_dot = dot != std::string_view::npos;
  *name = s.substr(0, dot);
  *ext = *has_dot ? s.substr(dot + 1) : std::string_view{};
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

bool HasWildcards(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  std::string_view pat_name, pat_ext, name_name, name_ext;
  bool pat_dot = false, name_dot = false;
  Split(pattern, &pat_name, &pat_ext, &pat_dot);
  Split(name, &name_name, &name_ext, &name_dot);
  if (!MatchPart(pat_name, name_name)) return false;
  // A pattern without a dot matches names without an extension only.
  if (!pat_dot) return !name_dot || name_ext.empty();
  // A name without a dot has an empty extension here, so "*.*" matches BLT1 and "*.NDX" does not.
  return MatchPart(pat_ext, name_ext);
}

bool MatchStars(std::string_view pattern, std::string_view text, StarRules rules) {
  const auto same = [&](char a, char b) { return rules.fold_case ? Fold(a) == Fold(b) : a == b; };
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, star_t = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], text[t]))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_t = t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star takes one more character and matching resumes just behind it.
      // "A*B" on "AXBYB" first accepts the B at index 2, then star_t moves on to 4, where the last
      // B fits.
      p = star + 1;
      t = ++star_t;
    } else {
      return false;
    }
  }
  // The text is used up, so what is left of the pattern must be able to match nothing: "AB?" takes
  // "AB" only under the trailing-query rule.
  while (p < pattern.size() &&
         (pattern[p] == '*' || (rules.trailing_query_may_be_empty && pattern[p] == '?'))) {
    ++p;
  }
  return p == pattern.size();
}

bool IsOrdinaryName(std::string_view name) {
  return !name.empty() && name.front() != '.' && !HasWildcards(name);
}

}  // namespace tarnway
