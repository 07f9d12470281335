/*
 * Answers queries about a pin and makes or undoes the connection of two. JoinPins asks the input
 * pin first and changes the two ends only after it has accepted. Each end then refers weakly to
 * the other and keeps its own copy of the agreed type, so a connection keeps neither pin alive.
 */
#include "intake/graph/pin.h"

namespace tallowick {

Pin::Pin(PinOwner* owner, PIN_DIRECTION direction, std::string name)
    : owner_(owner), direction_(direction), name_(std::move(name)) {}

HRESULT Pin::QueryDirection(PIN_DIRECTION* direction) const {
  if (direction == nullptr) return E_POINTER;
  *direction = direction_;
  return S_OK;
}

HRESULT Pin::ConnectedTo(std::shared_ptr<Pin>* pin) const {
  if (pin == nullptr) return E_POINTER;
  *pin = peer_.lock();
  // A peer that has been destroyed counts as not connected.
  return *pin ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT Pin::QueryPinInfo(PinInfo* info) const {
  if (info == nullptr) return E_POINTER;
  // The owner is null after Orphan, so the filter is then reported as null too.
  info->filter = owner_ != nullptr ? owner_->SharedFilter() : nullptr;
  info->dir = direction_;
  info->name = name_;
  return S_OK;
}

HRESULT InputPin::SetMediaType(const MediaType&) { return S_OK; }

HRESULT InputPin::GetAllocatorRequirements(uint32_t*) { return E_NOTIMPL; }

HRESULT InputPin::GetAreaColumns(int32_t*) { return E_NOTIMPL; }

HRESULT InputPin::Receive(MediaSample&) { return E_NOTIMPL; }

HRESULT InputPin::EndOfStream() { return S_OK; }

HRESULT JoinPins(OutputPin& output, InputPin& input, const MediaType& type) {
  if (!output.peer_.expired() || !input.peer_.expired()) return VFW_E_ALREADY_CONNECTED;
  HRESULT status = input.CheckMediaType(type);
  if (Failed(status)) return status;
  status = input.SetMediaType(type);
  if (Failed(status)) return status;
  // Both pins must already be owned by shared pointers, or shared_from_this throws.
  output.peer_ = input.shared_from_this();
  input.peer_ = output.shared_from_this();
  output.connectionType_ = type;
  input.connectionType_ = type;
  return S_OK;
}

void SeparatePins(OutputPin& output, InputPin& input) {
  output.peer_.reset();
  input.peer_.reset();
  output.connectionType_ = MediaType();
  input.connectionType_ = MediaType();
}

}  // namespace tallowick
