// A demuxer of its own over the input file: a format context reading
// through an I/O context with its own file position.
#pragma once

#include <cstdint>
#include <memory>

#include "intake/reading/ffmpeg_owners.h"
#include "intake/reading/input_file.h"

namespace tallowick {

class DemuxerInstance {
 public:
  // Opens a demuxer on `file`. With `format` null the format is probed
  // (`name` helps the probe by its extension); with `findStreamInfo` the
  // streams' parameters are read from the file's first packets. The
  // demuxer reads this one file only: a file that asks for others (a
  // playlist, a reference) gets none of them. 0, or FFmpeg's error code.
  static int Open(std::shared_ptr<const InputFile> file, const std::string& name,
                  const AVInputFormat* format, bool findStreamInfo,
                  std::unique_ptr<DemuxerInstance>* demuxer);
  DemuxerInstance(const DemuxerInstance&) = delete;
  DemuxerInstance& operator=(const DemuxerInstance&) = delete;

  AVFormatContext* context() const { return format_.get(); }

 private:
  explicit DemuxerInstance(std::shared_ptr<const InputFile> file) : file_(std::move(file)) {}

  static int Read(void* opaque, uint8_t* buffer, int size);
  static int64_t Seek(void* opaque, int64_t offset, int whence);

  std::shared_ptr<const InputFile> file_;
  int64_t position_ = 0;
  // Declared before the format context, so that it goes after it.
  IoContextOwner io_;
  FormatContextOwner format_;
};

}  // namespace tallowick
