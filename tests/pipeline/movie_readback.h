// A finished movie read back through ffprobe, an independent reader: the
// bytes of every picture sample and the whole sound track, each taken from
// the file at the offsets and sizes that the movie's tables give.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tallowick::testing {

struct MovieReadback {
  std::string error;  // empty when the movie could be read
  std::vector<std::vector<uint8_t>> pictures;
  std::vector<uint8_t> sound;
};

MovieReadback ReadMovieBack(const std::string& path);

}  // namespace tallowick::testing
