// Lines of the converter's console text put together from its own table
// (driver/console/console_texts.h), for the tests that expect them.
#pragma once

#include <string>

#include "driver/console/console_texts.h"

namespace tallowick::testing {

// The last two lines of every complete conversion.
inline std::string DoneAndExiting() { return std::string(texts::done) + texts::exiting; }

}  // namespace tallowick::testing
