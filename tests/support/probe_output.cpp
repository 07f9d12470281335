/*
 * Splits the output into lines and each line into fields, keeping one map for each line, empty
 * lines included.
 */
#include "support/probe_output.h"

#include <sstream>

namespace tallowick::testing {

std::vector<std::map<std::string, std::string>> CompactLines(const std::string& output) {
  std::vector<std::map<std::string, std::string>> lines;
  std::istringstream text(output);
  for (std::string line; std::getline(text, line);) {
    std::map<std::string, std::string>& fields = lines.emplace_back();
    std::istringstream pairs(line);
    for (std::string pair; std::getline(pairs, pair, '|');) {
      const size_t equals = pair.find('=');
      // The first '=' divides, so "tag=a=b" gives "a=b"; a later field of the same name replaces
      // the earlier one.
      if (equals != std::string::npos) fields[pair.substr(0, equals)] = pair.substr(equals + 1);
    }
  }
  return lines;
}

}  // namespace tallowick::testing
