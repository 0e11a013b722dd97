// The soak's look at a stored base: the unpacked database archive read
// back record by record (CONTROL.DAT's conference list, every index and the
// messages its records point at in MESSAGES.DAT), and compared with the
// model. Each disagreement is one line that names the index and the
// messages that differ.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/soak/soak_model.h"

namespace tarnway::soak {

// A message an index record points at.
struct SeenMessage {
  std::string id;           // from the tag that opens its text; "" when none
  std::uint64_t hash = 0;   // of its header and text blocks
  std::string date;         // the header's Date field
  std::int64_t block = 0;
  bool whole = false;       // a valid header, its blocks inside the file
};

struct BaseView {
  std::vector<std::pair<std::string, std::string>> control;  // every pair of the list
  std::map<std::string, std::vector<SeenMessage>> indexes;   // by upper-case file name
  std::int64_t blocks = 0;
  std::string unreadable;  // why the base could not be read, if it could not
};

// Reads the unpacked base in `dir` (ending in "/").
BaseView ReadBase(const std::string& dir);

struct CheckCounts {
  std::int64_t lists = 0;     // indexes, conference lists, sizes and settings compared
  std::int64_t messages = 0;  // index records compared with the model's messages
};

// The disagreements of the base with the model's `expected`, one line each
// (without the BBS and day, which the caller puts in front); none when they
// agree.
std::vector<std::string> Compare(const Model& model, const ModelBase& expected,
                                 const BaseView& base, CheckCounts* counts);

}  // namespace tarnway::soak
