// Identifiers of media types, subtypes and format types.
#pragma once

#include <cstdint>

namespace tallowick {

struct Guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];

  bool operator==(const Guid& other) const;
  bool operator!=(const Guid& other) const { return !(*this == other); }
};

// ... MEDIATYPE_Video, MEDIASUBTYPE_RGB24 and the rest (defined by the
// implementation)

}  // namespace tallowick
