// The faces of the filter graph manager: building the graph, its clock,
// running it, waiting for its end, and its time format and play range.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "intake/platform/guid.h"
#include "intake/platform/hresult.h"

namespace tallowick {

class BaseFilter;
class Pin;
// The graph runs without any clock; none exists in this layer.
class ReferenceClock;

class GraphBuilder {
 public:
  virtual ~GraphBuilder() = default;
  // Opens and probes the named file and adds a source filter for it.
  virtual HRESULT AddSourceFilter(const std::string& fileName, const std::string& filterName,
                                  std::shared_ptr<BaseFilter>* filter) = 0;
  // The graph holds `filter` from now on.
  virtual HRESULT AddFilter(const std::shared_ptr<BaseFilter>& filter, const std::string& name) = 0;
  // Joins an output pin to an input pin, inserting the splitter, decoder and
  // converter filters that are needed on the way.
  virtual HRESULT Connect(const std::shared_ptr<Pin>& output,
                          const std::shared_ptr<Pin>& input) = 0;
};

class MediaFilter {
 public:
  virtual ~MediaFilter() = default;
  // Only null is taken: the graph runs without a reference clock.
  virtual HRESULT SetSyncSource(ReferenceClock* clock) = 0;
};

class MediaControl {
 public:
  virtual ~MediaControl() = default;
  virtual HRESULT Run() = 0;
};

class MediaEvent {
 public:
  virtual ~MediaEvent() = default;
  // Returns once every renderer with a connected input has completed (S_OK,
  // EC_COMPLETE), at once when the graph is not running
  // (VFW_E_WRONG_STATE), or after `timeoutMilliseconds` (E_ABORT; INFINITE
  // waits without a limit).
  virtual HRESULT WaitForCompletion(uint32_t timeoutMilliseconds, int32_t* eventCode) = 0;
};

inline constexpr uint32_t AM_SEEKING_NoPositioning = 0;
inline constexpr uint32_t AM_SEEKING_AbsolutePositioning = 1;
inline constexpr uint32_t AM_SEEKING_PositioningBitsMask = 3;

class MediaSeeking {
 public:
  virtual ~MediaSeeking() = default;
  // TIME_FORMAT_MEDIA_TIME, or TIME_FORMAT_FRAME when a connected picture
  // stream has a known frame rate. Only while the graph is stopped.
  virtual HRESULT SetTimeFormat(const Guid& format) = 0;
  virtual HRESULT GetAvailable(int64_t* earliest, int64_t* latest) = 0;
  // The graph plays its streams whole: it takes the range from the
  // earliest to the latest available position (or beyond) and refuses a
  // narrower one with E_NOTIMPL.
  virtual HRESULT SetPositions(int64_t* current, uint32_t currentFlags, int64_t* stop,
                               uint32_t stopFlags) = 0;
};

}  // namespace tallowick
