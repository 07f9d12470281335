// The names of the movie and the thumbnail, made from the input's name.
#pragma once

#include <string>

namespace tallowick {

struct OutputPaths {
  std::string moviePath;
  std::string thumbnailPath;
};

// Without `outputPath`: the input path up to its last "." (anywhere in the
// path, folders included; the whole path when there is none), then ".MOV"
// and ".JPG". A "." byte never occurs inside a multi-byte UTF-8 character, so
// the bytes can be searched.
//
// An `outputPath` that ends with "/" or names an existing folder takes both
// outputs, named after the last path component of what the input alone
// would give (`videos/clip.mp4` into `out/` gives `out/clip.MOV`). Any other
// `outputPath` is the movie's own path, and the thumbnail's is that path up
// to its last ".", then ".JPG".
// Whether `path` ends with "/" or names an existing folder (a link to one
// included).
bool NamesAFolder(const std::string& path);

OutputPaths DeriveOutputPaths(const std::string& inputPath, const std::string& outputPath = "");

// For an `outputPath` that ends with "/" and names nothing yet, in a folder
// that exists: the folder to make for the outputs (the path without its
// last "/"). Empty for any other path.
std::string OutputFolderToMake(const std::string& outputPath);

}  // namespace tallowick
