/*
 * Checks how a configured line and two values become a program name and an argument vector. One
 * table covers splitting, placeholder filling, trimming, the "./" prefix and lines without a
 * program name; a separate test covers long values.
 */
#include "archive/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnway {
namespace {

using Args = std::vector<std::string>;

TEST(BuildCommandLineTest, PlaceholdersAreFilledWordByWord) {
  // Filling goes on behind each inserted value. For "%2%1" with work directory "W%1/" and archive
  // "A", %2 yields "W%1/", whose own %1 is not looked at again, and the template's %1 then adds
  // "A": "W%1/A". In "%%1" the first sign is copied as text and the scan resumes at the second,
  // giving "%A".
  const struct {
    const char* what;
    std::string line, archive, work_dir;
    std::string program;
    Args args;
  } kCases[] = {
      {"default zip unpacker", "unzip -joq %1 -d %2.", "/down/MAIL.QWK", "work/",
       "unzip", {"-joq", "/down/MAIL.QWK", "-d", "work/."}},
      {"current directory as work directory", "unzip -joq %1 -d %2.", "MAIL.QWK", "",
       "unzip", {"-joq", "MAIL.QWK", "-d", "."}},
      {"blanks inside values stay inside one word", "arj e -y -i -+ %1 %2",
       "/my down/A B.ARJ", "/my work/", "arj",
       {"e", "-y", "-i", "-+", "/my down/A B.ARJ", "/my work/"}},
      {"blanks at the ends of values go", "zip -j0qr %1 %2. -x *SLMR.$$$ *OLX.$$$",
       "/down/BBS.TWY ", " w/", "zip",
       {"-j0qr", "/down/BBS.TWY", "w/.", "-x", "*SLMR.$$$", "*OLX.$$$"}},
      {"a word that ends up empty is dropped", "arj e %1 %2", "A.ARJ", "", "arj",
       {"e", "A.ARJ"}},
      {"runs of blanks give no empty words", "prog  -a   %1 ", "X", "", "prog", {"-a", "X"}},
      {"template without placeholders", "prog -a -b", "X", "W/", "prog", {"-a", "-b"}},
      {"placeholders joined to text, repeated", "zip -jq %1 %2PACKED%1", "P.QWK", "w/",
       "zip", {"-jq", "P.QWK", "w/PACKEDP.QWK"}},
      {"a %2 brought in by the archive stays", "unzip -joq %1 -d %2.",
       "My%20Mail/DEMO.QWK", "w/", "unzip", {"-joq", "My%20Mail/DEMO.QWK", "-d", "w/."}},
      {"a %1 brought in by the archive stays", "prog %1", "A%1B", "w/", "prog", {"A%1B"}},
      {"a %1 brought in by the work directory stays", "prog %2%1", "A", "W%1/", "prog",
       {"W%1/A"}},
      {"a lone or other %-sign is text", "prog %%1 %3 %", "A", "", "prog", {"%A", "%3", "%"}},
      {"a relative archive that reads as an option", "unzip -joq %1 -d %2.", "-x.qwk", "",
       "unzip", {"-joq", "./-x.qwk", "-d", "."}},
      {"a work directory that reads as an option", "zip -j0qr %1 %2.", "/d/B.TWY ", "-w/",
       "zip", {"-j0qr", "/d/B.TWY", "./-w/."}},
      {"a dash inside a name is left alone", "prog %1", "/d/-x.qwk", "", "prog",
       {"/d/-x.qwk"}},
      {"shell characters are only text", "prog %1", "$(touch x);`y`|z", "", "prog",
       {"$(touch x);`y`|z"}},
      {"no blank: no program name", "unzip", "X", "", "", {"unzip"}},
      {"leading blank: no program name", " unzip %1", "X", "", "", {"unzip", "X"}},
  };
  // Program and arguments are compared separately, so a case without a program name still shows
  // where its words went.
  for (const auto& c : kCases) {
    const CommandLine command = BuildCommandLine(c.line, c.archive, c.work_dir);
    EXPECT_EQ(command.program, c.program) << c.what;
    EXPECT_EQ(command.args, c.args) << c.what;
  }
}

// The name is 1 + 300 + 9 = 310 characters long and must arrive whole, as one argument.
TEST(BuildCommandLineTest, LongValuesAreNotCut) {
  const std::string archive = "/" + std::string(300, 'd') + "/MAIL.QWK";
  const CommandLine command = BuildCommandLine("unzip %1", archive, "");
  EXPECT_EQ(command.args, Args{archive});
}

}  // namespace
}  // namespace tarnway
