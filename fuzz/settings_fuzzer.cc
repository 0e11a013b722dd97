// The program configuration file and a BBS settings file, as a user may have
// edited them. Input: the configuration file, then the settings file.
#include <cstddef>
#include <cstdint>

#include "common/dates.h"
#include "config/arc_config.h"
#include "config/bbs_settings.h"
#include "fuzz/fuzz_input.h"
#include "platform/testing/test_env.h"

namespace tarnway::fuzz {
namespace {

// Compares what a settings file must carry through a write and a read. LastRepackDate is not
// compared, only the LastRepackDay number that goes with it. A field missing from this list can be
// lost in the round trip without the fuzzer noticing, so a new setting belongs here too.
bool SameSettings(const BbsSettings& a, const BbsSettings& b) {
  return a.PurgeMsgDays == b.PurgeMsgDays && a.PurgeBulletinDays == b.PurgeBulletinDays &&
         a.PurgeNewsDays == b.PurgeNewsDays && a.FileDescMode == b.FileDescMode &&
         a.PurgeFileDescDays == b.PurgeFileDescDays &&
         a.RepackIntervalDays == b.RepackIntervalDays && a.LastRepackDay == b.LastRepackDay &&
         a.OldRepliesConf == b.OldRepliesConf && a.MaxMsgsPerConf == b.MaxMsgsPerConf &&
         a.ExtraConfRules == b.ExtraConfRules && a.StampNewMsgs == b.StampNewMsgs &&
         a.StampBulletins == b.StampBulletins && a.StampNews == b.StampNews &&
         a.PromptImport == b.PromptImport && a.PromptRepack == b.PromptRepack &&
         a.PromptDeleteNews == b.PromptDeleteNews &&
         a.PromptDeleteBulletins == b.PromptDeleteBulletins && a.DeletePacket == b.DeletePacket;
}

void Run(const std::uint8_t* data, std::size_t size) {
  // At least one part is taken for granted below, where files[0] is read unchecked; only the
  // second is tested for.
  const std::vector<std::string> files = SplitFiles(data, size, 2);
  TestEnv t;
  t.fs.AddDirectory("d/");

  // The user's configuration file.
  t.environment.Set("XDG_CONFIG_HOME", "/cfg");
  t.fs.AddDirectory("/cfg/");
  t.fs.AddDirectory("/cfg/tarnway/");
  // The path follows XDG_CONFIG_HOME as set above: /cfg, then tarnway/tarnway.CFG.
  t.fs.WriteFile("/cfg/tarnway/tarnway.CFG", files[0]);
  ArcConfig config;
  LoadArcConfig(t.env, config);
  // The limits must hold whatever the file contained, overlong values included.
  Check(config.DatabaseExt.size() <= kDatabaseExtLength &&
            config.DummyPackFile.size() <= kDummyPackFileLength &&
            config.ZipUnpacker.size() <= kCommandLineLength &&
            config.ArjUnpacker.size() <= kCommandLineLength &&
            config.LhaUnpacker.size() <= kCommandLineLength &&
            config.DefaultPacker.size() <= kCommandLineLength &&
            config.DatabasePacker.size() <= kCommandLineLength,
        "configuration values keep their field lengths");
  // Byte for byte: loading must leave the user's file as it was.
  Check(t.fs.ReadFile("/cfg/tarnway/tarnway.CFG") == files[0], "reading the configuration changes it");

  if (files.size() < 2) return;
  t.fs.WriteFile("d/FUZZ.SET", files[1]);
  BbsSettings settings;
  // No content of the file is an excuse to fail here: arbitrary bytes must still read as kOk.
  Check(ReadBbsSettings(t.env, settings, "d/FUZZ.SET") == kOk, "the settings can be read");
  Check(settings.OldRepliesConf.size() <= kOldRepliesConfLength,
        "the old-replies conference keeps its length");
  Check(settings.ExtraConfRules.size() <= 255, "the conference rules keep their length");

  // What is written reads back the same: every number read is one its
  // entry may hold.
  settings.LastRepackDate = "07-14-1995";
  // Replaces whatever repack day the input gave. The day is derived from the date so that the two
  // agree; SameSettings later compares the day alone, so a day that did not match its date could
  // fail the round trip.
  settings.LastRepackDay = DayNumber(settings.LastRepackDate);
  Check(WriteBbsSettings(t.env, settings, "d/FUZZ.SET") == kOk, "the settings can be written");
  // A fresh object, so that a field the second read leaves unset cannot pass by still holding the
  // first read's value.
  BbsSettings again;
  Check(ReadBbsSettings(t.env, again, "d/FUZZ.SET") == kOk, "the settings can be read again");
  const BbsSettings& expected = settings;
  for (std::int32_t number :
       {settings.PurgeMsgDays, settings.PurgeBulletinDays, settings.PurgeNewsDays,
        settings.PurgeFileDescDays, settings.RepackIntervalDays, settings.MaxMsgsPerConf}) {
    Check(number >= 0, "no number of days or messages is negative");
  }
  Check(settings.MaxMsgsPerConf <= kMaxMsgsPerIndex, "the limit fits an index");
  Check(SameSettings(expected, again), "settings read back as written");
  Check(!t.fs.Exists("d/FUZZ.$ST"), "the temporary settings file takes the real name");
}

}  // namespace
}  // namespace tarnway::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tarnway::fuzz::RunInput(tarnway::fuzz::Run, data, size);
}
