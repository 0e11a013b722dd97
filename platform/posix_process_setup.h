// What the process does on a POSIX host before anything else.
#pragma once

namespace tarnway {

// Puts /dev/null in place of a standard input, output or error that is
// closed, so that no file the tool opens takes one of their numbers (and is
// then handed to an archiver as its output), and ignores SIGPIPE, so that a
// write to a closed pipe fails with an error instead of ending the process.
void PreparePosixProcess();

}  // namespace tarnway
