// A filter: a node of the graph with pins, a class identifier and a state
// (stopped, paused, running) that the graph moves it through.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "intake/graph/guid.h"
#include "intake/graph/hresult.h"
#include "intake/graph/pin.h"

namespace tallowick {

class PinEnumerator;

enum class FilterState { Stopped, Paused, Running };

// What filters report to the graph that holds them.
class GraphEvents {
 public:
  virtual ~GraphEvents() = default;
  // EC_COMPLETE: a renderer has had the end of its stream.
  virtual void NotifyEvent(int32_t code) = 0;
};

// The play range of a filter that reads a file: its positions in a time
// format.
class FilterSeeking {
 public:
  virtual ~FilterSeeking() = default;
  virtual HRESULT SetTimeFormat(const Guid& format) = 0;
  virtual HRESULT GetAvailable(int64_t* earliest, int64_t* latest) const = 0;
  // Where the file declares that its connected picture and sound streams
  // end, in 100-ns units from its start, 0 for a stream whose end it does
  // not declare (or that is not connected).
  virtual HRESULT GetDeclaredLengths(int64_t* pictures, int64_t* sound) const = 0;
};

class BaseFilter : public std::enable_shared_from_this<BaseFilter>, public PinOwner {
 public:
  explicit BaseFilter(const Guid& classId) : classId_(classId) {}
  virtual ~BaseFilter();
  BaseFilter(const BaseFilter&) = delete;
  BaseFilter& operator=(const BaseFilter&) = delete;

  HRESULT EnumPins(std::unique_ptr<PinEnumerator>* enumerator) const;
  virtual HRESULT Stop();

  // The graph's side.
  virtual HRESULT Pause();
  virtual HRESULT Run();
  virtual void JoinFilterGraph(GraphEvents* graph);
  virtual FilterSeeking* seeking() { return nullptr; }

  const Guid& classId() const { return classId_; }
  FilterState state() const { return state_.load(); }
  const std::vector<std::shared_ptr<Pin>>& pins() const { return pins_; }

  // As its pins see it.
  std::shared_ptr<BaseFilter> SharedFilter() final { return weak_from_this().lock(); }
  BaseFilter* Filter() final { return this; }

 protected:
  void AddPin(std::shared_ptr<Pin> pin);
  void SetState(FilterState state) { state_.store(state); }

 private:
  Guid classId_;
  std::atomic<FilterState> state_{FilterState::Stopped};
  std::vector<std::shared_ptr<Pin>> pins_;
};

}  // namespace tallowick
