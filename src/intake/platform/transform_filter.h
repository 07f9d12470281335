// A filter with one input pin and one output pin that takes the types a
// rule accepts and offers, once connected, the type that its rule makes of
// the input's: the decoder and the two converters.
#pragma once

#include <functional>
#include <memory>

#include "intake/platform/base_filter.h"
#include "intake/platform/media_type.h"

namespace tallowick {

class OutputPin;

class TransformFilter final : public BaseFilter {
 public:
  using Accepts = std::function<bool(const MediaType& input)>;
  using Makes = std::function<MediaType(const MediaType& input)>;

  TransformFilter(const Guid& classId, Accepts accepts, Makes makes);

 private:
  class Input;

  Accepts accepts_;
  Makes makes_;
  std::shared_ptr<OutputPin> output_;
};

}  // namespace tallowick
