// Pins: the connection points of filters. An output pin offers media types;
// an input pin accepts or refuses them and receives the samples.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "intake/graph/hresult.h"
#include "intake/graph/media_type.h"

namespace tallowick {

class BaseFilter;
class InputPin;
class MediaSample;
class OutputPin;

// The filter that owns a pin, as its pins see it.
class PinOwner {
 public:
  // The filter as a shared object; null while no one shares it.
  virtual std::shared_ptr<BaseFilter> SharedFilter() = 0;
  // The filter itself, by which the graph knows whether it holds the pin.
  virtual BaseFilter* Filter() = 0;

 protected:
  ~PinOwner() = default;
};

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

struct PinInfo {
  std::shared_ptr<BaseFilter> filter;  // the owning filter; null once it is gone
  PIN_DIRECTION dir = PINDIR_INPUT;
  std::string name;
};

class Pin : public std::enable_shared_from_this<Pin> {
 public:
  virtual ~Pin() = default;
  Pin(const Pin&) = delete;
  Pin& operator=(const Pin&) = delete;

  // E_POINTER for a null `direction`.
  HRESULT QueryDirection(PIN_DIRECTION* direction) const;
  // VFW_E_NOT_CONNECTED when the pin is not connected.
  HRESULT ConnectedTo(std::shared_ptr<Pin>* pin) const;
  HRESULT QueryPinInfo(PinInfo* info) const;

  // Within the layer. The pin as what it is: exactly one of the two is not
  // null, the one of its direction.
  virtual InputPin* AsInput() { return nullptr; }
  virtual OutputPin* AsOutput() { return nullptr; }
  PIN_DIRECTION direction() const { return direction_; }
  BaseFilter* owner() const { return owner_ != nullptr ? owner_->Filter() : nullptr; }
  std::shared_ptr<Pin> peer() const { return peer_.lock(); }
  const MediaType& connectionType() const { return connectionType_; }
  // The owning filter is going.
  void Orphan() { owner_ = nullptr; }

 protected:
  Pin(PinOwner* owner, PIN_DIRECTION direction, std::string name);

 private:
  friend HRESULT JoinPins(OutputPin& output, InputPin& input, const MediaType& type);
  friend void SeparatePins(OutputPin& output, InputPin& input);

  PinOwner* owner_;
  const PIN_DIRECTION direction_;
  const std::string name_;
  std::weak_ptr<Pin> peer_;
  MediaType connectionType_;
};

class InputPin : public Pin {
 public:
  InputPin(PinOwner* owner, std::string name) : Pin(owner, PINDIR_INPUT, std::move(name)) {}

  InputPin* AsInput() final { return this; }
  // Whether the pin takes samples of `type`; any failure code refuses it.
  virtual HRESULT CheckMediaType(const MediaType& type) = 0;
  // The agreed type, before the connection is made; a failure refuses it.
  virtual HRESULT SetMediaType(const MediaType& type);
  // The size of the samples the pin would have: S_OK with `*bufferBytes`
  // set, or E_NOTIMPL when it has no preference.
  virtual HRESULT GetAllocatorRequirements(uint32_t* bufferBytes);
  // Of a picture pin: how many columns the drawing of the agreed pictures
  // averages each stored row into (see PictureSink::AreaColumnsOf), so that
  // rows may be narrowed to a whole multiple of that before they are
  // delivered; S_OK with `*columns` set (0: every sample of a row counts
  // on its own), or E_NOTIMPL.
  virtual HRESULT GetAreaColumns(int32_t* columns);
  // One sample, on the upstream streaming thread.
  virtual HRESULT Receive(MediaSample& sample);
  // No more samples follow.
  virtual HRESULT EndOfStream();
};

class OutputPin : public Pin {
 public:
  OutputPin(PinOwner* owner, std::string name, std::vector<MediaType> offeredTypes)
      : Pin(owner, PINDIR_OUTPUT, std::move(name)), offeredTypes_(std::move(offeredTypes)) {}

  OutputPin* AsOutput() final { return this; }
  // The types the pin can deliver, best first.
  const std::vector<MediaType>& offeredTypes() const { return offeredTypes_; }

 private:
  const std::vector<MediaType> offeredTypes_;
};

// Connects `output` to `input` with `type` once the input pin has accepted
// it (CheckMediaType, then SetMediaType): VFW_E_ALREADY_CONNECTED when either
// is connected, the input pin's failure code when it refuses; nothing changes
// on failure.
HRESULT JoinPins(OutputPin& output, InputPin& input, const MediaType& type);
// Undoes a connection of the two.
void SeparatePins(OutputPin& output, InputPin& input);

}  // namespace tallowick
