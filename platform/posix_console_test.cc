// The real console, in child processes of their own: on a pseudo-terminal
// that is the child's controlling terminal, and through pipes without any.

#include "platform/posix_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>

#include "platform/posix_process_setup.h"
#include "platform/testing/child_process.h"

namespace tarnway {
namespace {

// The parts of a terminal mode that the console may touch.
bool SameMode(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Reads keys until the end of input or `count` of them, then writes their
// codes on one line.
Status EchoKeyCodes(PosixConsole& console, int count) {
  std::string codes = "keys";
  for (int i = 0; i < count; ++i) {
    const int key = console.ReadKey();
    codes += " " + std::to_string(key);
    if (key < 0) break;
  }
  return console.Write(codes + "\n");
}

TEST(PosixConsoleTerminal, TextGoesToTheTerminalAndNotToRedirectedOutput) {
  ChildProcess child({.pty = true, .stdout_to_pipe = true}, [] {
    PosixConsole console;
    if (!console.OnTerminal()) return 10;
    if (console.Write("one\ntwo\b\b") != kOk) return 11;
    console.Diagnostic("Runtime error 5");
    return 0;
  });
  const int status = child.Finish();
  EXPECT_TRUE(ExitedWith(status, 0)) << status;
  // Output processing stays on: a line end reaches the screen as CR LF.
  EXPECT_EQ(child.console(), "one\r\ntwo\b\b");
  EXPECT_EQ(child.out(), "");
  EXPECT_EQ(child.err(), "Runtime error 5\n");
}

TEST(PosixConsoleTerminal, KeysAreReadOneAtATimeWithoutEchoAndTheModeIsRestored) {
  ChildProcess child({.pty = true}, [] {
    PosixConsole console;
    struct termios before {};
    tcgetattr(0, &before);
    if (console.Write("ready\n") != kOk) return 11;
    std::string codes = "keys";
    for (int i = 0; i < 3; ++i) {
      codes += " " + std::to_string(console.ReadKey());
      // Between two keys the terminal is in its normal mode again.
      struct termios between {};
      tcgetattr(0, &between);
      if (!SameMode(before, between)) return 12;
    }
    return console.Write(codes + "\n") == kOk ? 0 : 13;
  });
  ASSERT_TRUE(child.WaitForConsole("ready\r\n"));
  const struct termios normal = child.InitialMode();
  ASSERT_TRUE(child.WaitForKeyMode());
  // No Enter follows: each key is taken as it comes. Enter itself is a key.
  child.Send("x\x1b\r");
  const int status = child.Finish();
  EXPECT_TRUE(ExitedWith(status, 0)) << status;
  // Nothing echoed between the two lines; Enter arrives as the line feed the
  // terminal makes of it.
  EXPECT_EQ(child.console(), "ready\r\nkeys 120 27 10\r\n");
  EXPECT_TRUE(SameMode(child.TerminalMode(), normal));
  EXPECT_NE(child.TerminalMode().c_lflag & ECHO, 0u);
  EXPECT_NE(child.TerminalMode().c_lflag & ICANON, 0u);
}

TEST(PosixConsoleTerminal, AHoldKeepsKeyModeBetweenKeysSoNoneIsEchoed) {
  ChildProcess child({.pty = true}, [] {
    PosixConsole console;
    struct termios before {};
    tcgetattr(0, &before);
    std::string codes = "keys";
    {
      KeyHold hold(console);
      if (console.Write("ready\n") != kOk) return 11;
      for (int i = 0; i < 2; ++i) {
        codes += " " + std::to_string(console.ReadKey());
        // The next key arrives while nothing reads: it must not be echoed.
        usleep(300 * 1000);
        struct termios between {};
        tcgetattr(0, &between);
        if ((between.c_lflag & (ECHO | ICANON)) != 0) return 12;
      }
    }
    struct termios after {};
    tcgetattr(0, &after);
    if (!SameMode(before, after)) return 13;
    return console.Write(codes + "\n") == kOk ? 0 : 14;
  });
  // Key mode is on before the text appears.
  ASSERT_TRUE(child.WaitForConsole("ready\r\n"));
  ASSERT_TRUE(child.WaitForKeyMode(std::chrono::milliseconds(0)));
  child.Send("a");
  usleep(100 * 1000);
  child.Send("b");
  const int status = child.Finish();
  EXPECT_TRUE(ExitedWith(status, 0)) << status;
  EXPECT_EQ(child.console(), "ready\r\nkeys 97 98\r\n");
}

TEST(PosixConsoleTerminal, AnEscapeSequenceIsReadWholeAsOneEsc) {
  struct Case {
    const char* what;
    std::string keys;
    std::string codes;
  };
  const Case cases[] = {
      {"arrow keys", "\x1b[A\x1b[Dy", "27 27 121"},
      {"a function key and a keypad key", "\x1bOP\x1bOMn", "27 27 110"},
      {"parameters: ctrl and an arrow, page down", "\x1b[1;5C\x1b[6~y", "27 27 121"},
      // A sequence that holds the letters is still no answer.
      {"Y and N inside sequences", "\x1bOy\x1b[2Nn", "27 27 110"},
      {"Esc and then a key", "\x1bx", "27 120"},
      {"Esc twice, then an arrow", "\x1b\x1b\x1b[B\r", "27 27 27 10"},
      {"a sequence cut by a control key", "\x1b[1\ry", "27 10 121"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int count = static_cast<int>(std::count(c.codes.begin(), c.codes.end(), ' ')) + 1;
    ChildProcess child({.pty = true}, [count] {
      PosixConsole console;
      KeyHold hold(console);
      if (console.Write("ready\n") != kOk) return 11;
      return EchoKeyCodes(console, count) == kOk ? 0 : 12;
    });
    ASSERT_TRUE(child.WaitForConsole("ready\r\n"));
    ASSERT_TRUE(child.WaitForKeyMode());
    child.Send(c.keys);
    const int status = child.Finish();
    EXPECT_TRUE(ExitedWith(status, 0)) << status;
    EXPECT_EQ(child.console(), "ready\r\nkeys " + c.codes + "\r\n");
  }
}

TEST(PosixConsoleTerminal, TheEscKeyAloneIsTakenAfterAMoment) {
  ChildProcess child({.pty = true}, [] {
    PosixConsole console;
    if (console.Write("ready\n") != kOk) return 11;
    return EchoKeyCodes(console, 1) == kOk ? 0 : 12;
  });
  ASSERT_TRUE(child.WaitForConsole("ready\r\n"));
  ASSERT_TRUE(child.WaitForKeyMode());
  child.Send("\x1b");
  ASSERT_TRUE(child.WaitForConsole("keys 27\r\n"));
  EXPECT_TRUE(ExitedWith(child.Finish(), 0));
}

TEST(PosixConsoleTerminal, ASignalWhileAKeyIsAwaitedRestoresTheModeAndEndsTheProcess) {
  struct Case {
    int signal_number;
    const char* key;  // the terminal's own key for it, or null to send it by kill
  };
  const Case cases[] = {
      {SIGINT, "\x03"}, {SIGQUIT, "\x1c"}, {SIGTERM, nullptr}, {SIGHUP, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signal_number));
    ChildProcess child({.pty = true}, [] {
      const struct rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      PosixConsole console;
      if (console.Write("ready\n") != kOk) return 11;
      console.ReadKey();
      return 0;
    });
    ASSERT_TRUE(child.WaitForConsole("ready\r\n"));
    const struct termios normal = child.InitialMode();
    ASSERT_TRUE(child.WaitForKeyMode());
    if (c.key != nullptr) {
      child.Send(c.key);
    } else {
      kill(child.pid(), c.signal_number);
    }
    const int status = child.Finish();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.signal_number);
    EXPECT_TRUE(SameMode(child.TerminalMode(), normal));
  }
}

TEST(PosixConsoleTerminal, AnInterruptIgnoredAtStartStaysIgnoredWhileAKeyIsAwaited) {
  ChildProcess child({.pty = true}, [] {
    signal(SIGINT, SIG_IGN);
    PosixConsole console;
    if (console.Write("ready\n") != kOk) return 11;
    return EchoKeyCodes(console, 1) == kOk ? 0 : 12;
  });
  ASSERT_TRUE(child.WaitForConsole("ready\r\n"));
  ASSERT_TRUE(child.WaitForKeyMode());
  child.Send("\x03k");
  const int status = child.Finish();
  EXPECT_TRUE(ExitedWith(status, 0)) << status;
  EXPECT_EQ(child.console(), "ready\r\nkeys 107\r\n");
}

TEST(PosixConsolePipes, TextGoesToStandardOutputAndKeysComeFromStandardInput) {
  ChildProcess child({}, [] {
    PosixConsole console;
    if (console.OnTerminal()) return 10;
    if (console.Write("ready\n") != kOk) return 11;
    console.Diagnostic("Runtime error 2");
    return EchoKeyCodes(console, 10) == kOk ? 0 : 12;
  });
  ASSERT_TRUE(child.WaitForConsole("ready\n"));
  child.Send("a\n\xd9");
  child.CloseInput();
  const int status = child.Finish();
  EXPECT_TRUE(ExitedWith(status, 0)) << status;
  // One byte per key, all eight bits of it, then the end of input.
  EXPECT_EQ(child.console(), "ready\nkeys 97 10 217 -1\n");
  EXPECT_EQ(child.err(), "Runtime error 2\n");
}

TEST(PosixConsolePipes, AWriteToAClosedPipeFailsAsADiskWriteError) {
  ChildProcess child({}, [] {
    PreparePosixProcess();
    int fds[2];
    if (pipe(fds) != 0) return 10;
    close(fds[0]);
    dup2(fds[1], 1);
    PosixConsole console;
    return int{console.Write("lost\n").code()};
  });
  const int status = child.Finish();
  // Not ended by SIGPIPE: the write returns the error number.
  EXPECT_TRUE(ExitedWith(status, kDiskWriteError)) << status;
}

TEST(PosixProcessSetup, ClosedStandardFilesAreReplacedByTheNullDevice) {
  struct Case {
    ChildProcess::Options options;
    const char* expected[3];  // what each of 0, 1, 2 names afterwards
  };
  const Case cases[] = {
      {{.close_stdin = true, .close_stdout = true, .close_stderr = true},
       {"/dev/null", "/dev/null", "/dev/null"}},
      {{.close_stdout = true}, {"pipe:", "/dev/null", "pipe:"}},
  };
  for (const Case& c : cases) {
    ChildProcess child(c.options, [&c] {
      PreparePosixProcess();
      int failures = 0;
      for (int fd = 0; fd <= 2; ++fd) {
        char target[256] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        if (readlink(link.c_str(), target, sizeof target - 1) < 0 ||
            std::string(target).rfind(c.expected[fd], 0) != 0) {
          failures |= 1 << fd;
        }
      }
      // A file opened now takes a number above the standard ones.
      if (open("/proc/self/status", O_RDONLY) <= 2) failures |= 8;
      struct sigaction pipe_action {};
      sigaction(SIGPIPE, nullptr, &pipe_action);
      if (pipe_action.sa_handler != SIG_IGN) failures |= 16;
      return failures;
    });
    const int status = child.Finish();
    EXPECT_TRUE(ExitedWith(status, 0)) << "wait status " << status;
  }
}

}  // namespace
}  // namespace tarnway
