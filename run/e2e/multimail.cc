#include "run/e2e/multimail.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tarnway::e2e {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPoll = std::chrono::milliseconds(50);
// How long a screen must stay as it is, the reader waiting for a key all
// along, to count as the one it settled on.
constexpr auto kQuiet = std::chrono::milliseconds(150);

// The first line of a /proc file of `pid`; empty when there is none.
std::string ProcLine(int pid, const std::string& file) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  std::getline(in, line);
  return line;
}

// Whether `pid` sleeps in a call that waits for its terminal: curses polls
// it (or selects, or reads it) until a key comes. /proc/PID/stat tells
// whether it sleeps (not runs, nor was stopped on its way), /proc/PID/syscall
// the call it sleeps in, with its arguments; a poll that does not wait (a
// timeout of 0, as curses looks for keys typed ahead while it draws) is
// none.
bool BlockedOnTerminal(int pid) {
  const std::string stat = ProcLine(pid, "stat");
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos || stat.compare(name_end, 3, ") S") != 0) return false;
  std::istringstream call(ProcLine(pid, "syscall"));
  long number = -1;
  std::string arguments[3];
  if (!(call >> number >> arguments[0] >> arguments[1] >> arguments[2])) return false;
  switch (number) {
#ifdef SYS_poll
    case SYS_poll:
      return arguments[2] != "0x0";
#endif
#ifdef SYS_select
    case SYS_select:
#endif
    case SYS_ppoll:
    case SYS_pselect6:
      return true;
    case SYS_read:
      return arguments[0] == "0x0";
    default:
      return false;
  }
}

// All the bytes `pid` has read so far, from its terminal and its files.
std::int64_t BytesRead(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  std::int64_t value = 0;
  while (in >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

// The keys sent to the terminal `tty` that no program has read yet; -1
// when that cannot be told.
int KeysWaiting(const std::string& tty) {
  const int fd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  int waiting = -1;
  if (::ioctl(fd, FIONREAD, &waiting) != 0) waiting = -1;
  ::close(fd);
  return waiting;
}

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

bool MultiMail::Running() const {
  // Once the reader is known, its process tells: a tmux client can fail to
  // reach a server that the machine keeps waiting.
  if (reader_pid_ > 0) {
    const std::string stat = ProcLine(reader_pid_, "stat");
    const std::size_t name_end = stat.rfind(')');
    return name_end != std::string::npos && stat.compare(name_end, 3, ") Z") != 0;
  }
  return Tmux({"has-session", "-t", "reader"}).exit_code == 0;
}

std::string MultiMail::RawScreen() const {
  const ProgramRun capture = Tmux({"capture-pane", "-p", "-t", "reader"});
  return capture.exit_code == 0 ? capture.output : "";
}

std::string MultiMail::Screen() {
  // The last screen stays when the reader has ended.
  if (const std::string raw = RawScreen(); !raw.empty()) last_screen_ = Squeezed(raw);
  return last_screen_;
}

void MultiMail::Keys(const std::string& key) {
  // Every key reaches the reader as one byte or more, which it reads after
  // all it had read by now.
  if (FindReader()) bytes_due_ = std::max(bytes_due_, BytesRead(reader_pid_)) + 1;
  Tmux({"send-keys", "-t", "reader", key});
}

bool MultiMail::FindReader() {
  if (reader_pid_ > 0) return true;
  const ProgramRun pane = Tmux({"display-message", "-p", "-t", "reader", "#{pane_pid} #{pane_tty}"});
  std::istringstream fields(pane.output);
  int pid = 0;
  if (pane.exit_code != 0 || !(fields >> pid >> reader_tty_)) return false;
  // The pane's command may still be the shell or env on its way to mm.
  if (ProcLine(pid, "comm") != "mm") return false;
  reader_pid_ = pid;
  return true;
}

bool MultiMail::WaitingForKey() {
  return FindReader() && BlockedOnTerminal(reader_pid_) && KeysWaiting(reader_tty_) == 0 &&
         BytesRead(reader_pid_) >= bytes_due_;
}

bool MultiMail::Settled() {
  if (!WaitingForKey()) return false;
  const std::string before = Screen();
  std::this_thread::sleep_for(kQuiet);
  return WaitingForKey() && Screen() == before;
}

bool MultiMail::WaitSettled(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (Settled()) return true;
    if (Clock::now() >= deadline || !Running()) return false;
    std::this_thread::sleep_for(kPoll);
  }
}

bool MultiMail::WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
  return WaitSettled(timeout) && Shows(Screen(), text);
}

