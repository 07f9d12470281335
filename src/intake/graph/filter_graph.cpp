/*
 * Collects filters, joins their pins, moves the filters through their states and counts renderer
 * completions until the expected number is in. Filters and connections come first, then Run, then
 * WaitForCompletion; once running, the graph takes no more of either, and only the destructor
 * stops it. The building thread owns running_ and the member list, while NotifyEvent, which
 * streaming threads may call, touches just the completion count under eventLock_.
 */
#include "intake/graph/filter_graph.h"

#include <algorithm>
#include <chrono>

#include "intake/graph/pin.h"

namespace tallowick {

namespace {

// A filter with only input pins, at least one of them connected.
bool IsRenderer(const BaseFilter& filter) {
  bool connectedInput = false;
  for (const std::shared_ptr<Pin>& pin : filter.pins()) {
    if (pin->direction() == PINDIR_OUTPUT) return false;
    if (pin->peer()) connectedInput = true;
  }
  // A renderer without a connected input gets no end of stream, so counting it would leave
  // WaitForCompletion waiting for good.
  return connectedInput;
}

}  // namespace

FilterGraph::~FilterGraph() {
  StopAll();
  // Filters are shared and may outlive the graph, so each is told to forget it, once all are
  // stopped.
  for (const Member& member : members_) member.filter->JoinFilterGraph(nullptr);
}

HRESULT FilterGraph::AddSourceFilter(const std::string& fileName, const std::string& filterName,
                                     std::shared_ptr<BaseFilter>* filter,
                                     const PictureCanvas& canvas) {
  if (filter == nullptr) return E_POINTER;
  std::shared_ptr<BaseFilter> source;
  // The failure of an earlier call must not show in sourceError().
  sourceError_ = 0;
  HRESULT status = makeSource_(fileName, canvas, &source, &sourceError_);
  if (Failed(status)) return status;
  status = AddFilter(source, filterName);
  if (Failed(status)) return status;
  *filter = std::move(source);
  return S_OK;
}

HRESULT FilterGraph::AddFilter(const std::shared_ptr<BaseFilter>& filter, const std::string& name) {
  if (!filter) return E_POINTER;
  if (running_) return VFW_E_WRONG_STATE;
  // A renderer held twice would be expected to complete twice, yet it signals once.
  if (Holds(filter.get())) return E_INVALIDARG;
  members_.push_back({filter, name});
  filter->JoinFilterGraph(this);
  return S_OK;
}

HRESULT FilterGraph::Connect(const std::shared_ptr<Pin>& output,
                             const std::shared_ptr<Pin>& input) {
  if (!output || !input) return E_POINTER;
  OutputPin* from = output->AsOutput();
  InputPin* to = input->AsInput();
  if (from == nullptr || to == nullptr) return E_INVALIDARG;
  if (running_) return VFW_E_WRONG_STATE;
  if (!Holds(output->owner()) || !Holds(input->owner())) return VFW_E_NOT_IN_GRAPH;
  if (output->peer() || input->peer()) return VFW_E_ALREADY_CONNECTED;
  for (const MediaType& type : from->offeredTypes()) {
    if (Succeeded(JoinPins(*from, *to, type))) return S_OK;
  }
  return VFW_E_CANNOT_CONNECT;
}

bool FilterGraph::Holds(const BaseFilter* filter) const {
  return std::any_of(members_.begin(), members_.end(),
                     [filter](const Member& member) { return member.filter.get() == filter; });
}

HRESULT FilterGraph::SetSyncSource(ReferenceClock* clock) {
  return clock == nullptr ? S_OK : E_NOTIMPL;
}

HRESULT FilterGraph::Run() {
  if (running_) return S_OK;
  int renderers = 0;
  for (const Member& member : members_) {
    if (IsRenderer(*member.filter)) ++renderers;
  }
  {
    // Set before any filter starts, since a renderer may complete during the passes below. Two
    // connected renderers make 2 expected; none makes 0, and WaitForCompletion returns at once.
    // The lock is dropped before those passes because a renderer's Run can call NotifyEvent, which
    // takes it, on this same thread.
    MutexLock hold(eventLock_);
    completionsExpected_ = renderers;
    completionsReceived_ = 0;
  }
  running_ = true;
  // Renderers first, so that the first samples wait for the graph to run.
  for (bool renderersPass : {true, false}) {
    for (const Member& member : members_) {
      if (IsRenderer(*member.filter) == renderersPass) member.filter->Pause();
    }
  }
  for (bool renderersPass : {true, false}) {
    for (const Member& member : members_) {
      if (IsRenderer(*member.filter) == renderersPass) member.filter->Run();
    }
  }
  return S_OK;
}

HRESULT FilterGraph::WaitForCompletion(uint32_t timeoutMilliseconds, int32_t* eventCode) {
  if (eventCode == nullptr) return E_POINTER;
  if (!running_) return VFW_E_WRONG_STATE;
  MutexLock hold(eventLock_);
  if (timeoutMilliseconds == INFINITE) {
    while (!AllCompleted()) completed_.Wait(eventLock_);
  } else {
    // One deadline for the whole wait: with two renderers, the first completion wakes this thread
    // but grants no fresh timeout.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (!AllCompleted()) {
      // A completion that arrives just as the time runs out still counts.
      if (!completed_.WaitUntil(eventLock_, deadline) && !AllCompleted()) return E_ABORT;
    }
  }
  *eventCode = EC_COMPLETE;
  return S_OK;
}

