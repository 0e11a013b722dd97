#include "run/e2e/multimail.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <thread>


namespace tarnway::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// An import with the real archivers ends within seconds; a reader that shows
// nothing new for this long is stuck.
constexpr auto kScreenTimeout = std::chrono::seconds(30);
constexpr auto kPoll = std::chrono::milliseconds(100);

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

std::string Trimmed(const std::string& text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return "";
  return text.substr(start, text.find_last_not_of(' ') + 1 - start);
}

std::string Column(const std::string& line, std::size_t from, std::size_t to) {
  if (from >= line.size() || to <= from) return "";
  return Trimmed(line.substr(from, to - from));
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Screens are compared squeezed. The dialogs and screens that stand between opening an archive and the
// list of areas.
constexpr const char* kAreaHeader = "Area# Description";
constexpr const char* kBulletinOffer = "View bulletins / new files?";
constexpr const char* kViewer = "ANSI View:";
constexpr const char* kLetterHeader = "Msg# From";
constexpr const char* kLetterView = "Msg#: ";

}  // namespace

std::string AreaText(const Area& area) {
  return area.number + " " + area.name + " " + area.total + " " + area.unread;
}

std::vector<std::string> AreaTexts(const std::vector<Area>& areas) {
  std::vector<std::string> texts;
  for (const Area& area : areas) texts.push_back(AreaText(area));
  return texts;
}

bool MultiMail::Available() { return ProgramAvailable("tmux") && ProgramAvailable("mm"); }

MultiMail::MultiMail(Sandbox& box)
    : box_(box), home_(box.MakeDir("home")), socket_(box.root() + "tmux.sock") {
  // MultiMail writes its default setup when it starts in a HOME without one.
  RunProgram({"env", "HOME=" + home_, "mm", "-h"}, home_, "n\n");
  const std::string rc_path = home_ + ".mmailrc";
  std::string rc = ReadFile(rc_path);
  const auto set = [&rc](const std::string& key, const std::string& value) {
    const std::size_t line = rc.find("\n" + key + ":");
    if (line == std::string::npos) return;
    const std::size_t end = rc.find('\n', line + 1);
    rc.replace(line + 1, end - line - 1, key + ": " + value);
  };
  // The lines the project ships for ~/.mmailrc, with the tool's path where
  // they say "tarnway".
  for (const std::string& line : TextLines(std::string(TARNWAY_SOURCE_DIR) +
                                           "/docs/multimail.mmailrc")) {
    const std::size_t colon = line.find(": ");
    if (line.empty() || line[0] == '#' || colon == std::string::npos) continue;
    std::string value = line.substr(colon + 2);
    if (value.starts_with("tarnway")) value.replace(0, 7, box.tool());
    set(line.substr(0, colon), value);
  }
  std::string down = box.down();
  down.pop_back();
  set("PacketDir", down);
  set("AreaMode", "All");
  WriteFile(rc_path, rc);
}

MultiMail::~MultiMail() { RunProgram({"tmux", "-S", socket_, "kill-server"}); }

ProgramRun MultiMail::Tmux(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {"tmux", "-S", socket_};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}

bool MultiMail::Running() const { return Tmux({"has-session", "-t", "reader"}).exit_code == 0; }

std::string MultiMail::RawScreen() const {
  const ProgramRun capture = Tmux({"capture-pane", "-p", "-t", "reader"});
  return capture.exit_code == 0 ? capture.output : "";
}

std::string MultiMail::Screen() {
  // The last screen stays when the reader has ended.
  if (const std::string raw = RawScreen(); !raw.empty()) last_screen_ = Squeezed(raw);
  return last_screen_;
}

void MultiMail::Keys(const std::string& keys) { Tmux({"send-keys", "-t", "reader", keys}); }

bool MultiMail::WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (Shows(Screen(), text)) return true;
    if (Clock::now() >= deadline || !Running()) return false;
    std::this_thread::sleep_for(kPoll);
  }
}

