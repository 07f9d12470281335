/*
 * Writes the usage with fputs, which adds no line break.
 */
#include <cstdio>

#include "driver/command_line/command_line.h"
#include "driver/console/console_texts.h"

namespace tallowick {

void PrintUsage() { std::fputs(texts::usage, stdout); }

}  // namespace tallowick
