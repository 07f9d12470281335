/*
 * Turns a switch's text into a 32-bit number in one pass, clamping what is too large, and answers
 * apart whether it holds a digit, since "abc" and "0" both read as 0.
 */
#include "driver/command_line/switch_number.h"

#include <limits>

namespace tallowick {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The value of `c` as a digit of `base`, or -1.
int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  }
  // A digit too large for the base ends the number: "089" is octal and reads as 0.
  return value < base ? value : -1;
}

}  // namespace

int32_t ReadSwitchNumber(const char* text) {
  while (IsSpace(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') {
    negative = *text == '-';
    ++text;
  }
  int base = 10;
  // Without a hexadecimal digit after it, "0x" is no prefix: "0xg" reads as octal 0 and stops at
  // the x.
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && DigitValue(text[2], 16) >= 0) {
    base = 16;
    text += 2;
  } else if (text[0] == '0') {
    base = 8;
  }

  // Any magnitude above this one is clamped alike.
  constexpr uint64_t magnitudeLimit = uint64_t{1} << 31;
  uint64_t magnitude = 0;
  for (int digit; (digit = DigitValue(*text, base)) >= 0; ++text) {
    magnitude = magnitude * base + static_cast<uint64_t>(digit);
    // Clamping at each digit keeps the next multiplication within 64 bits, however long the text
    // is.
    if (magnitude > magnitudeLimit) magnitude = magnitudeLimit + 1;
  }
  if (negative) {
    // Taken for 2147483648 itself too, which has no positive int32_t to negate.
    if (magnitude >= magnitudeLimit) return std::numeric_limits<int32_t>::min();
    return -static_cast<int32_t>(magnitude);
  }
  if (magnitude >= magnitudeLimit) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(magnitude);
}

bool HoldsSwitchNumber(const char* text) {
  while (IsSpace(*text)) ++text;
  if (*text == '+' || *text == '-') ++text;
  // Decimal is enough, as the octal and hexadecimal forms also begin with the digit 0.
  return DigitValue(*text, 10) >= 0;
}

}  // namespace tallowick
