/*
 * Turns the files of an unpacked base into a BaseView and checks that view against a ModelBase,
 * collecting a line of text for each difference. ReadBase decodes the conference list first, then
 * loads the message file, then follows each index record into it, so the checks themselves need no
 * file access. Compare works through the conference list, the block count and the indexes in that
 * order, and a Comparison object gathers the lines. Messages are matched by the id in their
 * opening tag, and their content by hash.
 */
#include "tools/soak/soak_check.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "msgbase/records.h"
#include "tools/soak/fnv_hash.h"

namespace tarnway::soak {

namespace {

// `*ok` tells whether the file could be opened. When it could not, the result is an empty string.
std::string ReadFile(const std::string& path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  *ok = static_cast<bool>(in);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Changes ASCII letters alone, so the result does not depend on the host's locale.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The lines of a text file, CR LF or LF.
std::vector<std::string> Lines(const std::string& text) {
  // A line end closes a line and does not open another: "a\r\nb\n" gives "a" and "b". Blank lines
  // in between are kept, since ReadBase finds its values by line position.
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // A last line without a line end runs to the end of the text; `at` then passes the size and
    // the loop stops.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    at = end + 1;
  }
  return lines;
}

// A conference number line's value; -1 when it is not a number.
long NumberOf(const std::string& text) {
  // Five digits at most, so std::stol cannot overflow. Signs and spaces are refused too, which
  // leaves -1 free to mean "not a number".
  if (text.empty() || text.size() > 5 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return -1;
  }
  return std::stol(text);
}

// The id a message's text opens with: "@SOAK <id>@".
std::string TagOf(const std::string& text) {
  const std::string start = "@SOAK ";
  if (text.compare(0, start.size(), start) != 0) return "";
  // The search starts behind the opening "@SOAK ", or it would find the tag's own first "@".
  // "@SOAK A000123@" gives "A000123"; a tag that is not closed gives "".
  const std::size_t end = text.find('@', start.size());
  return end == std::string::npos ? "" : text.substr(start.size(), end - start.size());
}

}  // namespace

// A bad CONTROL.DAT ends the reading with `unreadable` set. A missing MESSAGES.DAT does not: it
// counts as 0 blocks, so each index record then shows up as a message that is not whole.
BaseView ReadBase(const std::string& dir) {
  BaseView view;
  bool ok = false;
  const std::string control = ReadFile(dir + "CONTROL.DAT", &ok);
  if (!ok) {
    view.unreadable = "the base has no CONTROL.DAT";
    return view;
  }
  const std::vector<std::string> lines = Lines(control);
  if (lines.size() < 11 || NumberOf(lines[10]) < 0) {
    view.unreadable = "CONTROL.DAT has no conference count on line 11";
    return view;
  }
  const long pairs = NumberOf(lines[10]) + 1;
  for (long i = 0; i < pairs; ++i) {
    const std::size_t at = 11 + 2 * static_cast<std::size_t>(i);
    // Both lines of a pair must be there before either is taken.
    if (at + 1 >= lines.size()) {
      view.unreadable = "CONTROL.DAT ends inside its conference list";
      return view;
    }
    view.control.emplace_back(lines[at], lines[at + 1]);
  }

  const std::string messages = ReadFile(dir + "MESSAGES.DAT", &ok);
  // The division drops an incomplete block at the end, so a message that reaches into it is not
  // whole.
  view.blocks = static_cast<std::int64_t>(messages.size() / kBlockSize);
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // Upper case makes the names comparable with the model's keys, however the files are spelled
    // on disk.
    const std::string name = Upper(entry.path().filename().string());
    if (name.size() < 5 || name.substr(name.size() - 4) != ".NDX") continue;
    const std::string index = ReadFile(entry.path().string(), &ok);
    // The entry is made before any record is read, so an index file without records still appears
    // in the view.
    std::vector<SeenMessage>& seen = view.indexes[name];
    // Bytes at the end that do not fill a record are passed over.
    for (std::size_t at = 0; at + kNdxRecordSize <= index.size(); at += kNdxRecordSize) {
      NdxRecord record;
      std::copy_n(index.data() + at, record.size(), record.begin());
      SeenMessage m;
      m.block = NdxBlockNumber(record);
      // Block numbers start at 1, and this check has to come before the copy below, which would
      // otherwise read outside `messages`. A record out of range keeps the defaults: no id, not
      // whole.
      if (m.block >= 1 && m.block <= view.blocks) {
        MsgHeader header;
        const std::size_t offset = static_cast<std::size_t>(m.block - 1) * kBlockSize;
        std::copy_n(messages.data() + offset, header.size(), header.begin());
        const std::int64_t count = HeaderBlockCount(header);
        m.date = FieldText(header, msg_header::kDate);
        // `block + count - 1` is the message's last block: block 5 with a count of 3 covers 5 to
        // 7, so the file needs at least 7 blocks. Hash and id are taken after this test, because
        // they read all those bytes.
        m.whole = HeaderIsValid(header) && m.block + count - 1 <= view.blocks;
        if (m.whole) {
          const std::string_view bytes(messages.data() + offset,
                                       static_cast<std::size_t>(count) * kBlockSize);
          m.hash = FnvHash(bytes);
          // The text starts one block after the header. The tag has to open and close within its
          // first 64 bytes to give an id.
          m.id = TagOf(std::string(bytes.substr(kBlockSize, 64)));
        }
      }
      seen.push_back(std::move(m));
    }
  }
  return view;
}

