// The splitter: takes the file's bytes from the source filter and has one
// output pin for each of the file's streams, in stream order. While the
// graph runs, each connected pin streams its branch on threads of its own,
// reading only its own stream.
#pragma once

#include <memory>
#include <vector>

#include "intake/platform/base_filter.h"
#include "intake/platform/guid.h"
#include "intake/platform/stream_worker.h"

namespace tallowick {

struct ProbedFile;

class SplitterFilter final : public BaseFilter, public FilterSeeking {
 public:
  SplitterFilter();
  ~SplitterFilter() override;

  HRESULT Stop() override;
  HRESULT Pause() override;
  FilterSeeking* seeking() override { return this; }

  // TIME_FORMAT_FRAME only when a connected picture stream has a known
  // frame rate.
  HRESULT SetTimeFormat(const Guid& format) override;
  HRESULT GetAvailable(int64_t* earliest, int64_t* latest) const override;

 private:
  class Input;

  void MakeStreamPins(const std::shared_ptr<const ProbedFile>& file);
  // The connected picture stream whose frames the frame format counts, or -1.
  int FrameCountedStream() const;

  std::shared_ptr<const ProbedFile> file_;
  Guid timeFormat_ = TIME_FORMAT_MEDIA_TIME;
  std::vector<std::unique_ptr<StreamWorker>> workers_;
};

}  // namespace tallowick
