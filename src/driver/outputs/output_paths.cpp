/*
 * Builds the output names by cutting and joining path text, and asks the file system only what
 * kind of thing a path names. Nothing is created here: OutputFolderToMake just names the folder
 * that its caller has to make.
 */
#include "driver/outputs/output_paths.h"

#include <sys/stat.h>

#include <cerrno>

namespace tallowick {
namespace {

// The path up to its last "." (the whole path when there is none).
std::string Stem(const std::string& path) { return path.substr(0, path.rfind('.')); }

}  // namespace

bool NamesAFolder(const std::string& path) {
  if (!path.empty() && path.back() == '/') return true;
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

OutputPaths DeriveOutputPaths(const std::string& inputPath, const std::string& outputPath) {
  if (outputPath.empty()) {
    const std::string stem = Stem(inputPath);
    return {stem + ".MOV", stem + ".JPG"};
  }
  if (NamesAFolder(outputPath)) {
    const std::string stem = Stem(inputPath);
    // Without a "/" the search gives npos, and adding 1 wraps to 0, so the whole stem is the name.
    const std::string name = stem.substr(stem.rfind('/') + 1);
    const std::string folder = outputPath.back() == '/' ? outputPath : outputPath + "/";
    return {folder + name + ".MOV", folder + name + ".JPG"};
  }
  return {outputPath, Stem(outputPath) + ".JPG"};
}

std::string OutputFolderToMake(const std::string& outputPath) {
  if (outputPath.empty() || outputPath.back() != '/') return {};
  std::string folder = outputPath;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  struct stat status {};
  // lstat does not follow links, so a link that leads nowhere counts as existing and no folder is
  // proposed.
  if (folder == "/" || lstat(folder.c_str(), &status) == 0 || errno != ENOENT) return {};
  const size_t slash = folder.rfind('/');
  // "new/" has the parent ".", "/new/" has "/", and "out/new/" has "out".
  const std::string parent = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : folder.substr(0, slash);
  if (stat(parent.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return {};
  return folder;
}

}  // namespace tallowick
