// Hands out a filter's pins one after another.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "intake/graph/hresult.h"

namespace tallowick {

class Pin;

class PinEnumerator {
 public:
  explicit PinEnumerator(std::vector<std::shared_ptr<Pin>> pins) : pins_(std::move(pins)) {}

  // Up to `count` further pins into `pins`: S_OK when all `count` came,
  // S_FALSE when fewer did (`fetched`, when given, says how many).
  HRESULT Next(uint32_t count, std::shared_ptr<Pin>* pins, uint32_t* fetched);

 private:
  std::vector<std::shared_ptr<Pin>> pins_;
  size_t position_ = 0;
};

}  // namespace tallowick
