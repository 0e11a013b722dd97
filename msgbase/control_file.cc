#include "msgbase/control_file.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "common/dates.h"
#include "common/file_helpers.h"
#include "common/packet_names.h"
#include "common/text.h"
#include "common/text_file.h"
#include "msgbase/conf_rules.h"
#include "msgbase/control_dat.h"
#include "msgbase/index_names.h"
#include "msgbase/old_replies_conference.h"

namespace tarnway {

namespace {

// The BBS id of line 5: what follows its first comma, or the whole line,
// without blanks at either end ("00000,ALPHA   " is ALPHA: it names files).
std::string BbsIdOf(const std::string& line) {
  const std::size_t comma = line.find(',');
  std::string_view id = line;
  if (comma != std::string::npos) id.remove_prefix(comma + 1);
  return Cut(Blankless(id), 8);
}

}  // namespace

Status ReadControlBbsId(FileSystem& fs, const std::string& work_dir, std::string* bbs_id) {
  ControlDat control;
  RETURN_IF_ERROR(ReadControlDat(fs, work_dir + "CONTROL.DAT", &control));
  *bbs_id = BbsIdOf(control.header[4]);
  return IsSafeBbsId(*bbs_id) ? kOk : kInvalidData;
}

Status ReadControlFile(Env& env, const std::string& packet_dir, const std::string& work_dir,
                       PacketInfo& packet, BbsSettings& settings, std::string* cause) {
  std::string unreported;
  if (cause == nullptr) cause = &unreported;
  const std::string input_name = work_dir + "CONTROL.DAT";
  const std::string output_name = ChangeExtension(input_name, ".TMP");

  ControlDat control;
  RETURN_IF_ERROR(ReadControlDat(env.fs, input_name, &control));
  const auto& lines = control.header;

  // The id names files beside the packet; the conference count sizes the
  // rewrite. Both are checked before anything is written.
  const std::string bbs_id = BbsIdOf(lines[4]);
  if (!IsSafeBbsId(bbs_id)) {
    *cause = "the BBS id \"" + bbs_id +
             "\" of line 5 cannot name the settings file or the database archive";
    return kInvalidData;
  }
  if (control.claimed > kMaxConferences) {
    *cause = "line 11 claims more than 65536 conferences (" +
             std::to_string(control.claimed - 1) + ")";
    return kInvalidData;
  }

  // The old-replies conference shares its number with no conference of the
  // packet, listed or indexed (the stored base's are counted once it lies
  // beside the packet, SettleOldRepliesConference).
  TakenConferences taken = NoConferencesTaken();
  RETURN_IF_ERROR(MarkTaken(env.fs, control.conferences, work_dir + "*.NDX", &taken));

  std::unique_ptr<File> output;
  RETURN_IF_ERROR(env.fs.Open(output_name, OpenMode::kCreate, &output));
  const std::string settings_file = packet_dir + bbs_id + ".SET";
  std::vector<std::string> notes;
  if (const Status status = ReadBbsSettings(env, settings, settings_file, &notes);
      status != kOk) {
    output->Close().IgnoreError();  // the scratch file goes: nothing of it is kept
    env.fs.Remove(output_name).IgnoreError();
    *cause = "the settings file " + settings_file + " cannot be read: " +
             std::string(status.meaning());
    return status;
  }
  // What the settings hold that is no value of its entry is said once a run.
  for (std::string& note : ConfRuleNotes(settings, settings_file)) notes.push_back(note);
  for (const std::string& note : notes) env.console.Diagnostic(note);
  const std::uint16_t configured = ConfiguredOldRepliesConference(settings);
  const std::optional<std::uint16_t> chosen =
      ChooseOldRepliesConference(configured, std::nullopt, taken);
  if (!chosen) {
    output->Close().IgnoreError();
    env.fs.Remove(output_name).IgnoreError();
    *cause = "the packet has a conference of every number from 0 to 65535; none is left for "
             "O_REPLIES, the old-replies conference";
    return kInvalidData;
  }
  const std::uint16_t old_replies = *chosen;
  if (old_replies != configured) {
    env.console.Diagnostic("tarnway: conference " + std::to_string(configured) +
                           " of the packet has the number that entry [8] of " + settings_file +
                           " gives O_REPLIES, the old-replies conference; O_REPLIES is "
                           "conference " + std::to_string(old_replies));
  }
  TextWriter writer(*output);

  packet.BbsName = lines[0];
  packet.BbsPhone = Cut(lines[2], 25);
  packet.BbsId = bbs_id;
  // Line 6 as doors write it: "05-17-1994,21:30:45", "04-08-24,10:43:07".
  const std::string_view date_time = lines[5];
  const std::size_t comma = date_time.find(',');
  packet.PacketDate = CalendarDateText(date_time.substr(0, comma)).value_or("");
  packet.PacketTime =
      comma == std::string_view::npos
          ? std::string()
          : ClockTimeText(date_time.substr(comma + 1)).value_or("");
  if (settings.StampNewMsgs == 'P' && !PacketDateStamps(packet)) {
    env.console.Diagnostic("tarnway: CONTROL.DAT gives no packet date on line 6 (\"" + lines[5] +
                           "\") that a message's age can be read from; the new messages are "
                           "stamped with today's date");
  }
  packet.UserName = Cut(lines[6], 25);
  packet.ConfCount = static_cast<std::int32_t>(control.claimed);
  packet.OldRepliesConf = ConferenceKeyOf(old_replies);

  for (std::size_t i = 0; i < 10; ++i) writer.WriteLine(lines[i]);
  writer.WriteLine(std::to_string(packet.ConfCount));
  writer.WriteLine(std::to_string(old_replies));
  writer.WriteLine("O_REPLIES");
  // A file shorter than its list claims gets the missing pairs as empty
  // lines, and no line follows them.
  for (std::int32_t pair = 0; pair < packet.ConfCount; ++pair) {
    const auto at = static_cast<std::size_t>(pair);
    const bool read = at < control.conferences.size();
    writer.WriteLine(read ? control.conferences[at].number : "");
    writer.WriteLine(read ? control.conferences[at].name : "");
    if (writer.status() != kOk) break;
  }
  for (const std::string& line : control.trailing) writer.WriteLine(line);
  // Fewer than three trailing lines leave the missing names empty: an empty
  // name matches no file.
  const auto& trailing = control.trailing;
  packet.WelcomeFile = trailing.size() > 0 ? Cut(trailing[0], 12) : std::string();
  packet.NewsFile = trailing.size() > 1 ? Cut(trailing[1], 12) : std::string();
  packet.GoodbyeFile = trailing.size() > 2 ? Cut(trailing[2], 12) : std::string();

  Status status = writer.Flush();
  const Status close_output = output->Close();
  if (status == kOk) status = close_output;
  if (status != kOk) return status;

  // One rename over the old file: there is no moment without a CONTROL.DAT.
  return env.fs.Replace(output_name, input_name);
}

}  // namespace tarnway
