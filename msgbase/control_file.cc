#include "msgbase/control_file.h"

#include <array>
#include <cstdint>
#include <memory>

#include "common/file_helpers.h"
#include "common/packet_names.h"
#include "common/text.h"
#include "common/text_file.h"

namespace tarnway {

namespace {

constexpr std::size_t kHeaderLines = 11;
constexpr std::size_t kHeaderLineMax = 80;
constexpr std::size_t kConferenceLineMax = 255;
constexpr std::size_t kTrailingLinesKept = 11;
// Line 11 holds the number of conferences minus one; conference numbers are
// 16-bit, so no packet can list more than 65536 conferences.
constexpr std::int32_t kMaxLastConference = 65535;

// The BBS id of line 5: what follows its first comma, or the whole line.
std::string BbsIdOf(const std::string& line) {
  const std::size_t comma = line.find(',');
  const std::string id = comma == std::string::npos ? line : line.substr(comma + 1);
  return Cut(id, 8);
}

// The first error of the reader or the writer, 0 when none.
Status IoStatus(const TextReader& reader, const TextWriter& writer) {
  return reader.status() != kOk ? reader.status() : writer.status();
}

}  // namespace

Status ReadControlBbsId(FileSystem& fs, const std::string& work_dir, std::string* bbs_id) {
  std::unique_ptr<File> input;
  if (const Status status = fs.Open(work_dir + "CONTROL.DAT", OpenMode::kRead, &input);
      status != kOk) {
    return status;
  }
  std::string line;
  Status status = kOk;
  {
    TextReader reader(*input);
    for (int i = 0; i < 5; ++i) reader.ReadLine(&line, kHeaderLineMax);
    status = reader.status();
  }
  CloseInto(input, &status);
  if (status != kOk) return status;
  *bbs_id = BbsIdOf(line);
  return IsSafeBbsId(*bbs_id) ? kOk : kInvalidData;
}

Status ReadControlFile(Env& env, const std::string& packet_dir, const std::string& work_dir,
                       PacketInfo& packet, BbsSettings& settings) {
  const std::string input_name = work_dir + "CONTROL.DAT";
  const std::string output_name = ChangeExtension(input_name, ".TMP");

  std::unique_ptr<File> input;
  RETURN_IF_ERROR(env.fs.Open(input_name, OpenMode::kRead, &input));
  TextReader reader(*input);

  std::array<std::string, kHeaderLines> lines;
  for (std::string& line : lines) reader.ReadLine(&line, kHeaderLineMax);
  if (reader.status() != kOk) return reader.status();

  // The id names files beside the packet; the conference count sizes the
  // rewrite. Both are checked before anything is written.
  const std::string bbs_id = BbsIdOf(lines[4]);
  if (!IsSafeBbsId(bbs_id)) {
    env.console.Diagnostic("CONTROL.DAT: the BBS id \"" + bbs_id +
                           "\" cannot name the settings file or the database archive");
    return kInvalidData;
  }
  const std::int32_t last_conference = TextToInt(lines[10]);
  if (last_conference > kMaxLastConference) {
    env.console.Diagnostic("CONTROL.DAT: line 11 claims more than 65536 conferences (" +
                           std::to_string(last_conference) + ")");
    return kInvalidData;
  }

  std::unique_ptr<File> output;
  RETURN_IF_ERROR(env.fs.Open(output_name, OpenMode::kCreate, &output));
  const std::string settings_file = packet_dir + bbs_id + ".SET";
  if (const Status status = ReadBbsSettings(env, settings, settings_file); status != kOk) {
    output->Close().IgnoreError();  // the scratch file goes: nothing of it is kept
    env.fs.Remove(output_name).IgnoreError();
    env.console.Diagnostic("tarnway: the settings file " + settings_file + " cannot be read");
    return status;
  }
  TextWriter writer(*output);

  packet.BbsName = lines[0];
  packet.BbsPhone = Cut(lines[2], 25);
  packet.BbsId = bbs_id;
  packet.PacketDate = Cut(lines[5], 10);
  packet.PacketTime = lines[5].size() > 11 ? Cut(std::string_view(lines[5]).substr(11), 10)
                                           : std::string();
  packet.UserName = Cut(lines[6], 25);
  packet.ConfCount = last_conference + 1;

  for (std::size_t i = 0; i < 10; ++i) writer.WriteLine(lines[i]);
  writer.WriteLine(std::to_string(packet.ConfCount));
  writer.WriteLine(Cut(settings.OldRepliesConf, 8));
  writer.WriteLine("O_REPLIES");

  std::string number;
  std::string name;
  for (std::int32_t pair = 0; pair < packet.ConfCount; ++pair) {
    reader.ReadLine(&number, kConferenceLineMax);
    reader.ReadLine(&name, kConferenceLineMax);
    writer.WriteLine(number);
    writer.WriteLine(name);
    RETURN_IF_ERROR(IoStatus(reader, writer));
  }

  std::size_t trailing = 0;
  while (trailing < kTrailingLinesKept && !reader.AtEnd()) {
    reader.ReadLine(&lines[trailing], kHeaderLineMax);
    writer.WriteLine(lines[trailing]);
    ++trailing;
  }
  // Fewer than three trailing lines leave the missing names empty: an empty
  // name matches no file.
  packet.WelcomeFile = trailing > 0 ? Cut(lines[0], 12) : std::string();
  packet.NewsFile = trailing > 1 ? Cut(lines[1], 12) : std::string();
  packet.GoodbyeFile = trailing > 2 ? Cut(lines[2], 12) : std::string();

  Status status = writer.Flush();
  const Status close_output = output->Close();
  const Status close_input = input->Close();
  if (status == kOk) status = reader.status();
  if (status == kOk) status = close_output;
  if (status == kOk) status = close_input;
  if (status != kOk) return status;

  // One rename over the old file: there is no moment without a CONTROL.DAT.
  return env.fs.Replace(output_name, input_name);
}

}  // namespace tarnway
