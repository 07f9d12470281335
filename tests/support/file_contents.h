// Reading files whole in tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tallowick::testing {

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool FileExists(const std::string& path);

}  // namespace tallowick::testing
