/*
 * Passes samples and the end of the stream from an input pin to the renderer, holding back a
 * sample that arrives while paused. The streaming thread and the thread that changes the state
 * meet at stateLock_, and stateChanged_ wakes a waiting Receive after Run or Stop. Completion is
 * signalled by whichever comes last, the end of the stream or Run.
 */
#include "intake/graph/base_renderer.h"

#include "intake/graph/pin.h"

namespace tallowick {

namespace {

class RendererInputPin final : public InputPin {
 public:
  explicit RendererInputPin(BaseRenderer* renderer)
      : InputPin(renderer, "In"), renderer_(renderer) {}

  HRESULT CheckMediaType(const MediaType& type) override { return renderer_->CheckMediaType(type); }
  HRESULT SetMediaType(const MediaType& type) override { return renderer_->SetMediaType(type); }
  HRESULT GetAllocatorRequirements(uint32_t* bufferBytes) override {
    return renderer_->GetAllocatorRequirements(bufferBytes);
  }
  HRESULT GetAreaColumns(int32_t* columns) override { return renderer_->GetAreaColumns(columns); }
  HRESULT Receive(MediaSample& sample) override { return renderer_->Receive(sample); }
  HRESULT EndOfStream() override { return renderer_->EndOfStream(); }

 private:
  BaseRenderer* renderer_;
};

}  // namespace

BaseRenderer::BaseRenderer(const Guid& classId) : BaseFilter(classId) {
  AddPin(std::make_shared<RendererInputPin>(this));
}

HRESULT BaseRenderer::SetMediaType(const MediaType&) { return S_OK; }

HRESULT BaseRenderer::GetAllocatorRequirements(uint32_t*) { return E_NOTIMPL; }

HRESULT BaseRenderer::GetAreaColumns(int32_t*) { return E_NOTIMPL; }

HRESULT BaseRenderer::EndOfStream() {
  MutexLock hold(stateLock_);
  if (state() == FilterState::Stopped) return S_OK;
  endOfStream_ = true;
  if (state() == FilterState::Running) SignalCompletion();
  return S_OK;
}

HRESULT BaseRenderer::Receive(MediaSample& sample) {
  {
    MutexLock hold(stateLock_);
    samplePending_ = state() == FilterState::Paused;
    while (state() == FilterState::Paused) stateChanged_.Wait(stateLock_);
    samplePending_ = false;
    // The wait ends on Stop as well as on Run, and the end of the stream may have come meanwhile,
    // so both are checked after it.
    if (state() == FilterState::Stopped || endOfStream_) return VFW_E_WRONG_STATE;
  }
  // stateLock_ is free by now, so Stop and Pause need not wait for a sample that is being
  // rendered.
  MutexLock rendering(renderLock_);
  return DoRenderSample(sample);
}

bool BaseRenderer::HasPendingSample() {
  MutexLock hold(stateLock_);
  return samplePending_;
}

HRESULT BaseRenderer::Stop() {
  MutexLock hold(stateLock_);
  SetState(FilterState::Stopped);
  endOfStream_ = false;
  completionSignalled_ = false;
  stateChanged_.NotifyAll();
  return S_OK;
}

HRESULT BaseRenderer::Pause() {
  MutexLock hold(stateLock_);
  // Only a pause from stopped starts a new stream; one from running keeps an end already seen.
  if (state() == FilterState::Stopped) {
    endOfStream_ = false;
    completionSignalled_ = false;
  }
  SetState(FilterState::Paused);
  return S_OK;
}

HRESULT BaseRenderer::Run() {
  MutexLock hold(stateLock_);
  SetState(FilterState::Running);
  if (endOfStream_) SignalCompletion();
  stateChanged_.NotifyAll();
  return S_OK;
}

void BaseRenderer::JoinFilterGraph(GraphEvents* graph) {
  MutexLock hold(stateLock_);
  graph_ = graph;
}

void BaseRenderer::SignalCompletion() {
  // Without this, Pause and Run after the end would make the graph count one renderer twice.
  if (completionSignalled_) return;
  completionSignalled_ = true;
  if (graph_ != nullptr) graph_->NotifyEvent(EC_COMPLETE);
}

}  // namespace tallowick
