#include "msgbase/imported_packets.h"

#include <string>

#include <gtest/gtest.h>

#include "msgbase/testing/packet_fingerprint.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/memory_file_system.h"

namespace tarnway {
namespace {

const std::string kWork = "work/";

class ImportedPacketsTest : public testing::Test {
 protected:
  ImportedPacketsTest() { fs_.AddDirectory(kWork); }

  std::string Fingerprint(const std::string& messages, const std::string& control) {
    fs_.WriteFile(kWork + "MESSAGES.DAT", messages);
    fs_.WriteFile(kWork + "CONTROL.DAT", control);
    std::string fingerprint;
    EXPECT_EQ(PacketFingerprint(fs_, kWork, &fingerprint), kOk);
    return fingerprint;
  }

  static std::string Fp(char digit) { return std::string(64, digit); }

  MemoryFileSystem fs_;
};

// The same packet gives the same fingerprint; any change to either file, and
// a byte moved from one file to the other, gives another.
TEST_F(ImportedPacketsTest, FingerprintTellsPacketsApart) {
  const std::string base = Fingerprint("Produced by QMAIL\r\nblock", "BBS\r\nCity\r\n");
  EXPECT_EQ(base.size(), 64u);
  EXPECT_EQ(Fingerprint("Produced by QMAIL\r\nblock", "BBS\r\nCity\r\n"), base);
  EXPECT_NE(Fingerprint("Produced by QMAIL\r\nblocK", "BBS\r\nCity\r\n"), base);
  EXPECT_NE(Fingerprint("Produced by QMAIL\r\nblock", "BBS\r\nCity\r\n\r\n"), base);
  EXPECT_NE(Fingerprint("Produced by QMAIL\r\nbloc", "kBBS\r\nCity\r\n"), base);
}

TEST_F(ImportedPacketsTest, FingerprintOfAPacketWithoutMessages) {
  fs_.WriteFile(kWork + "CONTROL.DAT", "BBS\r\n");
  std::string fingerprint;
  ASSERT_EQ(PacketFingerprint(fs_, kWork, &fingerprint), kOk);
  EXPECT_EQ(fingerprint.size(), 64u);
  EXPECT_NE(Fingerprint("x", "BBS\r\n"), fingerprint);
}

// A packet file that cannot be read gives no fingerprint: guessing one could
// call a new packet imported.
TEST_F(ImportedPacketsTest, FingerprintReadFailureIsReported) {
  fs_.WriteFile(kWork + "MESSAGES.DAT", std::string(200000, 'm'));
  fs_.WriteFile(kWork + "CONTROL.DAT", "BBS\r\n");
  for (const auto call : {FaultyFileSystem::Call::kOpen, FaultyFileSystem::Call::kRead,
                          FaultyFileSystem::Call::kSize, FaultyFileSystem::Call::kSeek,
                          FaultyFileSystem::Call::kClose}) {
    for (int n = 1; n <= 4; ++n) {
      FaultyFileSystem faulty(fs_);
      faulty.FailNth(call, n);
      std::string fingerprint = "unset";
      const Status status = PacketFingerprint(faulty, kWork, &fingerprint);
      EXPECT_EQ(status != kOk, faulty.struck()) << faulty.struck_at();
      if (status != kOk) {
        EXPECT_EQ(fingerprint, "unset");
      }
    }
  }
}

// A base stored by an earlier build keeps telling its packets: the
// TARNWAY.IMP below is as that build wrote it for these two packets (one
// without a MESSAGES.DAT), so a new digest must give the same fingerprints.
TEST_F(ImportedPacketsTest, AListWrittenByAnEarlierBuildStillHoldsItsPackets) {
  std::string messages = "Produced by Qmail...Copyright (c) 1987 by Sparkware.  All Rights Reserved";
  messages.resize(128, ' ');
  for (int i = 0; i < 1000; ++i) messages += static_cast<char>((i * 37 + 11) & 0xFF);
  const std::string control =
      "DEMO BBS\r\nSpringfield\r\n555-1212\r\nSysop\r\n00000,DEMO\r\n03-05-1994,21:30:00\r\n";
  fs_.WriteFile(kWork + kImportedPacketsFile,
                "3e636ea8c765bb0f80091a3edbc32ca7d48fa1ea31fba6f33b4d3ff5e1209d4f 03-05-1994\r\n"
                "3d8b7211ce4507f993777266ff94b871ac144cadedacbaed400fb8cf3459c126 03-06-1994\r\n");
  ImportedPackets stored;
  ASSERT_EQ(stored.Read(fs_, kWork), kOk);
  ASSERT_EQ(stored.size(), 2u);

  EXPECT_TRUE(stored.Holds(Fingerprint(messages, control)));
  ASSERT_EQ(fs_.Remove(kWork + "MESSAGES.DAT"), kOk);
  std::string without_messages;
  ASSERT_EQ(PacketFingerprint(fs_, kWork, &without_messages), kOk);
  EXPECT_TRUE(stored.Holds(without_messages));
  EXPECT_FALSE(stored.Holds(Fingerprint(messages + " ", control)));
}

TEST_F(ImportedPacketsTest, ListSurvivesWriteAndRead) {
  ImportedPackets list;
  ASSERT_EQ(list.Read(fs_, kWork), kOk);  // no file yet: empty
  EXPECT_EQ(list.size(), 0u);
  list.Add(Fp('a'), "03-05-1994");
  list.Add(Fp('b'), "03-06-1994");
  ASSERT_EQ(list.Write(fs_, kWork), kOk);
  EXPECT_EQ(fs_.ReadFile(kWork + kImportedPacketsFile),
            Fp('a') + " 03-05-1994\r\n" + Fp('b') + " 03-06-1994\r\n");

  ImportedPackets again;
  ASSERT_EQ(again.Read(fs_, kWork), kOk);
  EXPECT_EQ(again.size(), 2u);
  EXPECT_TRUE(again.Holds(Fp('a')));
  EXPECT_TRUE(again.Holds(Fp('b')));
  EXPECT_FALSE(again.Holds(Fp('c')));
}

// Lines that hold no fingerprint (a damaged or edited file) are dropped; the
// others still count.
TEST_F(ImportedPacketsTest, DamagedLinesAreDropped) {
  fs_.WriteFile(kWork + kImportedPacketsFile,
                "garbage\r\n" + Fp('A') + "\r\n" + Fp('1').substr(1) + "\r\n\r\n" + Fp('2') +
                    "\n" + Fp('3') + " 03-06-1994\r\n");
  ImportedPackets list;
  ASSERT_EQ(list.Read(fs_, kWork), kOk);
  EXPECT_EQ(list.size(), 2u);
  EXPECT_TRUE(list.Holds(Fp('2')));
  EXPECT_TRUE(list.Holds(Fp('3')));
  EXPECT_FALSE(list.Holds(Fp('A')));  // upper-case digits are not written
}

TEST_F(ImportedPacketsTest, OldestEntriesGoFirst) {
  ImportedPackets list;
  auto fingerprint = [](std::size_t i) {
    std::string text = std::to_string(i);
    return std::string(64 - text.size(), '0') + text;
  };
  for (std::size_t i = 0; i < kImportedPacketsKept + 3; ++i) list.Add(fingerprint(i), "");
  EXPECT_EQ(list.size(), kImportedPacketsKept);
  EXPECT_FALSE(list.Holds(fingerprint(2)));
  EXPECT_TRUE(list.Holds(fingerprint(3)));
  EXPECT_TRUE(list.Holds(fingerprint(kImportedPacketsKept + 2)));

  // A file longer than the bound (written by hand) is cut the same way.
  std::string text;
  for (std::size_t i = 0; i < kImportedPacketsKept + 10; ++i) text += fingerprint(i) + "\r\n";
  fs_.WriteFile(kWork + kImportedPacketsFile, text);
  ASSERT_EQ(list.Read(fs_, kWork), kOk);
  EXPECT_EQ(list.size(), kImportedPacketsKept);
  EXPECT_FALSE(list.Holds(fingerprint(9)));
  EXPECT_TRUE(list.Holds(fingerprint(10)));
}

// A list that is there but cannot be read, or cannot be written whole, is an
// error, never an empty list or a silent loss.
TEST_F(ImportedPacketsTest, ReadAndWriteFailuresAreReported) {
  ImportedPackets list;
  list.Add(Fp('a'), "03-05-1994");
  for (const auto call : FaultyFileSystem::kAllCalls) {
    for (int n = 1; n <= 2; ++n) {
      ASSERT_EQ(list.Write(fs_, kWork), kOk);
      FaultyFileSystem faulty(fs_);
      faulty.FailNth(call, n);
      ImportedPackets read;
      const Status status = read.Read(faulty, kWork);
      EXPECT_EQ(status != kOk, faulty.struck()) << faulty.struck_at();
      if (status == kOk) {
        EXPECT_TRUE(read.Holds(Fp('a'))) << FaultyFileSystem::Name(call) << " #" << n;
      }

      FaultyFileSystem faulty_write(fs_);
      faulty_write.FailNth(call, n);
      const Status written = list.Write(faulty_write, kWork);
      EXPECT_EQ(written != kOk, faulty_write.struck()) << faulty_write.struck_at();
    }
  }
}

}  // namespace
}  // namespace tarnway
