/*
 * Holds the start-up text as one compile-time string and hands it to the console in a single
 * write. The text states the command line, the places of the configuration file and the meaning of
 * the exit codes, so a change to any of these elsewhere needs a change here too.
 */
#include "run/banner.h"

#include <string_view>


namespace tarnway {

namespace {

// 22 lines, each narrow enough for an 80-column screen.
constexpr std::string_view kBanner =
    "Tarnway - a rolling QWK message database for offline mail readers\n"
    "==================================================================\n"
    "\n"
    "Your mail reader calls Tarnway where it would call its unarchiver.\n"
    "Reply packets (.REP) and stored database archives (.TWY) are only\n"
    "unpacked. A new QWK packet is merged into the message database kept for\n"
    "its BBS: conferences, personal and old-replies indexes, bulletins, news\n"
    "and the new-files listing are carried over and aged, the message base is\n"
    "repacked when due, and the database is stored as BBSID.TWY beside the\n"
    "packet, which is then deleted or marked as imported.\n"
    "\n"
    "Usage:  tarnway ARCHIVE [WORKDIR]\n"
    "   ARCHIVE    the packet or archive to open\n"
    "   WORKDIR    where to unpack it (default: the current directory)\n"
    "\n"
    "Archiver command lines: your own tarnway/tarnway.CFG in $XDG_CONFIG_HOME\n"
    "or ~/.config, else /etc/tarnway/tarnway.CFG; with neither, yours is made.\n"
    "Settings for each BBS are kept in BBSID.SET beside its packets.\n"
    "\n"
    "Questions are answered with a single key, Y or N.\n"
    "Exit code 0 means done; any other is the status of the failing step.\n"
    "\n";

}  // namespace

// One call carries all the lines, so the caller gets one status for the whole text; a failure is
// passed on unchanged, without a retry.
Status WriteBanner(Console& console) { return console.Write(kBanner); }

}  // namespace tarnway
