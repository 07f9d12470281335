// Pins: the connection points of filters. An output pin offers media types;
// an input pin accepts or refuses them and receives the samples.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "intake/platform/hresult.h"
#include "intake/platform/media_type.h"

namespace tallowick {

class BaseFilter;
class MediaSample;

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

struct PinInfo {
  std::shared_ptr<BaseFilter> filter;  // the owning filter; null once it is gone
  PIN_DIRECTION dir = PINDIR_INPUT;
  std::string name;
};

class Pin : public std::enable_shared_from_this<Pin> {
 public:
  Pin(BaseFilter* owner, PIN_DIRECTION direction, std::string name);
  virtual ~Pin() = default;
  Pin(const Pin&) = delete;
  Pin& operator=(const Pin&) = delete;

  HRESULT QueryDirection(PIN_DIRECTION* direction) const;
  // VFW_E_NOT_CONNECTED when the pin is not connected.
  HRESULT ConnectedTo(std::shared_ptr<Pin>* pin) const;
  HRESULT QueryPinInfo(PinInfo* info) const;

  // Within the layer.
  BaseFilter* owner() const { return owner_; }
  std::shared_ptr<Pin> peer() const { return peer_.lock(); }
  const MediaType& connectionType() const { return connectionType_; }
  void Orphan() { owner_ = nullptr; }

 private:
  friend HRESULT JoinPins(Pin& output, Pin& input, const MediaType& type);
  friend void SeparatePins(Pin& output, Pin& input);

  BaseFilter* owner_;
  PIN_DIRECTION direction_;
  std::string name_;
  std::weak_ptr<Pin> peer_;
  MediaType connectionType_;
};

class InputPin : public Pin {
 public:
  InputPin(BaseFilter* owner, std::string name) : Pin(owner, PINDIR_INPUT, std::move(name)) {}

  // Whether the pin takes samples of `type`; any failure code refuses it.
  virtual HRESULT CheckMediaType(const MediaType& type) = 0;
  // The agreed type, before the connection is made; a failure refuses it.
  virtual HRESULT SetMediaType(const MediaType& type);
  // One sample, on the upstream streaming thread.
  virtual HRESULT Receive(MediaSample& sample);
  // No more samples follow.
  virtual HRESULT EndOfStream();
};

class OutputPin : public Pin {
 public:
  OutputPin(BaseFilter* owner, std::string name, std::vector<MediaType> offeredTypes)
      : Pin(owner, PINDIR_OUTPUT, std::move(name)), offeredTypes_(std::move(offeredTypes)) {}

  // The types the pin can deliver, best first.
  const std::vector<MediaType>& offeredTypes() const { return offeredTypes_; }
  void Offer(std::vector<MediaType> types) { offeredTypes_ = std::move(types); }

 private:
  std::vector<MediaType> offeredTypes_;
};

// Connects `output` to `input` with `type` once the input pin has accepted
// it (CheckMediaType, then SetMediaType).
HRESULT JoinPins(Pin& output, Pin& input, const MediaType& type);
void SeparatePins(Pin& output, Pin& input);

}  // namespace tallowick
