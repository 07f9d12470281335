/*
 * Runs ffprobe once on a finished movie and goes over its compact output twice: first to learn
 * which stream is video and which is sound, then to cut each packet's bytes out of the file.
 * Failures come back as text in `error`, so a caller checks that before the samples.
 */
#include "movie_readback.h"

#include <cstddef>
#include <map>

#include "support/file_contents.h"
#include "support/probe_output.h"
#include "support/process_runner.h"

namespace tallowick::testing {

MovieReadback ReadMovieBack(const std::string& path) {
  MovieReadback movie;
  const ProcessResult probe =
      RunProcess({"ffprobe", "-v", "error", "-show_entries", "stream=index,codec_type",
                  "-show_entries", "packet=stream_index,pos,size", "-of", "compact=p=0", path});
  if (!probe.exited || probe.exitStatus != 0) {
    movie.error = "ffprobe failed: " + probe.standardError;
    return movie;
  }
  // One line per packet, then one per stream.
  std::vector<std::map<std::string, std::string>> lines = CompactLines(probe.standardOutput);
  std::string videoStream, soundStream;
  // Packet lines come before stream lines, so the stream indexes need a pass of their own. Looking
  // up a missing field adds it empty, but never adds "pos", which the second pass tests for.
  for (auto& fields : lines) {
    if (fields["codec_type"] == "video") videoStream = fields["index"];
    if (fields["codec_type"] == "audio") soundStream = fields["index"];
  }
  if (videoStream.empty() || soundStream.empty()) {
    movie.error = "the movie lacks a track: " + probe.standardOutput;
    return movie;
  }
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  for (auto& fields : lines) {
    if (fields.count("pos") == 0) continue;
    const size_t position = std::stoull(fields["pos"]);
    const size_t size = std::stoull(fields["size"]);
    // Checked before the iterators are formed; samples gathered so far stay in the result beside
    // the error.
    if (position + size > bytes.size()) {
      movie.error = "a sample lies beyond the end of the file";
      return movie;
    }
    const auto begin = bytes.begin() + static_cast<ptrdiff_t>(position);
    if (fields["stream_index"] == videoStream) movie.pictures.emplace_back(begin, begin + size);
    if (fields["stream_index"] == soundStream)
      movie.sound.insert(movie.sound.end(), begin, begin + size);
  }
  return movie;
}

}  // namespace tallowick::testing
