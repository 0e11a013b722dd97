// Packets as real doors and BBSes send them, through the stages of an import
// in their order (control file, staging, the stored database unpacked beside
// the packet, the import, restore): lower-case file names, a control file
// that ends early, a packet time without seconds, a user name in lower case,
// message files without messages, and all of them with and without
// conference indexes.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/text.h"
#include "msgbase/control_file.h"
#include "msgbase/message_import.h"
#include "msgbase/packet_staging.h"
#include "msgbase/records.h"
#include "msgbase/testing/packet_builder.h"
#include "platform/testing/test_env.h"
#include "platform/ascii_case.h"

namespace tarnway {
namespace {

const std::string kPacketDir = "down/";
const std::string kWork = "work/";
const std::string kUser = "JOHN SMITH";

MessageSpec Msg(std::uint16_t conference, std::string to, std::string from,
                int text_blocks = 1) {
  MessageSpec m;
  m.conference = conference;
  m.to = std::move(to);
  m.from = std::move(from);
  m.text_blocks = text_blocks;
  m.body = "From " + m.from + " to " + m.to;
  return m;
}

// The packet of most tests: two conferences, messages to and from the user.
PacketBuilder TypicalPacket() {
  PacketBuilder p;
  p.BbsId("ROCK")
      .PacketDate("05-17-1994,21:30:45")
      .Conference(1, "General")
      .Conference(2, "Programming")
      .Message(Msg(1, "ALL", "MARY", 2))
      .Message(Msg(2, kUser, "BOB"))
      .Message(Msg(1, "MARY", kUser))
      .Message(Msg(2, "ALL", "BOB", 3));
  return p;
}

class ImportQuirksTest : public ::testing::Test {
 protected:
  ImportQuirksTest() { Reset(); }

  void Reset() {
    t_.fs = MemoryFileSystem();
    t_.fs.AddDirectory(kPacketDir);
    t_.fs.AddDirectory(kWork);
    t_.console.Clear();
    t_.clock.Set({1994, 6, 2, 8, 5, 0});
    packet_ = PacketInfo();
    settings_ = BbsSettings();
  }

  // Unpacked packet -> CONTROL.DAT read -> staged -> the stored database
  // beside it. Returns the status of reading the control file.
  Status Stage(const PacketBuilder& p, const BaseBuilder* base = nullptr) {
    EXPECT_EQ(p.WriteTo(t_.fs, kWork), kOk);
    const Status status = ReadControlFile(t_.env, kPacketDir, kWork, packet_, settings_);
    if (status != kOk) return status;
    EXPECT_EQ(StagePacketFiles(t_.env, kWork, packet_, settings_.OldRepliesConf), kOk);
    if (base != nullptr) {
      EXPECT_EQ(base->WriteTo(t_.fs, kWork), kOk);
    }
    return kOk;
  }
  // The import and restore; the import's status.
  Status ImportAndRestore() {
    const Status status = ImportMessages(t_.env, kWork, settings_, packet_);
    if (status == kOk) {
      EXPECT_EQ(RestorePacketFiles(t_.env, kWork, packet_), kOk);
    }
    return status;
  }
  std::string File(const std::string& name) const { return t_.fs.ReadFile(kWork + name); }
  bool Has(const std::string& name) const { return t_.fs.Exists(kWork + name); }
  std::vector<std::string> Names() const { return t_.fs.List(kWork); }
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const std::string& name : Names()) files[name] = File(name);
    return files;
  }
  // No two names in the work directory differ only in the case of letters,
  // and no staged or scratch name is left.
  void ExpectCleanWorkDirectory() const {
    std::set<std::string> folded;
    for (std::string name : Names()) {
      UpperCase(name);
      EXPECT_TRUE(folded.insert(name).second) << name << " twice";
      const std::string ext = name.substr(name.find('.') + 1);
      EXPECT_NE(ext, "IDX") << name;
      EXPECT_NE(ext, "TMP") << name;
    }
  }

  TestEnv t_;
  PacketInfo packet_;
  BbsSettings settings_;
};

