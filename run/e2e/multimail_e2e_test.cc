// Tarnway as the unarchiver of a real reader: Debian's MultiMail, driven in
// tmux, opens a new packet through Tarnway, which asks its question on the
// reader's terminal and leaves the accumulated base for the reader to list.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "run/e2e/fixtures.h"
#include "run/e2e/sandbox.h"

namespace tarnway::e2e {
namespace {

// A tmux server of its own, on a socket in the sandbox, killed with all its
// sessions when the guard goes.
std::string Squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

bool Shows(const std::string& screen, const std::string& text) {
  return screen.find(text) != std::string::npos;
}

class Tmux {
 public:
  explicit Tmux(std::string socket) : socket_(std::move(socket)) {}
  ~Tmux() { RunProgram({"tmux", "-S", socket_, "kill-server"}); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  bool Start(const std::string& command) {
    return RunProgram({"tmux", "-S", socket_, "new-session", "-d", "-s", "reader", "-x", "100",
                       "-y", "30", command})
               .exit_code == 0;
  }
  void Keys(const std::string& keys) {
    RunProgram({"tmux", "-S", socket_, "send-keys", "-t", "reader", keys});
  }
  std::string Screen() {
    return RunProgram({"tmux", "-S", socket_, "capture-pane", "-p", "-t", "reader"}).output;
  }
  // Waits until the screen shows `text`; gives the screen as last seen,
  // each run of blanks squeezed to one.
  bool WaitFor(const std::string& text, std::string* screen) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      *screen = Squeezed(Screen());
      if (screen->find(text) != std::string::npos) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

 private:
  std::string socket_;
};

TEST(MultiMailE2eTest, ReaderListsTheAccumulatedAreasThroughTarnway) {
  if (!ProgramAvailable("tmux") || !ProgramAvailable("mm")) {
    GTEST_SKIP() << "tmux and MultiMail (Debian packages tmux, multimail) are needed";
  }
  Sandbox box;
  // MultiMail writes its default setup into HOME; HOME is the sandbox's.
  const std::string home = box.MakeDir("home");
  RunProgram({"env", "HOME=" + home, "mm", "-h"}, home, "n\n");
  const std::string rc_path = home + ".mmailrc";
  std::string rc = ReadFile(rc_path);
  ASSERT_FALSE(rc.empty()) << "mm -h wrote no " << rc_path;
  const std::size_t line = rc.find("zipUncompressCommand:");
  ASSERT_NE(line, std::string::npos) << rc;
  rc.replace(line, rc.find('\n', line) - line, "zipUncompressCommand: " + box.tool());
  WriteFile(rc_path, rc);

  // Day 1 came in earlier; the settings ask before importing.
  BbsSettings settings = QuietSettings("03-05-2026");
  box.WriteSettings(kBbs, settings);
  std::string packet = box.MakeZipPacket(DayPacket("03-05-2026", "D1"), box.down() + "DEMO.QWK");
  const RunResult day1 = box.Run({packet, box.work()});
  ASSERT_EQ(day1.exit_code, 0) << Describe(day1);
  box.ClearWork();
  settings.PromptImport = 'Y';
  box.WriteSettings(kBbs, settings);
  packet = box.MakeZipPacket(DayPacket("03-07-2026", "D3"), box.down() + "DEMO.QWK");

  Tmux tmux(box.root() + "tmux.sock");
  ASSERT_TRUE(tmux.Start("env HOME=" + home + " LD_PRELOAD=" + kFakeTimeLibrary +
                         " 'FAKETIME=@2026-03-07 12:00:00' NO_FAKE_STAT=1 mm " + packet));
  std::string screen;
  // MultiMail leaves its screen and runs Tarnway on the terminal.
  ASSERT_TRUE(tmux.WaitFor("Import Messages? (Y/N)", &screen)) << screen;
  tmux.Keys("y");
  ASSERT_TRUE(tmux.WaitFor("Active Areas", &screen)) << screen;
  // Past the offer to show bulletins, to the list of all areas.
  tmux.Keys("n");
  tmux.Keys("L");
  ASSERT_TRUE(tmux.WaitFor("All Areas", &screen)) << screen;

  // O_REPLIES is an area; the user's letters and both conferences hold both
  // days. MultiMail files each message by the conference number in its
  // header, so O_REPLIES shows no count of its own. It skips block 1 of
  // MESSAGES.DAT, which holds the notice: the first message of day 1, at
  // block 2, counts in General.
  EXPECT_TRUE(Shows(screen, " 5000 O_REPLIES ")) << screen;
  EXPECT_TRUE(Shows(screen, " PERS Letters addressed to you 2 ")) << screen;
  EXPECT_TRUE(Shows(screen, " 1 General 4 ")) << screen;
  EXPECT_TRUE(Shows(screen, " 2 Chat 2 ")) << screen;

  // The import was stored beside the packet, and the packet marked.
  Unzip(box.down() + "DEMO.TWY", box.root() + "stored/");
  EXPECT_EQ(IndexedMessages(box.root() + "stored/", "5000.NDX"),
            (std::vector<std::string>{"D3 by you/JOHN SMITH/ALL/03-07-26",
                                      "D1 by you/JOHN SMITH/ALL/03-05-26"}));
  const std::vector<std::string> names = ZipNames(packet);
  EXPECT_NE(std::find(names.begin(), names.end(), "PACKED"), names.end());
}

}  // namespace
}  // namespace tarnway::e2e
