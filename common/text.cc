#include "common/text.h"

namespace tarnway {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::int32_t TextToInt(std::string_view text) {
  // Blanks around the number do not count. Cut on the view itself: header
  // fields and date parts are converted for every message, and a copy for
  // each would cost more than the conversion.
  std::string_view s = Blankless(text);

  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;

  std::int64_t value = 0;
  if (s.front() == '$') {
    s.remove_prefix(1);
    if (s.empty()) return 0;
    std::uint64_t bits = 0;
    for (char c : s) {
      const int d = HexDigit(c);
      if (d < 0) return 0;
      bits = (bits << 4) | static_cast<std::uint64_t>(d);
      if (bits > 0xFFFFFFFFu) return 0;
    }
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
  } else {
    for (char c : s) {
      if (c < '0' || c > '9') return 0;
      value = value * 10 + (c - '0');
      if (value > 2147483647) return 0;
    }
  }
  const std::int64_t signed_value = negative ? -value : value;
  // "$80000000" is the only way to the most negative value; negating it
  // leaves the 32-bit range.
  if (signed_value < INT32_MIN || signed_value > INT32_MAX) return 0;
  return static_cast<std::int32_t>(signed_value);
}

std::optional<std::int64_t> PlainNumber(std::string_view text) {
  text = Blankless(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  constexpr std::int64_t kHeld = INT64_MAX / 10;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value >= kHeld ? kHeld : value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

}  // namespace tarnway
