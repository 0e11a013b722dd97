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

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decimal up to 2147483647 in magnitude or "$" and at most 32 bits of hex,
// with an optional sign, filling the text between its blanks.
std::int32_t ReferenceTextToInt(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return 0;
  const std::size_t last = text.find_last_not_of(' ');
  const std::string_view s = text.substr(first, last - first + 1);
  std::size_t i = 0;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  if (i < s.size() && s[i] == '$') {
    if (++i == s.size()) return 0;
    std::uint64_t value = 0;
    for (; i < s.size(); ++i) {
      const int digit = HexDigit(s[i]);
      if (digit < 0) return 0;
      value = value * 16 + static_cast<std::uint64_t>(digit);
      if (value > 0xFFFFFFFFu) return 0;
    }
    // The bit pattern is the value; the sign then applies to it, and
    // negating the most negative value leaves the range.
    const std::int64_t bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    const std::int64_t signed_value = negative ? -bits : bits;
    return signed_value > 2147483647 ? 0 : static_cast<std::int32_t>(signed_value);
  }
  if (i == s.size()) return 0;
  std::int64_t value = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    value = value * 10 + (s[i] - '0');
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
  const auto m1 = static_cast<std::uint16_t>(m + 1);
  return static_cast<std::int32_t>(std::int64_t{m1} * 306001 / 10000 + std::int64_t{y} * 1461 / 4 -
                                   y / 400 + d - 64);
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
  tarnway::fuzz::Run(data, size);
  return 0;
}
