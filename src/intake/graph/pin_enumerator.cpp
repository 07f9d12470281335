/*
 * Copies pins out in order from a position kept between calls, so each call goes on where the last
 * one stopped.
 */
#include "intake/graph/pin_enumerator.h"

namespace tallowick {

HRESULT PinEnumerator::Next(uint32_t count, std::shared_ptr<Pin>* pins, uint32_t* fetched) {
  if (pins == nullptr && count > 0) return E_POINTER;
  uint32_t handed = 0;
  while (handed < count && position_ < pins_.size()) pins[handed++] = pins_[position_++];
  if (fetched != nullptr) *fetched = handed;
  return handed == count ? S_OK : S_FALSE;
}

}  // namespace tallowick