HRESULT FilterGraph::SetTimeFormat(const Guid& format) {
  if (running_) return VFW_E_WRONG_STATE;
  HRESULT status = E_NOTIMPL;
  for (const Member& member : members_) {
    FilterSeeking* seeking = member.filter->seeking();
    // One filter that takes the format is enough, whatever the others answer.
    if (seeking != nullptr && Succeeded(seeking->SetTimeFormat(format))) status = S_OK;
  }
  // Media time is taken even when no filter accepts it or none can seek.
  if (Failed(status) && format == TIME_FORMAT_MEDIA_TIME) status = S_OK;
  return status;
}

HRESULT FilterGraph::GetAvailable(int64_t* earliest, int64_t* latest) {
  if (earliest == nullptr || latest == nullptr) return E_POINTER;
  for (const Member& member : members_) {
    FilterSeeking* seeking = member.filter->seeking();
    if (seeking != nullptr && Succeeded(seeking->GetAvailable(earliest, latest))) return S_OK;
  }
  return E_NOTIMPL;
}

HRESULT FilterGraph::GetDeclaredLengths(int64_t* pictures, int64_t* sound) {
  if (pictures == nullptr || sound == nullptr) return E_POINTER;
  for (const Member& member : members_) {
    FilterSeeking* seeking = member.filter->seeking();
    // The first filter with seeking answers alone, even when it fails; GetAvailable goes on to the
    // next instead.
    if (seeking != nullptr) return seeking->GetDeclaredLengths(pictures, sound);
  }
  *pictures = 0;
  *sound = 0;
  return E_NOTIMPL;
}

// Checks the range and stores nothing. With 0 to 1000 available, a start of 0 and a stop of 1000
// or 1200 pass, while a start of 1 or a stop of 999 gives E_NOTIMPL.
HRESULT FilterGraph::SetPositions(int64_t* current, uint32_t currentFlags, int64_t* stop,
                                  uint32_t stopFlags) {
  int64_t earliest = 0;
  int64_t latest = 0;
  HRESULT status = GetAvailable(&earliest, &latest);
  if (Failed(status)) return status;
  // The two lowest bits alone choose the positioning: flags of 5 count as 1, absolute.
  uint32_t currentPositioning = currentFlags & AM_SEEKING_PositioningBitsMask;
  uint32_t stopPositioning = stopFlags & AM_SEEKING_PositioningBitsMask;
  if (currentPositioning == AM_SEEKING_AbsolutePositioning) {
    if (current == nullptr) return E_POINTER;
    if (*current > earliest) return E_NOTIMPL;
  } else if (currentPositioning != AM_SEEKING_NoPositioning) {
    return E_NOTIMPL;
  }
  if (stopPositioning == AM_SEEKING_AbsolutePositioning) {
    if (stop == nullptr) return E_POINTER;
    if (*stop < latest) return E_NOTIMPL;
  } else if (stopPositioning != AM_SEEKING_NoPositioning) {
    return E_NOTIMPL;
  }
  return S_OK;
}

void FilterGraph::StopAll() {
  // Renderers first: they refuse further samples, and the streaming
  // threads upstream end and are joined when their filters stop.
  for (bool renderersPass : {true, false}) {
    for (const Member& member : members_) {
      if (IsRenderer(*member.filter) == renderersPass) member.filter->Stop();
    }
  }
  running_ = false;
}

void FilterGraph::NotifyEvent(int32_t code) {
  if (code != EC_COMPLETE) return;
  MutexLock hold(eventLock_);
  ++completionsReceived_;
  // Wakes the waiter at each completion; AllCompleted tells it whether that was the last.
  completed_.NotifyAll();
}

}  // namespace tallowick