namespace {

// Holds the lines found so far, so that checks made by List and those made directly in Compare
// come out as one report in the order they ran.
class Comparison {
 public:
  // Model and counts are borrowed and must outlive the object; List writes through `counts`, so it
  // must not be null.
  Comparison(const Model& model, CheckCounts* counts) : model_(model), counts_(counts) {}

  void List(const std::string& name, const std::vector<Listed>& expected,
            const std::vector<SeenMessage>& seen);
  // Moves the lines out, so it is the last call on the object.
  std::vector<std::string> TakeLines() { return std::move(lines_); }
  void Say(std::string line) { lines_.push_back(std::move(line)); }

 private:
  // "A000123 (day 12, 07-09-23)" for a message the model knows.
  std::string Named(const std::string& id) const;
  std::string Ids(const std::vector<std::string>& ids) const;

  const Model& model_;
  CheckCounts* counts_;
  std::vector<std::string> lines_;
};

std::string Comparison::Named(const std::string& id) const {
  // The three outcomes are a record without an id, an id the model never stored, and a known
  // message. Days count from 0 in the model and from 1 in the report: day 11 is shown as "day 12".
  const int number = model_.Find(id);
  if (number < 0) return id.empty() ? "(no soak message)" : id + " (unknown to the model)";
  const StoredMessage& m = model_.message(number);
  return id + " (day " + std::to_string(m.day + 1) + ", dated " + m.stored_date + ")";
}

std::string Comparison::Ids(const std::vector<std::string>& ids) const {
  if (ids.empty()) return "none";
  std::string out;
  // Six names at most keep the line readable: eight ids give six names and "and 2 more".
  const std::size_t shown = std::min<std::size_t>(ids.size(), 6);
  for (std::size_t i = 0; i < shown; ++i) out += (i ? ", " : "") + Named(ids[i]);
  if (ids.size() > shown) out += " and " + std::to_string(ids.size() - shown) + " more";
  return out;
}

void Comparison::List(const std::string& name, const std::vector<Listed>& expected,
                      const std::vector<SeenMessage>& seen) {
  ++counts_->lists;
  counts_->messages += static_cast<std::int64_t>(seen.size());
  // Both sides are reduced to ids in list order, so the comparison below covers order as well as
  // content.
  std::vector<std::string> want, got;
  for (const Listed& l : expected) want.push_back(model_.message(l.message).id);
  for (const SeenMessage& m : seen) got.push_back(m.id);

  // Every record names a whole message, stored as the model stores it.
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const SeenMessage& m = seen[i];
    // An id the model does not know passes the hash check without a line; the list comparison
    // further down reports it.
    const int number = model_.Find(m.id);
    if (!m.whole) {
      Say(name + " record " + std::to_string(i + 1) + " points at block " +
          std::to_string(m.block) + ", which starts no whole message");
    } else if (number >= 0 && model_.message(number).hash != m.hash) {
      Say(name + " record " + std::to_string(i + 1) + ": " + Named(m.id) +
          " is not stored as the model stores it (header date \"" + m.date + "\", model \"" +
          model_.message(number).stored_date + "\")");
    }
  }
  // Comes after the record checks, so a message with wrong bytes is reported even where the lists
  // agree.
  if (want == got) return;

