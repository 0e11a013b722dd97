// tarnway-gen: writes QWK packets, stored message bases and settings files
// for tests, benchmarks, the sweeps and the sample packets.
//
//   tarnway-gen packet DIR --messages N [--conferences C] [--user NAME]
//       [--bbs ID] [--date MM-DD-YYYY] [--time HH:MM:SS] [--newfiles E]
//       [--bulletins B] [--seed S] [--layout grouped|interleaved|reverse]
//   tarnway-gen base DIR (--messages N | --megabytes M) [--days D]
//       [--old-replies KEY] [--notice TEXT] and the options above
//   tarnway-gen settings FILE [--date MM-DD-YYYY] [--repack-days N]
//       [--max-msgs N] [--prompt-import Y|N] [--prompt-repack Y|N]
//       [--prompt-news Y|N] [--prompt-bulletins Y|N] [--delete-packet Y|N|P]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "common/dates.h"
#include "config/bbs_settings.h"
#include "msgbase/testing/qwk_generator.h"
#include "platform/posix_file_system.h"
#include "platform/posix_host.h"

namespace {

// Usage prints this text after the reason for a refusal, so an option added to either parsing loop
// needs its entry here too.
constexpr const char* kUsage =
    "usage: tarnway-gen packet DIR --messages N [--conferences C] [--user NAME]\n"
    "                  [--bbs ID] [--date MM-DD-YYYY] [--time HH:MM:SS]\n"
    "                  [--newfiles E] [--bulletins B] [--seed S]\n"
    "                  [--layout grouped|interleaved|reverse]\n"
    "       tarnway-gen base DIR (--messages N | --megabytes M) [--days D]\n"
    "                  [--old-replies KEY] [--notice TEXT] [options as above]\n"
    "       tarnway-gen settings FILE [--date MM-DD-YYYY] [--repack-days N]\n"
    "                  [--max-msgs N] [--prompt-import Y|N] [--prompt-repack Y|N]\n"
    "                  [--prompt-news Y|N] [--prompt-bulletins Y|N]\n"
    "                  [--delete-packet Y|N|P]\n";

// Returns the exit code so that callers can write "return Usage(...)". The code 2 means a refused
// command line, while a failed write exits with 1.
int Usage(const std::string& why) {
  std::fprintf(stderr, "tarnway-gen: %s\n%s", why.c_str(), kUsage);
  return 2;
}

// Accepts text only if strtoll consumes it to the end and the result is not negative: "12x" stops
// at the x, an empty string leaves end at text, and "-3" parses but fails the last test. *value is
// overwritten even when the result is false, so callers must check the result first.
bool ToNumber(const char* text, long long* value) {
  char* end = nullptr;
  *value = std::strtoll(text, &end, 10);
  return end != text && *end == '\0' && *value >= 0;
}

// A settings file as the tool writes it: the defaults, the last repack on
// --date (today when absent), and the entries the options name.
int WriteSettings(const std::string& path, int argc, char** argv) {
  tarnway::PosixHost host;
  // The defaults take the host's clock, which is where today's date comes from when --date is
  // absent.
  tarnway::BbsSettings settings = tarnway::DefaultBbsSettings(host.clock);
  // argv[0] to argv[2] hold the program, the kind and the path, so name and value pairs start at
  // 3. With argc 6 the second pass has i = 5, finds no argv[6] and reports the missing value.
  for (int i = 3; i < argc; i += 2) {
    const std::string_view name = argv[i];
    if (i + 1 >= argc) return Usage(std::string(name) + " needs a value");
    const std::string_view value = argv[i + 1];
    long long number = 0;
    // Tried on every value before the name is known; only the two numeric options look at it. The
    // upper bound keeps the cast to int32_t below from changing the number: 2147483647 passes,
    // 2147483648 is refused.
    const bool numeric =
        ToNumber(argv[i + 1], &number) && number <= std::numeric_limits<std::int32_t>::max();
    // Takes exactly one character from the allowed set, case-sensitively, so "y" and "Yes" both
    // fail. The entry is left alone on failure.
    const auto letter = [&](std::string_view allowed, char* entry) {
      if (value.size() != 1 || allowed.find(value[0]) == std::string_view::npos) return false;
      *entry = value[0];
      return true;
    };
    // Stays false for an unknown name as well as for a refused value, so both end in the same
    // message below.
    bool taken = false;
    if (name == "--date") {
      const std::optional<std::string> date = tarnway::CalendarDateText(value);
      taken = date.has_value();
      if (taken) settings.LastRepackDate = *date;
    } else if (name == "--repack-days" || name == "--max-msgs") {
      taken = numeric;
      if (taken) {
        (name == "--repack-days" ? settings.RepackIntervalDays : settings.MaxMsgsPerConf) =
            static_cast<std::int32_t>(number);
      }
    } else if (name == "--prompt-import") {
      taken = letter("YN", &settings.PromptImport);
    } else if (name == "--prompt-repack") {
      taken = letter("YN", &settings.PromptRepack);
    } else if (name == "--prompt-news") {
      taken = letter("YN", &settings.PromptDeleteNews);
    } else if (name == "--prompt-bulletins") {
      taken = letter("YN", &settings.PromptDeleteBulletins);
    } else if (name == "--delete-packet") {
      taken = letter("YNP", &settings.DeletePacket);
    }
    if (!taken) return Usage("bad option " + std::string(name) + " " + std::string(value));
  }
  // Reached only after all options were accepted, so a bad one returns before the file is written.
  if (const tarnway::Status status = tarnway::WriteBbsSettings(host.env, settings, path);
      status != tarnway::kOk) {
    std::fprintf(stderr, "tarnway-gen: writing %s failed with error %d\n", path.c_str(),
                 status.code());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage("a kind and a directory are needed");
  const std::string_view kind = argv[1];
  // Branches off before the loop below because settings has its own option set, and argv[2] is a
  // file path here rather than a directory.
  if (kind == "settings") return WriteSettings(argv[2], argc, argv);
  if (kind != "packet" && kind != "base") return Usage("unknown kind " + std::string(kind));
  std::string dir = argv[2];
  tarnway::GenOptions o;
  bool layout_given = false;
  for (int i = 3; i < argc; i += 2) {
    const std::string_view name = argv[i];
    if (i + 1 >= argc) return Usage(std::string(name) + " needs a value");
    const char* value = argv[i + 1];
    long long number = 0;
    const bool numeric = ToNumber(value, &number);
    // Being part of each condition, a failed number lets the chain fall through to the final else:
    // "--days x" is reported as a bad option.
    auto need_number = [&]() { return numeric; };
    if (name == "--messages" && need_number()) {
      o.messages = number;
    } else if (name == "--megabytes" && need_number()) {
      o.megabytes = number;
    } else if (name == "--conferences" && need_number()) {
      o.conferences = static_cast<int>(number);
    } else if (name == "--newfiles" && need_number()) {
      o.newfiles = static_cast<int>(number);
    } else if (name == "--bulletins" && need_number()) {
      o.bulletins = static_cast<int>(number);
    } else if (name == "--days" && need_number()) {
      o.days = static_cast<int>(number);
    } else if (name == "--seed" && need_number()) {
      o.seed = static_cast<std::uint64_t>(number);
    } else if (name == "--user") {
      o.user = value;
    } else if (name == "--bbs") {
      o.bbs = value;
    } else if (name == "--date") {
      o.date = value;
    } else if (name == "--time") {
      o.time = value;
    } else if (name == "--old-replies") {
      o.old_replies = value;
    } else if (name == "--layout" && tarnway::ParsePacketLayout(value, &o.layout)) {
      // Records that the option was given, which the value in o.layout cannot show if it equals
      // the default. The base check below depends on it.
      layout_given = true;
    } else if (name == "--notice") {
      o.notice = value;
    } else {
      return Usage("bad option " + std::string(name) + " " + value);
    }
  }
  // Zero counts as not given: "--megabytes 0" passes for a packet, and a base with both sizes at
  // zero is refused below.
  if (kind == "packet" && o.megabytes != 0) return Usage("--megabytes is for bases");
  if (kind == "base" && layout_given) return Usage("--layout is for packets");
  if (kind == "base" && o.messages == 0 && o.megabytes == 0) {
    return Usage("a base needs --messages or --megabytes");
  }

  // Runs before the directory is created, so refused options leave nothing on disk.
  if (!tarnway::GenOptionsValid(o)) return Usage("bad --date, --time, --conferences or --days");
  std::error_code error;
  // The error_code overload reports a failure without throwing a filesystem error. Control goes on
  // to the writer, whose status decides the exit code.
  std::filesystem::create_directories(dir, error);
  // The writers get the directory with a closing slash, "out" becoming "out/". An empty name stays
  // empty, since adding a slash would turn it into the root directory.
  if (!dir.empty() && dir.back() != '/') dir += '/';
  tarnway::PosixFileSystem fs;
  tarnway::GenSummary summary;
  const tarnway::Status status = kind == "packet" ? tarnway::WritePacket(fs, dir, o, &summary)
                                                  : tarnway::WriteBase(fs, dir, o, &summary);
  if (status != tarnway::kOk) {
    std::fprintf(stderr, "tarnway-gen: writing into %s failed with error %d\n", dir.c_str(),
                 status.code());
    return 1;
  }
  // The result goes to stdout and errors go to stderr. The casts match the counts to %lld.
  std::printf("%s: %lld messages, %lld blocks\n", dir.c_str(),
              static_cast<long long>(summary.messages), static_cast<long long>(summary.blocks));
  return 0;
}
