// The filter graph manager: holds the filters, joins their pins, runs them
// with no reference clock and reports when every renderer has completed. It
// is the one object behind the graph builder, media filter, media control,
// media event and media seeking faces of the graph.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/threads/mutex.h"
#include "intake/decoding/reduced_decoding.h"
#include "intake/graph/base_filter.h"
#include "intake/graph/guid.h"
#include "intake/graph/hresult.h"

namespace tallowick {

class Pin;
// The graph runs without any clock; none exists in this layer.
class ReferenceClock;

inline constexpr uint32_t AM_SEEKING_NoPositioning = 0;
inline constexpr uint32_t AM_SEEKING_AbsolutePositioning = 1;
inline constexpr uint32_t AM_SEEKING_PositioningBitsMask = 3;

// Opens and probes the file at `path` and makes its source filter, its
// pictures for drawing on `canvas`: S_OK, or VFW_E_NOT_FOUND (the file
// cannot be opened) or VFW_E_INVALID_FILE_FORMAT (no media that FFmpeg
// knows) with the cause (an AVERROR) in `*cause`; `*cause` is 0 on success.
using SourceFilterMaker =
    std::function<HRESULT(const std::string& path, const PictureCanvas& canvas,
                          std::shared_ptr<BaseFilter>* filter, int* cause)>;

class FilterGraph final : private GraphEvents {
 public:
  // A graph whose source filters `makeSource` makes.
  explicit FilterGraph(SourceFilterMaker makeSource) : makeSource_(std::move(makeSource)) {}
  // Stops every filter, which ends and joins every streaming thread.
  ~FilterGraph() override;
  FilterGraph(const FilterGraph&) = delete;
  FilterGraph& operator=(const FilterGraph&) = delete;

  // Building. Adds the source filter of the named file that the graph's
  // maker makes, its pictures for drawing on `canvas`; when it cannot be
  // made, the maker's failure code, with the cause in `sourceError()`.
  HRESULT AddSourceFilter(const std::string& fileName, const std::string& filterName,
                          std::shared_ptr<BaseFilter>* filter, const PictureCanvas& canvas = {});
  // The graph holds `filter` from now on.
  HRESULT AddFilter(const std::shared_ptr<BaseFilter>& filter, const std::string& name);
  // Joins an output pin to an input pin with the first type the output pin
  // offers that the input pin takes; VFW_E_CANNOT_CONNECT when it takes none,
  // and then neither pin changes.
  HRESULT Connect(const std::shared_ptr<Pin>& output, const std::shared_ptr<Pin>& input);

  // The clock: only null is taken.
  HRESULT SetSyncSource(ReferenceClock* clock);

  // Running. Pauses, then runs every filter, renderers first.
  HRESULT Run();
  // Returns once every renderer with a connected input has completed (S_OK,
  // EC_COMPLETE), at once when the graph is not running
  // (VFW_E_WRONG_STATE), or after `timeoutMilliseconds` (E_ABORT; INFINITE
  // waits without a limit).
  HRESULT WaitForCompletion(uint32_t timeoutMilliseconds, int32_t* eventCode);

  // Seeking. TIME_FORMAT_MEDIA_TIME, or TIME_FORMAT_FRAME when a connected
  // picture stream has a known frame rate; only while the graph is stopped.
  HRESULT SetTimeFormat(const Guid& format);
  HRESULT GetAvailable(int64_t* earliest, int64_t* latest);
  // Where the source's file declares that its connected picture and sound
  // streams end (0 where it does not); E_NOTIMPL without a source that
  // reads a file.
  HRESULT GetDeclaredLengths(int64_t* pictures, int64_t* sound);
  // The graph plays its streams whole: it takes the range from the
  // earliest to the latest available position (or beyond) and refuses a
  // narrower one with E_NOTIMPL.
  HRESULT SetPositions(int64_t* current, uint32_t currentFlags, int64_t* stop, uint32_t stopFlags);

  // The error code (AVERROR) of the last source filter that could not be
  // made; 0 when none failed.
  int sourceError() const { return sourceError_; }

 private:
  struct Member {
    std::shared_ptr<BaseFilter> filter;
    std::string name;
  };

  bool Holds(const BaseFilter* filter) const;
  void StopAll();
  void NotifyEvent(int32_t code) override EXCLUDES(eventLock_);
  bool AllCompleted() const REQUIRES(eventLock_) {
    return completionsReceived_ >= completionsExpected_;
  }

  // The building and running calls come from one thread (the main thread);
  // the events from the streaming threads.
  const SourceFilterMaker makeSource_;
  std::vector<Member> members_;
  bool running_ = false;
  int sourceError_ = 0;
  Mutex eventLock_;
  CondVar completed_;
  int completionsExpected_ GUARDED_BY(eventLock_) = 0;
  int completionsReceived_ GUARDED_BY(eventLock_) = 0;
};

}  // namespace tallowick
