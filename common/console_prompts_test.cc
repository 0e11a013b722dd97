#include "common/console_prompts.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/posix_console.h"
#include "platform/testing/child_process.h"
#include "platform/testing/fake_console.h"

namespace tarnway {
namespace {

const std::string kField(12, ' ');
const std::string kBack(12, '\b');

TEST(AskChoice, WaitsForAnAllowedLetterAndWritesOnlyTheQuestion) {
  struct Case {
    std::string keys;
    std::string answer;
    std::size_t keys_read;
  };
  const Case cases[] = {
      {"Y", "Y", 1},
      {"y", "Y", 1},
      {"n", "N", 1},
      {"N", "N", 1},
      // Other keys, Enter and Escape included, change nothing.
      {"x\r\n\x1b yes", "Y", 6},
      {"\xff\x80q0n", "N", 5},
      // Only "a" to "z" are upper-cased: bytes that are "Y" or "N" with the
      // high bit set are other keys.
      {"\xd9\xf9\xce\xeey", "Y", 5},
      // The first allowed letter wins; later keys stay unread.
      {"ny", "N", 1},
      // The end of input answers "N", the answer that changes nothing.
      {"", "N", 0},
      {"xq\r", "N", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    FakeConsole console(c.keys);
    std::string answer;
    ASSERT_EQ(AskChoice(console, "Import Messages? (Y/N)", "YN", &answer), kOk);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(console.keys_read(), c.keys_read);
    // No echo of the answer and no line end after it.
    EXPECT_EQ(console.output(), "Import Messages? (Y/N)\n");
    // The keys were held from before the question to its answer.
    EXPECT_EQ(console.held_output(), console.output());
    EXPECT_EQ(console.keys_read_unheld(), 0);
    EXPECT_EQ(console.holds(), 0);
  }
}

TEST(AskChoice, AQuestionThatCannotBeWrittenReleasesTheKeys) {
  FakeConsole console("y");
  console.FailWrites();
  std::string answer;
  EXPECT_EQ(AskChoice(console, "Import Messages? (Y/N)", "YN", &answer), kDiskWriteError);
  EXPECT_EQ(console.holds(), 0);
  EXPECT_EQ(console.keys_read(), 0u);
}

TEST(ProgressLine, ShowsEachNameRightAlignedInATwelveColumnField) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"MSG.NDX", "     MSG.NDX"},
      {"PERSONAL.NDX", "PERSONAL.NDX"},
      {"1.NDX", "       1.NDX"},
      // The bare file name, without its directory.
      {"/home/user/mail/work/001.NDX", "     001.NDX"},
      {"work/", kField},
      // A longer host name keeps the field 12 columns wide.
      {"CONFERENCE-1234.NDX", "CONFERENCE-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeConsole console;
    ASSERT_EQ(ShowProgressItem(console, c.name), kOk);
    EXPECT_EQ(console.output(), kBack + c.shown);
  }
}

TEST(ProgressLine, AWholeLineByteForByte) {
  FakeConsole console;
  ASSERT_EQ(BeginProgress(console), kOk);
  ASSERT_EQ(ShowProgressItem(console, "0.NDX"), kOk);
  ASSERT_EQ(ShowProgressItem(console, "PERSONAL.NDX"), kOk);
  ASSERT_EQ(EndProgress(console), kOk);
  ASSERT_EQ(WriteLine(console, "Repacking Message Base..."), kOk);
  EXPECT_EQ(console.output(), "  Processing: " + kField + kBack + "       0.NDX" + kBack +
                                  "PERSONAL.NDX\nRepacking Message Base...\n");
}

TEST(ProgressLine, ALineWithoutItemsStandsAlone) {
  FakeConsole console;
  ASSERT_EQ(BeginProgress(console), kOk);
  ASSERT_EQ(EndProgress(console), kOk);
  EXPECT_EQ(console.output(), "  Processing:             \n");
}

TEST(ConsoleWriteFailure, IsTheStatusOfTheWrite) {
  std::string answer;
  const std::pair<const char*, std::function<Status(Console&)>> operations[] = {
      {"WriteLine", [](Console& c) { return WriteLine(c, "Updating Message Base"); }},
      {"AskChoice",
       [&](Console& c) { return AskChoice(c, "Import Messages? (Y/N)", "YN", &answer); }},
      {"BeginProgress", [](Console& c) { return BeginProgress(c); }},
      {"ShowProgressItem", [](Console& c) { return ShowProgressItem(c, "MSG.NDX"); }},
      {"EndProgress", [](Console& c) { return EndProgress(c); }},
  };
  for (const auto& [name, operation] : operations) {
    SCOPED_TRACE(name);
    FakeConsole console("y");
    console.FailWrites();
    EXPECT_EQ(operation(console), kDiskWriteError);
    // Said by the run that stops with it, not here.
    EXPECT_EQ(console.diagnostics(), "");
    // A question whose text could not be shown reads no key.
    EXPECT_EQ(console.keys_read(), 0u);
  }
}

// A question and a progress line on the real console, in a child process;
// the exit code is the answer's letter.
int QuestionAndProgress() {
  PosixConsole console;
  std::string answer;
  FirstError written;
  written.Note(AskChoice(console, "Import Messages? (Y/N)", "YN", &answer));
  written.Note(WriteLine(console, "answer " + answer));
  written.Note(BeginProgress(console));
  written.Note(ShowProgressItem(console, "MSG.NDX"));
  written.Note(ShowProgressItem(console, "PERSONAL.NDX"));
  written.Note(EndProgress(console));
  written.Note(WriteLine(console, "done"));
  return written.ok() ? answer[0] : 1;
}

std::string ExpectedOutput(const std::string& answer, const std::string& line_end) {
  return "Import Messages? (Y/N)" + line_end + "answer " + answer + line_end +
         "  Processing: " + kField + kBack + "     MSG.NDX" + kBack + "PERSONAL.NDX" +
         line_end + "done" + line_end;
}

TEST(ConsolePromptsOnATerminal, QuestionWithoutEchoThenTheProgressLine) {
  ChildProcess child({.pty = true}, QuestionAndProgress);
  ASSERT_TRUE(child.WaitForConsole("Import Messages? (Y/N)\r\n"));
  ASSERT_TRUE(child.WaitForKeyMode());
  child.Send("x\r\x1bq y");
  const int status = child.Finish();
  EXPECT_TRUE(ExitedWith(status, 'Y')) << status;
  // No key is echoed, and the next text starts on the line below the
  // question.
  EXPECT_EQ(child.console(), ExpectedOutput("Y", "\r\n"));
  const struct termios after = child.TerminalMode();
  const struct termios& before = child.InitialMode();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
  EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
}

TEST(ConsolePromptsThroughPipes, QuestionThenTheProgressLine) {
  struct Case {
    std::string keys;
    std::string answer;
  };
  const Case cases[] = {
      {"x\r\n\x1bq y", "Y"},
      {"n", "N"},
      // The end of input answers "N" instead of waiting for ever.
      {"xq\r\n", "N"},
      {"", "N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ChildProcess child({}, QuestionAndProgress);
    child.Send(c.keys);
    child.CloseInput();
    const int status = child.Finish();
    EXPECT_TRUE(ExitedWith(status, c.answer[0])) << status;
    EXPECT_EQ(child.console(), ExpectedOutput(c.answer, "\n"));
    EXPECT_EQ(child.err(), "");
  }
}

}  // namespace
}  // namespace tarnway
