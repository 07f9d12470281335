// Reading files whole, and what a folder holds, in tests.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace tallowick::testing {

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool FileExists(const std::string& path);
// The names of the entries of `folder`, sorted.
std::vector<std::string> FolderEntries(const std::string& folder);
// Every entry under `folder`, at any depth, as a path from it; folders with
// a "/" at the end.
std::set<std::string> FolderTree(const std::string& folder);

}  // namespace tallowick::testing
