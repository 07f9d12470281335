// The base of a renderer filter with one input pin. During connection the
// pin asks CheckMediaType about each proposed type and gives the agreed one
// to SetMediaType. Samples arriving through Receive go to DoRenderSample one
// at a time in arrival order (while paused they wait until the graph runs;
// once stopped they are refused). EndOfStream, unless the renderer is
// stopped, signals EC_COMPLETE to the graph once the renderer runs.
#pragma once

#include <memory>

#include "common/threads/mutex.h"
#include "intake/graph/base_filter.h"
#include "intake/graph/media_sample.h"
#include "intake/graph/media_type.h"

namespace tallowick {

class BaseRenderer : public BaseFilter {
 public:
  explicit BaseRenderer(const Guid& classId);

  virtual HRESULT CheckMediaType(const MediaType& type) = 0;
  virtual HRESULT SetMediaType(const MediaType& type);
  virtual HRESULT DoRenderSample(MediaSample& sample) = 0;
  // The input pin's preferred sample size; E_NOTIMPL for none.
  virtual HRESULT GetAllocatorRequirements(uint32_t* bufferBytes);
  // The input pin's `GetAreaColumns`; E_NOTIMPL for none.
  virtual HRESULT GetAreaColumns(int32_t* columns);
  // The base behaviour; overrides do their own work first and then call it.
  virtual HRESULT EndOfStream();

  // Called by the input pin on the upstream streaming thread.
  HRESULT Receive(MediaSample& sample);
  // Whether a sample that arrived while paused waits for the graph to run.
  bool HasPendingSample();

  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run() override;
  void JoinFilterGraph(GraphEvents* graph) override;

 private:
  void SignalCompletion() REQUIRES(stateLock_);

  // Also orders the state changes.
  Mutex stateLock_;
  CondVar stateChanged_;
  bool endOfStream_ GUARDED_BY(stateLock_) = false;
  bool samplePending_ GUARDED_BY(stateLock_) = false;
  bool completionSignalled_ GUARDED_BY(stateLock_) = false;
  GraphEvents* graph_ GUARDED_BY(stateLock_) = nullptr;
  // Held around DoRenderSample.
  Mutex renderLock_;
};

}  // namespace tallowick
