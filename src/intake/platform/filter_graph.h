// The filter graph manager: holds the filters, connects their pins through
// whatever filters the media types call for, runs them with no reference
// clock and reports when every renderer has completed.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "intake/platform/base_filter.h"
#include "intake/platform/graph_interfaces.h"

namespace tallowick {

class InputPin;
class OutputPin;

class FilterGraph final : public GraphBuilder,
                          public MediaFilter,
                          public MediaControl,
                          public MediaEvent,
                          public MediaSeeking,
                          private GraphEvents {
 public:
  FilterGraph() = default;
  // Stops every filter, which ends and joins every streaming thread.
  ~FilterGraph() override;

  HRESULT AddSourceFilter(const std::string& fileName, const std::string& filterName,
                          std::shared_ptr<BaseFilter>* filter) override;
  HRESULT AddFilter(const std::shared_ptr<BaseFilter>& filter, const std::string& name) override;
  HRESULT Connect(const std::shared_ptr<Pin>& output, const std::shared_ptr<Pin>& input) override;
  HRESULT SetSyncSource(ReferenceClock* clock) override;
  HRESULT Run() override;
  HRESULT WaitForCompletion(uint32_t timeoutMilliseconds, int32_t* eventCode) override;
  HRESULT SetTimeFormat(const Guid& format) override;
  HRESULT GetAvailable(int64_t* earliest, int64_t* latest) override;
  HRESULT SetPositions(int64_t* current, uint32_t currentFlags, int64_t* stop,
                       uint32_t stopFlags) override;

 private:
  struct Member {
    std::shared_ptr<BaseFilter> filter;
    std::string name;
  };

  HRESULT ConnectThrough(OutputPin& output, InputPin& input, int insertedSoFar);
  bool Holds(const BaseFilter* filter) const;
  void RemoveFilter(const std::shared_ptr<BaseFilter>& filter);
  void StopAll();
  void NotifyEvent(int32_t code) override;

  std::vector<Member> members_;
  bool running_ = false;
  std::mutex eventLock_;
  std::condition_variable completed_;
  int completionsExpected_ = 0;
  int completionsReceived_ = 0;
};

// Makes an empty filter graph manager.
HRESULT CreateFilterGraph(std::shared_ptr<FilterGraph>* graph);

}  // namespace tallowick
