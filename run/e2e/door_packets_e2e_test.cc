// Packets as other doors write them, each over several days: what the base
// holds after each import, and what it keeps of the packet's own files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "msgbase/extended_headers.h"
#include "run/e2e/door_packets.h"
#include "run/e2e/fixtures.h"
#include "run/e2e/sandbox.h"

namespace tarnway::e2e {
namespace {

using Names = std::vector<std::string>;

// Imports `packet` into a fresh work directory on noon of `date`
// (MM-DD-YYYY); the run must succeed and say nothing.
void Import(Sandbox& box, const PacketBuilder& packet, const std::string& date,
            const std::string& name) {
  box.ClearWork();
  const std::string path = box.MakeZipPacket(packet, box.down() + name);
  const RunResult run = box.Run({path, box.work()}, NoonOf(date));
  ASSERT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(run.err, "");
}

Names Subjects(Sandbox& box, const std::string& index) {
  Names subjects;
  for (const std::string& line : IndexedMessages(box.work(), index)) {
    subjects.push_back(line.substr(0, line.find('/')));
  }
  return subjects;
}

// The conference pairs of the base's CONTROL.DAT, "number name".
Names Listed(Sandbox& box) {
  const Names control = TextLines(box.work() + "CONTROL.DAT");
  const std::size_t pairs = static_cast<std::size_t>(std::stoi(control.at(10)) + 1);
  Names listed;
  for (std::size_t i = 0; i < pairs; ++i) {
    listed.push_back(control.at(11 + 2 * i) + " " + control.at(12 + 2 * i));
  }
  return listed;
}

// The message of the base whose subject is `subject`, header and text.
std::string StoredMessage(Sandbox& box, const std::string& subject) {
  const std::string messages = ReadFile(box.work() + "MESSAGES.DAT");
  for (std::size_t at = kBlockSize; at + kBlockSize <= messages.size();) {
    MsgHeader header;
    std::copy_n(messages.begin() + static_cast<std::ptrdiff_t>(at), kBlockSize, header.begin());
    const std::int32_t blocks = HeaderBlockCount(header);
    if (blocks < 1) break;
    std::string field = FieldText(header, msg_header::kSubject);
    field.erase(field.find_last_not_of(' ') + 1);
    if (field == subject) return messages.substr(at, static_cast<std::size_t>(blocks) * kBlockSize);
    at += static_cast<std::size_t>(blocks) * kBlockSize;
  }
  return "";
}

TEST(DoorPacketsE2eTest, PcboardLowerCaseNamesTheMainBoardAndNulNetTags) {
  Sandbox box;
  box.WriteSettings("PCB", QuietSettings("04-05-2024", 7));
  Import(box, PcboardPacket("04-08-2024", "P1"), "04-08-2024", "PCB.QWK");
  Import(box, PcboardPacket("04-09-2024", "P2"), "04-09-2024", "PCB.QWK");
  EXPECT_EQ(ListDir(box.work()), (Names{"000.NDX", "001.NDX", "5000.NDX", "CONTROL.DAT",
                                        "MESSAGES.DAT", "PERSONAL.NDX", "TARNWAY.IMP"}));
  EXPECT_EQ(Listed(box), (Names{"5000 O_REPLIES", "0 Main Board", "1 General"}));
  EXPECT_EQ(Subjects(box, "000.NDX"), (Names{"P2 for you", "P2 main", "P1 for you", "P1 main"}));
  EXPECT_EQ(Subjects(box, "5000.NDX"), (Names{"P2 by you", "P1 by you"}));
  // Headers keep their NUL net tag, and the packet's date as it was sent.
  const std::string message = StoredMessage(box, "P1 main");
  ASSERT_FALSE(message.empty());
  EXPECT_EQ(message[msg_header::kNetTag.offset], '\0');
  EXPECT_EQ(message.substr(msg_header::kDate.offset, 8), "04-08-24");
}

TEST(DoorPacketsE2eTest, EnigmaFourDigitIndexNamesQwkeBodiesAndAreaTags) {
  Sandbox box;
  box.WriteSettings("ENIGMA", QuietSettings("03-04-2026", 7));
  const Names days = {"03-05-2026", "03-06-2026", "03-07-2026"};
  for (std::size_t d = 0; d < days.size(); ++d) {
    SCOPED_TRACE(days[d]);
    const std::string tag = "E" + std::to_string(d + 1);
    Import(box, EnigmaPacket(days[d], tag), days[d], "ENIGMA.QWK");
    // One index per conference, under the name readers look for, and each
    // conference listed once.
    EXPECT_EQ(ListDir(box.work()), (Names{"001.NDX", "1234.NDX", "CONTROL.DAT", "HEADERS.DAT",
                                          "MESSAGES.DAT", "PERSONAL.NDX", "TARNWAY.IMP"}));
    EXPECT_EQ(Listed(box), (Names{"5000 O_REPLIES", "1 General", "1234 Retro"}));
    EXPECT_EQ(Subjects(box, "001.NDX").size(), d + 1);
    EXPECT_EQ(Subjects(box, "1234.NDX").front(), tag + " retro");
    EXPECT_EQ(Subjects(box, "PERSONAL.NDX").front(), tag + " for you");
  }
  // The active byte 0xFF and the QWKE lines at the top of the body, byte
  // for byte.
  const std::string message = StoredMessage(box, "E2 for you");
  ASSERT_FALSE(message.empty());
  EXPECT_EQ(message[msg_header::kActive.offset], '\xFF');
  EXPECT_EQ(message.substr(kBlockSize, EnigmaBody("E2").size()), EnigmaBody("E2"));
  // headers.dat names the area by its tag: each section is carried whole,
  // under the offset of its message in the base.
  const std::string headers = ReadFile(box.work() + "HEADERS.DAT");
  EXPECT_EQ(Count(headers, "Conference: fsx_gen\r\n"), 3);
  EXPECT_EQ(Count(headers, "Conference: fsx_retro\r\n"), 3);
  const std::string messages = ReadFile(box.work() + "MESSAGES.DAT");
  const std::size_t at = messages.find(message);
  ASSERT_NE(at, std::string::npos);
  const std::string key =
      HeadersSectionKey(static_cast<std::int32_t>(at / kBlockSize) + 1) + "\r\n";
  EXPECT_NE(headers.find(key + "Conference: fsx_gen\r\nSubject: E2 for you in full\r\n"),
            std::string::npos)
      << headers;
}

TEST(DoorPacketsE2eTest, SynchronetNumbersHeadersAndVotes) {
  Sandbox box;
  box.WriteSettings("SYNC", QuietSettings("03-04-2026", 7));
  Import(box, SynchronetPacket("03-05-2026", "S1"), "03-05-2026", "SYNC.QWK");
  Import(box, SynchronetPacket("03-06-2026", "S2"), "03-06-2026", "SYNC.QWK");
  EXPECT_EQ(ListDir(box.work()),
            (Names{"000.NDX", "1001.NDX", "1002.NDX", "2001.NDX", "5000.NDX", "65535.NDX",
                   "CONTROL.DAT", "HEADERS.DAT", "MESSAGES.DAT", "PERSONAL.NDX", "TARNWAY.IMP",
                   "VOTING.DAT"}));
  EXPECT_EQ(Listed(box), (Names{"5000 O_REPLIES", "0 E-mail", "1001 Main General",
                                "1002 Main Chat", "2001 Net Talk", "65535 The last"}));
  EXPECT_EQ(Subjects(box, "1001.NDX"), (Names{"S2 poll", "S1 poll"}));
  EXPECT_EQ(Subjects(box, "65535.NDX"), (Names{"S2 last", "S1 last"}));
  EXPECT_EQ(Subjects(box, "5000.NDX"), (Names{"S2 by you", "S1 by you"}));
  // The votes, which no index lists, are not in the base.
  EXPECT_EQ(StoredMessage(box, "S1 vote"), "");
  EXPECT_EQ(StoredMessage(box, "S2 vote"), "");
  // VOTING.DAT keeps the polls' sections under their offsets in the base;
  // nothing of it names a message the base does not hold there.
  const std::string messages = ReadFile(box.work() + "MESSAGES.DAT");
  std::string voting;
  for (const char* poll : {"S1 poll", "S2 poll"}) {
    const std::size_t at = messages.find(StoredMessage(box, poll));
    ASSERT_NE(at, std::string::npos);
    voting += HeadersSectionKey(static_cast<std::int32_t>(at / kBlockSize) + 1) +
              "\r\nType: poll\r\n";
  }
  EXPECT_EQ(ReadFile(box.work() + "VOTING.DAT"), voting);
  EXPECT_EQ(Count(ReadFile(box.work() + "HEADERS.DAT"), "vote in full"), 0);
  EXPECT_EQ(Count(ReadFile(box.work() + "HEADERS.DAT"), "in full"), 10);
}

}  // namespace
}  // namespace tarnway::e2e