bool MultiMail::WaitForChange(const std::string& gone) {
  const auto deadline = Clock::now() + kReaderTimeout;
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
  // The last reader has ended, but a busy tmux server may not have closed
  // its session yet, and a new one would not start beside it.
  Tmux({"kill-session", "-t", "reader"});
  reader_pid_ = 0;
  bytes_due_ = 0;
  // Tall enough for every area of the tests' packets on one screen.
  if (Tmux({"new-session", "-d", "-s", "reader", "-x", "100", "-y", "50", command})
          .exit_code != 0) {
    return false;
  }
  std::deque<Answer> pending(answers.begin(), answers.end());
  auto deadline = Clock::now() + kReaderTimeout;
  while (Clock::now() < deadline && Running()) {
    const std::string screen = Screen();
    if (Shows(screen, "Could not uncompress") || Shows(screen, "No files uncompres")) return false;
    // Tarnway asks on the terminal while the reader waits for it to end.
    if (!pending.empty() && Shows(screen, pending.front().question)) {
      Keys(pending.front().keys);
      if (!WaitForChange(pending.front().question)) return false;
      pending.pop_front();
      deadline = Clock::now() + kReaderTimeout;
      continue;
    }
    // The reader draws the list of areas before it offers the bulletins on
    // top of it: only the screen it waits on tells which one it shows.
    if (!Settled()) {
      std::this_thread::sleep_for(kPoll);
      continue;
    }
    const std::string settled = Screen();
    if (Shows(settled, kViewer)) {
      Keys("q");
    } else if (Shows(settled, kBulletinOffer)) {
      Keys("n");
    } else {
      return Shows(settled, kAreaHeader) && Shows(settled, "| All Areas") && pending.empty();
    }
    deadline = Clock::now() + kReaderTimeout;
  }
  return false;
}

std::vector<Area> MultiMail::Areas() {
  std::vector<Area> areas;
  // A list still being drawn would lose its last rows.
  WaitSettled();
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
  // Home puts the cursor on the first row and each Down moves it one row;
  // the title of the letter list tells which area opened.
  Keys("Home");
  for (auto row = areas.begin(); row != it; ++row) Keys("Down");
  Keys("Enter");
  if (!WaitFor(kLetterHeader) || !Shows(Screen(), " in " + name + ",")) return false;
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
  // One key per screen, each once the reader waits for it: a key sent into
  // a screen still being drawn could be taken by the next one.
  while (Running()) {
    if (!WaitSettled()) break;
    const std::string before = Screen();
    Keys("q");
    if (!WaitSettled()) break;
    // A screen that stays as it was does not go back on "q".
    if (Screen() == before) return false;
  }
  return !Running() && AllEnded();
}

bool MultiMail::AllEnded() const {
  // What the reader started on the sandbox's files (its compress command,
  // Tarnway) and the tmux server of its session name the sandbox on their
  // command lines.
  const auto deadline = Clock::now() + kReaderTimeout;
  for (;;) {
    bool any = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string pid = entry.path().filename();
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      // Its words, NUL-separated; a process that ends meanwhile has none.
      if (ProcLine(std::atoi(pid.c_str()), "cmdline").find(box_.root()) != std::string::npos) {
        any = true;
        break;
      }
    }
    if (!any) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
}

}  // namespace tarnway::e2e
