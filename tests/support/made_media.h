// Media files that the tests make with the ffmpeg tool out of its own
// sources (lavfi filters), made once for a whole run of the tests: where the
// environment names a folder for them (TALLOWICK_TEST_MEDIA, which `make
// test` empties and gives to each of its builds), the first test that makes
// a file keeps a copy there under the arguments that made it, and every
// later test that asks for the same file, in whatever build, gets a copy of
// that one. Without the folder each test makes its own.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tallowick::testing {

// Whether the ffmpeg arguments take every input from a lavfi filter, so
// that they alone decide what the file holds.
bool MadeFromFiltersAlone(const std::vector<std::string>& arguments);
// The same for arguments in one shell command line (its words split at
// spaces).
bool MadeFromFiltersAlone(const std::string& commandLine);

// Puts at `path` the file that `make` makes at the path it is given, which
// ends like `path` (true when it made it): a copy of the kept file when one
// was made by the same `arguments`, made anew (and kept) otherwise. True
// when the file is at `path`.
bool MakeMediaOnce(const std::string& arguments, const std::string& path,
                   const std::function<bool(const std::string& target)>& make);

}  // namespace tallowick::testing
