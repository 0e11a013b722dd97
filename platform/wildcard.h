// MS-DOS name matching: letter case is ignored, and the name part and the
// extension (from the first dot) of a pattern are matched separately, so
// "*.NDX" matches 001.NDX and "BLT*.*" matches BLT-1.5 and BLT1.
#pragma once

#include <string_view>

namespace tarnway {

bool SameName(std::string_view a, std::string_view b);
bool HasWildcards(std::string_view name);
bool WildcardMatch(std::string_view pattern, std::string_view name);
// Names that a search may return: no leading dot (the host's hidden files)
// and no "*" or "?", which no MS-DOS name can hold.
bool IsOrdinaryName(std::string_view name);

// How MatchStars meets a pattern's characters: whether letter case counts,
// and whether a "?" at the end of the pattern may match no character (as in
// MS-DOS names) or must match one (as in zip's patterns).
struct StarRules {
  bool fold_case;
  bool trailing_query_may_be_empty;
};
// The whole of `text` against `pattern`, without parts: "*" matches any run
// of characters, "?" any one, every other character itself.
bool MatchStars(std::string_view pattern, std::string_view text, StarRules rules);

}  // namespace tarnway
