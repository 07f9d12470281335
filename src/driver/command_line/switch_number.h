// The number behind a valued switch such as "/w:".
#pragma once

#include <cstdint>

namespace tallowick {

// Reads a number as C's strtol does with base 0: leading white space, one
// optional sign, then hexadecimal after "0x" or "0X", octal after a leading
// "0", decimal otherwise, up to the first character that is not a digit of
// that base (the rest is ignored). No digits give 0; a magnitude beyond the
// signed 32-bit range gives 2147483647, or -2147483648 when negative.
int32_t ReadSwitchNumber(const char* text);
// Whether `ReadSwitchNumber` finds at least one digit in `text`.
bool HoldsSwitchNumber(const char* text);

}  // namespace tallowick