TEST_F(ImportQuirksTest, LowerCaseNamesThroughout) {
  // control.dat, messages.dat, 001.ndx, personal.ndx, a bulletin, the news
  // file as CONTROL.DAT names it; once with the indexes, once without.
  for (bool indexes : {true, false}) {
    SCOPED_TRACE(indexes ? "with indexes" : "without indexes");
    Reset();
    PacketBuilder p = TypicalPacket();
    p.LowerCaseNames().WelcomeNewsGoodbye("HELLO", "NEWS", "BYE");
    p.File("news", "packet news\r\n").File("blt-1", "packet bulletin\r\n");
    if (!indexes) p.WithoutIndexes();
    BaseBuilder base;
    base.Message(Msg(1, kUser, "OLD")).File("NEWS", "old news\r\n");
    ASSERT_EQ(Stage(p, &base), kOk);
    EXPECT_EQ(packet_.BbsId, "ROCK");

    ASSERT_EQ(ImportAndRestore(), kOk);

    const auto& m = p.messages();
    const std::int32_t next = base.BlockCount() + 1;  // 2
    EXPECT_TRUE(File("MESSAGES.DAT") == base.MessagesDat() +
                                            StampedMessageBytes(m[0], "05-17-94", "21:30") +
                                            StampedMessageBytes(m[2], "05-17-94", "21:30") +
                                            StampedMessageBytes(m[1], "05-17-94", "21:30") +
                                            StampedMessageBytes(m[3], "05-17-94", "21:30"));
    EXPECT_EQ(File("001.NDX"), NdxBytes({next + 3, next}) + base.Ndx(1));
    EXPECT_EQ(File("002.NDX"), NdxBytes({next + 7, next + 5}));
    EXPECT_EQ(File("PERSONAL.NDX"), NdxBytes({next + 5}) + base.PersonalNdx());
    EXPECT_EQ(File("5000.NDX"), NdxBytes({next + 3}));
    EXPECT_EQ(File("NEWS"), "packet news\r\n");
    EXPECT_EQ(File("BLT-1"), "packet bulletin\r\n");
    EXPECT_NE(File("CONTROL.DAT").find("5000\r\nO_REPLIES\r\n"), std::string::npos);
    ExpectCleanWorkDirectory();
    EXPECT_FALSE(Has("messages.tmp"));
  }
}

TEST_F(ImportQuirksTest, AControlFileThatEndsEarly) {
  // TypicalPacket's CONTROL.DAT: 11 header lines, 2 conference pairs (lines
  // 12 to 15), then welcome, news and goodbye (16 to 18).
  const struct {
    const char* what;
    std::size_t lines;
    std::int32_t conf_count;
  } cases[] = {
      {"before the welcome, news and goodbye lines", 15, 2},
      {"after the welcome line", 16, 2},
      {"inside the conference list", 13, 2},
      {"right after line 11", 11, 2},
      {"inside the header", 8, 1},  // no line 11: one conference, read as empty lines
  };
  for (const auto& c : cases) {
    for (bool indexes : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (indexes ? ", with indexes" : ", without indexes"));
      Reset();
      PacketBuilder p = TypicalPacket();
      p.CutControlDat(c.lines);
      if (!indexes) p.WithoutIndexes();
      ASSERT_EQ(Stage(p), kOk);
      EXPECT_EQ(packet_.ConfCount, c.conf_count);
      EXPECT_EQ(packet_.UserName, kUser);
      EXPECT_EQ(packet_.WelcomeFile, c.lines >= 16 ? "WELCOME" : "");
      EXPECT_EQ(packet_.NewsFile, "");
      EXPECT_EQ(packet_.GoodbyeFile, "");

      ASSERT_EQ(ImportAndRestore(), kOk);

      // Every message is imported, whether CONTROL.DAT lists its
      // conference or not, behind the notice block.
      EXPECT_EQ(File("MESSAGES.DAT").size(), 12 * kBlockSize);
      EXPECT_EQ(File("001.NDX"), NdxBytes({5, 2}));
      EXPECT_EQ(File("002.NDX"), NdxBytes({9, 7}));
      const std::string control = File("CONTROL.DAT");
      EXPECT_NE(control.find("\r\n5000\r\nO_REPLIES\r\n"), std::string::npos) << control;
      ExpectCleanWorkDirectory();
    }
  }
}

