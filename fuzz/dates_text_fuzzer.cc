// Date texts and numbers as settings files, headers and listings hold them,
// checked against a reading of the rules written out here a second time.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/dates.h"
#include "common/text.h"
#include "fuzz/fuzz_input.h"

namespace tarnway::fuzz {
namespace {

// Gives -1 for a character that is not a hex digit; the caller must test for that before it adds
// the digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decimal up to 2147483647 in magnitude or "$" and at most 32 bits of hex,
// with an optional sign, filling the text between its blanks.
std::int32_t ReferenceTextToInt(std::string_view text) {
  // Only blanks count as padding: a tab stays in the text and makes it read as 0. An empty or
  // all-blank text is 0 as well.
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return 0;
  const std::size_t last = text.find_last_not_of(' ');
  const std::string_view s = text.substr(first, last - first + 1);
  std::size_t i = 0;
  bool negative = false;
  // At least one character is left here, so s[0] can be read. One sign is taken; a second one
  // fails the digit tests below.
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  if (i < s.size() && s[i] == '$') {
    if (++i == s.size()) return 0;
    std::uint64_t value = 0;
    for (; i < s.size(); ++i) {
      const int digit = HexDigit(s[i]);
      if (digit < 0) return 0;
      value = value * 16 + static_cast<std::uint64_t>(digit);
      // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
      // Leading zeros do no harm: "$000000001F" is 31.
      if (value > 0xFFFFFFFFu) return 0;
    }
    // The bit pattern is the value; the sign then applies to it, and
    // negating the most negative value leaves the range.
    const std::int64_t bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    // "-$FFFFFFFF" has the bits of -1 and gives 1; "-$80000000" gives 2147483648, which does not
    // fit, and so reads as 0.
    const std::int64_t signed_value = negative ? -bits : bits;
    return signed_value > 2147483647 ? 0 : static_cast<std::int32_t>(signed_value);
  }
  if (i == s.size()) return 0;
  std::int64_t value = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    value = value * 10 + (s[i] - '0');
    // The limit holds before the sign is applied, so "-2147483648" reads as 0 although 32 bits
    // could hold it.
    if (value > 2147483647) return 0;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

std::int32_t ReferenceDayNumber(std::string_view text) {
  auto take = [&text]() {
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos) return std::string_view();
    const std::string_view field = text.substr(0, dash);
    text.remove_prefix(dash + 1);
    return field;
  };
  const std::string_view month = take();
  const std::string_view day = take();
  const auto m = static_cast<std::uint16_t>(ReferenceTextToInt(month));
  const auto d = static_cast<std::uint16_t>(ReferenceTextToInt(day));
  const auto y = static_cast<std::uint16_t>(ReferenceTextToInt(text));
  // Counted another way than the tool counts: whole years from the year 0,
  // then the months of the year, then the days. A month out of 1 to 12 moves
  // the year; month 0 is the December before.
  std::int64_t year = y;
  std::int64_t month_index = std::int64_t{m} - 1;  // 0 for January
  if (month_index < 0) {
    month_index += 12;
    --year;
  }
  year += month_index / 12;
  month_index %= 12;
  const auto leap = [](std::int64_t yy) {
    return (yy % 4 == 0 && yy % 100 != 0) || yy % 400 == 0;
  };
  // Leap years in [0, year): year 0 is one; the year -1 has none before it.
  const std::int64_t leaps =
      year <= 0 ? 0 : (year - 1) / 4 - (year - 1) / 100 + (year - 1) / 400 + 1;
  static constexpr int kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  std::int64_t days = 365 * year + leaps + kDaysBefore[month_index] + d - 1;
  if (month_index >= 2 && leap(year)) ++days;
  // 01-01-1993 is day 727937.
  constexpr std::int64_t kJanuaryFirst1993 = 365 * 1993 + (1992 / 4 - 1992 / 100 + 1992 / 400 + 1);
  return static_cast<std::int32_t>(days - kJanuaryFirst1993 + 727937);
}

void Run(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Check(TextToInt(text) == ReferenceTextToInt(text), "TextToInt reads as the rules say");
  Check(DayNumber(text) == ReferenceDayNumber(text), "DayNumber counts as the rules say");

  const std::string cut = WithoutCentury(text);
  if (text.size() < 4) {
    Check(cut == text, "a short text keeps its century");
  } else {
    Check(cut == std::string(text.substr(0, text.size() - 4)) +
                     std::string(text.substr(text.size() - 2)),
          "the two characters before the last two are removed");
  }

  if (size >= 4) {
    std::uint32_t stamp;
    std::memcpy(&stamp, data, 4);
    const StampTexts texts = FileStampText(stamp);
    Check(texts.date.size() == 10 && texts.time.size() == 5,
          "a file stamp gives a date text and a time text");
  }
}

}  // namespace
}  // namespace tarnway::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tarnway::fuzz::RunInput(tarnway::fuzz::Run, data, size);
}
