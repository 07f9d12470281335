// Reading what ffprobe prints with `-of compact=p=0`.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tallowick::testing {

// One map of field names to values for each line ("key=value|key=value").
std::vector<std::map<std::string, std::string>> CompactLines(const std::string& output);

}  // namespace tallowick::testing
