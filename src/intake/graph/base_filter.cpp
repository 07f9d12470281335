/*
 * Keeps a filter's pins and its state; the base Stop, Pause and Run do no more than record the new
 * state, which subclasses build on.
 */
#include "intake/graph/base_filter.h"

#include "intake/graph/pin_enumerator.h"

namespace tallowick {

BaseFilter::~BaseFilter() {
  // Others may still hold these shared pins after the filter is gone.
  for (const std::shared_ptr<Pin>& pin : pins_) pin->Orphan();
}

HRESULT BaseFilter::EnumPins(std::unique_ptr<PinEnumerator>* enumerator) const {
  if (enumerator == nullptr) return E_POINTER;
  *enumerator = std::make_unique<PinEnumerator>(pins_);
  return S_OK;
}

HRESULT BaseFilter::Stop() {
  SetState(FilterState::Stopped);
  return S_OK;
}

HRESULT BaseFilter::Pause() {
  SetState(FilterState::Paused);
  return S_OK;
}

HRESULT BaseFilter::Run() {
  SetState(FilterState::Running);
  return S_OK;
}

void BaseFilter::JoinFilterGraph(GraphEvents*) {}

void BaseFilter::AddPin(std::shared_ptr<Pin> pin) { pins_.push_back(std::move(pin)); }

}  // namespace tallowick
