// The files a DOS reader keeps in its work directory while it is open
// (OLX.$$$, SLMR.$$$): the database packer leaves them out of the stored
// base, and an import leaves them where they are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnway {

class ReaderMarkers {
 public:
  // The markers of a zip database packer are the files its exclusions
  // ("-x PATTERN...", up to the next option) leave out whatever directory
  // they lie in: the patterns that begin with "*". zip matches them with
  // letter case counting, "*" for any run of characters and "?" for one; a
  // pattern holding "[" or "\" means more than that to zip and is not
  // taken. Any other packer names no markers. So a name is a marker only
  // where the packer surely leaves it out.
  explicit ReaderMarkers(const std::string& database_packer);

  bool Matches(std::string_view name) const;

 private:
  std::vector<std::string> patterns_;
};

}  // namespace tarnway