  // With model A, B, C and base A, C this stops at 1, shown as #2: base C, model B. Where one list
  // is the start of the other, it stops at the shorter one's size and that side reads "nothing".
  std::size_t first = 0;
  while (first < want.size() && first < got.size() && want[first] == got[first]) ++first;
  // The sets serve the lookups; the loops run over the vectors, so the ids are named in list
  // order.
  const std::set<std::string> want_set(want.begin(), want.end());
  const std::set<std::string> got_set(got.begin(), got.end());
  std::vector<std::string> only_base, only_model;
  for (const std::string& id : got) {
    if (!want_set.contains(id)) only_base.push_back(id);
  }
  for (const std::string& id : want) {
    if (!got_set.contains(id)) only_model.push_back(id);
  }
  std::string line = name + ": the base lists " + std::to_string(got.size()) +
                     " messages, the model " + std::to_string(want.size()) +
                     "; first difference at #" + std::to_string(first + 1) + ": base " +
                     (first < got.size() ? Named(got[first]) : "nothing") + ", model " +
                     (first < want.size() ? Named(want[first]) : "nothing") +
                     "; only in the base: " + Ids(only_base) +
                     "; only in the model: " + Ids(only_model);
  if (only_base.empty() && only_model.empty()) line += " (the same messages in another order)";
  Say(line);
}

}  // namespace

std::vector<std::string> Compare(const Model& model, const ModelBase& expected,
                                 const BaseView& base, CheckCounts* counts) {
  Comparison c(model, counts);
  // The reason stands alone: comparing a base that was not read to the end would only add lines
  // that follow from it.
  if (!base.unreadable.empty()) {
    c.Say(base.unreadable);
    return c.TakeLines();
  }

  // CONTROL.DAT: the old-replies conference first, then the model's list.
  ++counts->lists;
  std::vector<std::string> want_control, got_control;
  want_control.push_back(std::to_string(expected.old_replies_number.value_or(0)) + " O_REPLIES");
  for (const auto& [number, name] : expected.control) {
    // Numbers go through NumberOf on both sides, so "007" and "7" count as equal. The order of the
    // conferences still matters.
    want_control.push_back(std::to_string(NumberOf(number)) + " " + name);
  }
  for (const auto& [number, name] : base.control) {
    got_control.push_back(std::to_string(NumberOf(number)) + " " + name);
  }
  if (want_control != got_control) {
    auto joined = [](const std::vector<std::string>& list) {
      std::string out;
      for (const std::string& item : list) out += (out.empty() ? "" : " | ") + item;
      return out;
    };
    c.Say("CONTROL.DAT lists the conferences " + joined(got_control) + "; the model " +
          joined(want_control));
  }

  ++counts->lists;
  if (base.blocks != expected.blocks) {
    c.Say("MESSAGES.DAT holds " + std::to_string(base.blocks) + " blocks, the model " +
          std::to_string(expected.blocks));
  }

  // The indexes the model has messages for, under the names it gives them.
  std::map<std::string, const std::vector<Listed>*> want;
  // The map points into `expected` and copies no list. Its keys must have the form ReadBase gives
  // file names, upper case with ".NDX", or the lookups below miss.
  for (const auto& [conference, list] : expected.conferences) {
    want[ConferenceKey(conference) + ".NDX"] = &list;
  }
  if (!expected.personal.empty()) want["PERSONAL.NDX"] = &expected.personal;
  if (!expected.old_replies.empty()) want[model.OldRepliesKey(expected) + ".NDX"] = &expected.old_replies;
  // Stands in for an index file that is not there, so the messages expected in it are reported as
  // only in the model.
  static const std::vector<SeenMessage> kNone;
  for (const auto& [name, list] : want) {
    const auto seen = base.indexes.find(name);
    c.List(name, *list, seen == base.indexes.end() ? kNone : seen->second);
  }
  // The reverse direction: an index the base has and the model does not is reported even when it
  // holds no records.
  for (const auto& [name, seen] : base.indexes) {
    if (want.contains(name)) continue;
    c.Say("the base has " + name + " with " + std::to_string(seen.size()) +
          " records, where the model has no index" +
          (seen.empty() ? "" : " (the first: " + seen.front().id + ")"));
  }
  return c.TakeLines();
}

}  // namespace tarnway::soak
