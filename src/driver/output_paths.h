// The names of the movie and the thumbnail, made from the input's name.
#pragma once

#include <string>

namespace tallowick {

struct OutputPaths {
  std::string moviePath;
  std::string thumbnailPath;
};

// The input path up to its last "." (anywhere in the path, folders included;
// the whole path when there is none), then ".MOV" and ".JPG". A "." byte never
// occurs inside a multi-byte UTF-8 character, so the bytes can be searched.
OutputPaths DeriveOutputPaths(const std::string& inputPath);

}  // namespace tallowick
