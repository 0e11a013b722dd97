// The real reader, Debian's MultiMail (`mm`), driven in tmux with Tarnway as
// its unarchiver, for runs that span several days:
//
//   MultiMail mm(box);                       // HOME in the sandbox, packets in box.down()
//   box.MakeZipPacket(DayPacket(...), box.down() + "DEMO.QWK");
//   ASSERT_TRUE(mm.Open(box.down() + "DEMO.QWK", "2026-03-05 12:00:00")) << mm.Screen();
//   std::vector<Area> areas = mm.Areas();    // the list of all areas
//   mm.ReadLetters("General", 2);            // read marks for the next open
//   ASSERT_TRUE(mm.Quit());                  // writes DEMO.red into the archive
//
// Each Open starts MultiMail on one archive (a new packet, which Tarnway
// imports, or the stored BBSID.TWY, which it only unpacks) with the clock set
// by libfaketime, answers Tarnway's questions on the reader's terminal and
// steps past the welcome screen and the offer of bulletins to the list of
// all areas. Quit leaves the reader the way a user does, so that it stores
// its read marks in the archive it opened.
//
// Every step waits for the reader itself, not for a time: a key is sent once
// the reader has settled (it sleeps polling its terminal, has read every key
// sent before, none waits there, and its screen stays as it is), and what a
// step expects is looked for on the screen it settles on next. A machine
// under load only makes that take longer; a screen other than the expected
// one fails the step as soon as the reader waits on it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "run/e2e/sandbox.h"

namespace tarnway::e2e {

// One row of MultiMail's list of areas, each column as shown, trimmed: the
// count columns hold "." for an area that has no count of its own.
struct Area {
  std::string number;  // "PERS", "REPLY", "5000", "1"
  std::string name;
  std::string total;
  std::string unread;
};

// "number name total unread", for failure messages and table comparisons.
std::string AreaText(const Area& area);
std::vector<std::string> AreaTexts(const std::vector<Area>& areas);

class MultiMail {
 public:
  // True when tmux and MultiMail are installed (Debian packages tmux,
  // multimail).
  static bool Available();

  // Writes MultiMail's setup into root() + "home/" with the lines the
  // project ships (docs/multimail.mmailrc: Tarnway as the unarchiver and
  // the compress command of zip, ARJ and LHA packets) and box.down() as the
  // packet directory, listing all areas.
  explicit MultiMail(Sandbox& box);
  ~MultiMail();
  MultiMail(const MultiMail&) = delete;
  MultiMail& operator=(const MultiMail&) = delete;

  const std::string& home() const { return home_; }

  // Opens `archive` with the clock at `date` ("YYYY-MM-DD HH:MM:SS"),
  // answering each question as it appears on the terminal, and waits for the
  // list of areas. False when it never came (Screen() tells why).
  bool Open(const std::string& archive, const std::string& date,
            const std::vector<Answer>& answers = {});
  // The list of all areas now on the screen, top to bottom.
  std::vector<Area> Areas();
  // Opens the area named `name` from the list of areas, reads `count`
  // letters in the order of its letter list (by subject), from the one the
  // reader puts the cursor on (the first unread), and goes back to the list
  // of areas. False when the area is not
  // listed or its letters could not be read.
  bool ReadLetters(const std::string& name, int count);
  // Leaves the reader as a user does (back out of every screen until it
  // ends) and waits until everything it started has ended too; false when
  // a screen did not go back, or it did not end in time.
  bool Quit();

  // The screen as last seen, runs of blanks squeezed to one.
  std::string Screen();
  // Sends one key (a tmux key name, "Enter", "Down", or a character) to
  // the terminal.
  void Keys(const std::string& key);
  // Waits until the reader has taken every key sent and waits for the next
  // one, then tells whether its screen shows `text`: false at once when it
  // shows something else, or when it did not settle within `timeout`.
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout = kReaderTimeout);

  // How long the reader may take to settle after a key: an import with the
  // real archivers, on a machine that runs many other things, takes some
  // seconds; a reader that has not settled in this time is stuck.
  static constexpr std::chrono::milliseconds kReaderTimeout = std::chrono::minutes(2);

 private:
  ProgramRun Tmux(const std::vector<std::string>& args) const;
  bool Running() const;
  // Waits until the screen no longer shows `gone` (or the reader ended):
  // for Tarnway's questions, which the reader's own state does not tell.
  bool WaitForChange(const std::string& gone);
  std::string RawScreen() const;
  // The reader's process and its terminal, looked up once a session.
  bool FindReader();
  // The reader is blocked reading its terminal, no key waits there, and it
  // has read at least a byte for every key sent since it was last seen so.
  bool WaitingForKey();
  // Waiting for a key, with the screen unchanged a moment later and still
  // waiting: what the screen shows is what the reader has to say.
  bool Settled();
  // Waits until Settled(); false when the reader ended or did not settle
  // within `timeout`.
  bool WaitSettled(std::chrono::milliseconds timeout = kReaderTimeout);
  // Waits until no process names the sandbox any more: the reader, what it
  // ran and the session's tmux server have all ended.
  bool AllEnded() const;

  Sandbox& box_;
  std::string home_;
  std::string socket_;
  std::string last_screen_;
  int reader_pid_ = 0;      // 0 until FindReader found it
  std::string reader_tty_;  // the pane's terminal, where the keys wait
  // The bytes the reader must have read before the last key sent counts as
  // taken: one more than it had read when the key was sent.
  std::int64_t bytes_due_ = 0;
};

}  // namespace tarnway::e2e