TEST_F(ImportQuirksTest, APacketTimeWithoutSeconds) {
  const struct {
    const char* line6;
    char stamp;
    const char* date;
    const char* time;
  } cases[] = {
      {"05-17-1994,21:30", 'P', "05-17-94", "21:30"},
      {"05-17-1994,9:05", 'P', "05-17-94", "09:05"},
      // PCBoard's two-digit year is that year.
      {"04-08-24,10:43:07", 'P', "04-08-24", "10:43"},
      {"05-17-1994,21:30", 'C', "06-02-94", "08:05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line6);
    Reset();
    PacketBuilder p;
    p.PacketDate(c.line6).Message(Msg(1, "ALL", "MARY", 2));
    ASSERT_EQ(Stage(p), kOk);
    settings_.StampNewMsgs = c.stamp;

    ASSERT_EQ(ImportAndRestore(), kOk);

    const Block notice = ProducerNoticeBlock();
    EXPECT_EQ(File("MESSAGES.DAT"),
              std::string(reinterpret_cast<const char*>(notice.data()), notice.size()) +
                  StampedMessageBytes(p.messages()[0], c.date, c.time));
    EXPECT_NE(File("CONTROL.DAT").find(std::string("\r\n") + c.line6 + "\r\n"),
              std::string::npos);
  }
}

TEST_F(ImportQuirksTest, AUserNameInLowerCaseNamesTheUsersMessages) {
  // Some BBSes write the user name in lower case (a ViSiON/3 packet gives
  // "testuser"), while the headers have it in upper case. The name is kept
  // as the packet writes it and still names the user's messages: they reach
  // the personal and old-replies indexes, and a conference that takes only
  // messages to the user takes its one.
  PacketBuilder p = TypicalPacket();
  p.UserName("john smith");
  BaseBuilder base;
  base.Message(Msg(1, kUser, "OLD")).Message(Msg(2, "OLD", kUser));
  ASSERT_EQ(Stage(p, &base), kOk);
  EXPECT_EQ(packet_.UserName, "john smith");
  settings_.ExtraConfRules = "[002:*:*:3]";

  ASSERT_EQ(ImportAndRestore(), kOk);

  // 001 takes its two messages (3 and 2 blocks), 002 the one to the user.
  const std::int32_t next = base.BlockCount() + 1;
  EXPECT_EQ(File("001.NDX"), NdxBytes({next + 3, next}) + base.Ndx(1));
  EXPECT_EQ(File("002.NDX"), NdxBytes({next + 5}) + base.Ndx(2));
  EXPECT_EQ(File("PERSONAL.NDX"), NdxBytes({next + 5}) + base.PersonalNdx());
  EXPECT_EQ(File("5000.NDX"), NdxBytes({next + 3}) + base.OldRepliesNdx());
  EXPECT_EQ(File("MESSAGES.DAT").size(), static_cast<std::size_t>(next + 6) * kBlockSize);
}

TEST_F(ImportQuirksTest, AMessageFileWithoutMessages) {
  // An empty MESSAGES.DAT, and one of the producer block alone; the packet
  // may still carry empty indexes. The stored database keeps its records.
  const struct {
    const char* what;
    std::string messages;
    bool empty_indexes;
  } cases[] = {
      {"an empty file", "", false},
      {"an empty file and empty indexes", "", true},
      {"the producer block alone", ProducerBlock("Produced by Qmail"), false},
      {"the producer block and empty indexes", ProducerBlock("Produced by Qmail"), true},
  };
  BaseBuilder base;
  base.Message(Msg(1, kUser, "OLD")).Message(Msg(2, "OLD", kUser));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    PacketBuilder p;
    p.BbsId("ROCK").Conference(1, "General").Conference(2, "Programming");
    p.File("MESSAGES.DAT", c.messages);
    if (c.empty_indexes) p.File("001.NDX", "").File("PERSONAL.NDX", "");
    ASSERT_EQ(Stage(p, &base), kOk);

    ASSERT_EQ(ImportAndRestore(), kOk);

    EXPECT_EQ(File("MESSAGES.DAT"), base.MessagesDat());
    const std::map<std::string, std::string> stored = {{"001.NDX", base.Ndx(1)},
                                                       {"002.NDX", base.Ndx(2)},
                                                       {"PERSONAL.NDX", base.PersonalNdx()},
                                                       {"5000.NDX", base.OldRepliesNdx()}};
    for (const auto& [name, records] : stored) EXPECT_EQ(File(name), records) << name;
    ExpectCleanWorkDirectory();
  }
}

}  // namespace
}  // namespace tarnway
