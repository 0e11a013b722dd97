#include "msgbase/old_replies_conference.h"

#include "common/file_helpers.h"
#include "common/text.h"
#include "msgbase/index_names.h"

namespace tarnway {

namespace {

constexpr std::size_t kConferenceNumbers = 65536;
constexpr std::uint16_t kDefaultOldReplies = 5000;

// A conference number line as readers take it, when it is one a conference
// can have.
std::optional<std::uint16_t> ListedNumber(const ListedConference& conference) {
  const std::int32_t number = TextToInt(conference.number);
  if (number < 0 || number >= static_cast<std::int32_t>(kConferenceNumbers)) return std::nullopt;
  return static_cast<std::uint16_t>(number);
}

// The conference numbers the index files matching `pattern` name.
Status IndexNumbers(FileSystem& fs, const std::string& pattern,
                    std::vector<std::uint16_t>* numbers) {
  std::vector<std::string> names;
  RETURN_IF_ERROR(fs.Find(pattern, &names));
  for (const std::string& name : names) {
    if (const std::optional<std::uint16_t> number = ConferenceNumberOf(ConferenceKey(name))) {
      numbers->push_back(*number);
    }
  }
  return kOk;
}

}  // namespace

TakenConferences NoConferencesTaken() { return TakenConferences(kConferenceNumbers, false); }

Status MarkTaken(FileSystem& fs, const std::vector<ListedConference>& list,
                 const std::string& pattern, TakenConferences* taken) {
  for (const ListedConference& conference : list) {
    if (const std::optional<std::uint16_t> number = ListedNumber(conference)) {
      (*taken)[*number] = true;
    }
  }
  std::vector<std::uint16_t> indexed;
  RETURN_IF_ERROR(IndexNumbers(fs, pattern, &indexed));
  for (const std::uint16_t number : indexed) (*taken)[number] = true;
  return kOk;
}

std::uint16_t ConfiguredOldRepliesConference(const BbsSettings& settings) {
  const std::optional<std::int64_t> number = PlainNumber(settings.OldRepliesConf);
  if (!number || *number < 0 || *number >= static_cast<std::int64_t>(kConferenceNumbers)) {
    return kDefaultOldReplies;
  }
  return static_cast<std::uint16_t>(*number);
}

std::optional<std::uint16_t> ChooseOldRepliesConference(std::uint16_t configured,
                                                        std::optional<std::uint16_t> stored,
                                                        const TakenConferences& taken) {
  if (!taken[configured]) return configured;
  if (stored && !taken[*stored]) return stored;
  for (std::size_t step = 1; step < kConferenceNumbers; ++step) {
    const auto number = static_cast<std::uint16_t>((configured + step) % kConferenceNumbers);
    if (!taken[number]) return number;
  }
  return std::nullopt;
}

Status SettleOldRepliesConference(Env& env, const std::string& work_dir,
                                  const BbsSettings& settings, const std::string& settings_path,
                                  const std::vector<ListedConference>& stored,
                                  PacketInfo& packet, ReadMarks& marks, std::string* cause) {
  // The packet's conferences: its rewritten CONTROL.DAT lies staged, its
  // first pair the old-replies conference of the first step.
  ControlDat control;
  const Status read = ReadControlDat(env.fs, work_dir + "CONTROL.TMP", &control);
  if (read != kOk && read != kFileNotFound) return read;
  if (!control.conferences.empty()) control.conferences.erase(control.conferences.begin());
  TakenConferences taken = NoConferencesTaken();
  RETURN_IF_ERROR(MarkTaken(env.fs, control.conferences, work_dir + "*.IDX", &taken));

  // The base's: its list and its indexes, but for its own O_REPLIES, the
  // first pair of that name, unless a conference of its list has the number
  // too (a base that mixed the two keeps their index as that conference's).
  std::vector<ListedConference> base = stored;
  std::optional<std::uint16_t> stored_number;
  for (auto it = base.begin(); it != base.end(); ++it) {
    if (it->name != "O_REPLIES") continue;
    stored_number = ListedNumber(*it);
    base.erase(it);
    break;
  }
  TakenConferences base_taken = NoConferencesTaken();
  for (const ListedConference& conference : base) {
    if (const std::optional<std::uint16_t> number = ListedNumber(conference)) {
      base_taken[*number] = true;
    }
  }
  std::vector<std::uint16_t> indexed;
  RETURN_IF_ERROR(IndexNumbers(env.fs, work_dir + "*.NDX", &indexed));
  for (const std::uint16_t number : indexed) {
    if (number != stored_number) base_taken[number] = true;
  }
  for (std::size_t i = 0; i < kConferenceNumbers; ++i) {
    if (base_taken[i]) taken[i] = true;
  }

  const std::uint16_t configured = ConfiguredOldRepliesConference(settings);
  const std::optional<std::uint16_t> chosen =
      ChooseOldRepliesConference(configured, stored_number, taken);
  if (!chosen) {
    if (cause != nullptr) {
      *cause = "the packet and the stored base have a conference of every number from 0 to "
               "65535; none is left for O_REPLIES, the old-replies conference";
    }
    return kInvalidData;
  }
  if (ConferenceKeyOf(*chosen) != packet.OldRepliesConf) {
    std::string why = "as in the stored base";
    if (*chosen != configured && base_taken[configured]) {
      why = "conference " + std::to_string(configured) +
            " of the stored base has the number that entry [8] of " + settings_path +
            " gives it";
    }
    env.console.Diagnostic("tarnway: O_REPLIES, the old-replies conference, is conference " +
                           std::to_string(*chosen) + ": " + why);
    packet.OldRepliesConf = ConferenceKeyOf(*chosen);
  }

  // The base's old replies go with the number, unless a conference of the
  // base has the old one: then that index is the conference's.
  if (stored_number && *stored_number != *chosen && !base_taken[*stored_number]) {
    const std::string from = ConferenceIndexName(*stored_number);
    const std::string to = ConferenceIndexName(*chosen);
    bool exists = false;
    RETURN_IF_ERROR(FileExists(env.fs, work_dir + from, &exists));
    if (exists) {
      RETURN_IF_ERROR(env.fs.Rename(work_dir + from, work_dir + to));
      marks.RenameArea(from, to);
    }
  }
  return kOk;
}

}  // namespace tarnway