bool MultiMail::WaitForChange(const std::string& gone) {
  const auto deadline = Clock::now() + kScreenTimeout;
  for (;;) {
    if (!Running() || !Shows(Screen(), gone)) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
}

bool MultiMail::Open(const std::string& archive, const std::string& date,
                     const std::vector<Answer>& answers) {
  if (Running()) return false;
  const std::string command = "env HOME=" + home_ + " LD_PRELOAD=" + kFakeTimeLibrary +
                              " 'FAKETIME=@" + date + "' NO_FAKE_STAT=1 mm " + archive;
  // Tall enough for every area of the tests' packets on one screen.
  if (Tmux({"new-session", "-d", "-s", "reader", "-x", "100", "-y", "50", command})
          .exit_code != 0) {
    return false;
  }
  std::deque<Answer> pending(answers.begin(), answers.end());
  auto deadline = Clock::now() + kScreenTimeout;
  while (Clock::now() < deadline && Running()) {
    const std::string screen = Screen();
    if (Shows(screen, "Could not uncompress") || Shows(screen, "No files uncompres")) return false;
    std::string gone;
    if (!pending.empty() && Shows(screen, pending.front().question)) {
      Keys(pending.front().keys);
      gone = pending.front().question;
      pending.pop_front();
    } else if (Shows(screen, kViewer)) {
      Keys("q");
      gone = kViewer;
    } else if (Shows(screen, kBulletinOffer)) {
      Keys("n");
      gone = kBulletinOffer;
    } else if (Shows(screen, kAreaHeader)) {
      return pending.empty() && Shows(screen, "| All Areas");
    }
    if (!gone.empty()) {
      if (!WaitForChange(gone)) return false;
      deadline = Clock::now() + kScreenTimeout;
    } else {
      std::this_thread::sleep_for(kPoll);
    }
  }
  return false;
}

std::vector<Area> MultiMail::Areas() {
  std::vector<Area> areas;
  const std::vector<std::string> lines = Lines(RawScreen());
  std::size_t row = 0;
  while (row < lines.size() && !Shows(Squeezed(lines[row]), kAreaHeader)) ++row;
  if (row == lines.size()) return areas;
  // Columns as the header places them: the number right-aligned under
  // "Area#", the counts right-aligned under "Total" and "Unread".
  const std::string& header = lines[row];
  const std::size_t number_end = header.find("Area#") + 5;
  const std::size_t name_start = header.find("Description");
  const std::size_t total_end = header.find("Total") + 5;
  const std::size_t unread_end = header.find("Unread") + 6;
  for (++row; row < lines.size(); ++row) {
    const std::string& line = lines[row];
    Area area;
    area.number = Column(line, number_end - 6, name_start);
    if (area.number.empty()) break;
    area.name = Column(line, name_start, total_end - 7);
    area.total = Column(line, total_end - 7, total_end);
    area.unread = Column(line, total_end, unread_end);
    areas.push_back(area);
  }
  return areas;
}

bool MultiMail::ReadLetters(const std::string& name, int count) {
  const std::vector<Area> areas = Areas();
  const auto it = std::find_if(areas.begin(), areas.end(),
                               [&](const Area& a) { return a.name == name; });
  if (it == areas.end()) return false;
  const int index = static_cast<int>(it - areas.begin());
  // Home puts the cursor on the first row and each Down moves it one row;
  // the title of the letter list tells which area opened all the same, and
  // a miss (a key taken while a screen was drawn) tries the rows around it.
  // An empty area does not open, so empty rows are not tried.
  bool opened = false;
  for (int distance = 0; !opened && distance < static_cast<int>(areas.size()); ++distance) {
    for (int k : {index - distance, index + distance}) {
      if (k < 0 || k >= static_cast<int>(areas.size()) || (distance == 0 && k != index)) continue;
      if (areas[k].total == "." || areas[k].total == "0") continue;
      Keys("Home");
      for (int i = 0; i < k; ++i) Keys("Down");
      Keys("Enter");
      if (!WaitFor(kLetterHeader, std::chrono::seconds(3))) continue;
      if (Shows(Screen(), " in " + name + ",")) {
        opened = true;
        break;
      }
      Keys("q");
      if (!WaitFor(kAreaHeader)) return false;
    }
  }
  if (!opened) return false;
  // Enter opens the letter under the cursor (the first unread one), then
  // moves to the next one; the letter's place shows as "(N of M)".
  int first = 0;
  for (int i = 0; i < count; ++i) {
    Keys("Enter");
    if (i == 0) {
      if (!WaitFor(kLetterView)) return false;
      const std::string screen = Screen();
      const std::size_t place = screen.find('(', screen.find(kLetterView));
      if (place == std::string::npos) return false;
      first = std::atoi(screen.c_str() + place + 1);
    } else if (!WaitFor("(" + std::to_string(first + i) + " of ")) {
      return false;
    }
  }
  if (count > 0) {
    Keys("q");
    if (!WaitFor(kLetterHeader)) return false;
  }
  Keys("q");
  return WaitFor(kAreaHeader);
}

bool MultiMail::Quit() {
  const auto deadline = Clock::now() + kScreenTimeout;
  std::string before;
  while (Running()) {
    if (Clock::now() >= deadline) return false;
    before = Screen();
    Keys("q");
    // One key per screen: a second "q" into the same screen could be taken
    // by the next one.
    const auto changed = Clock::now() + std::chrono::seconds(2);
    while (Running() && Screen() == before && Clock::now() < changed) {
      std::this_thread::sleep_for(kPoll);
    }
  }
  return true;
}

}  // namespace tarnway::e2e
