// Compile-time helpers that lay out QuickTime atoms byte by byte: big-endian
// integers, four-character codes, runs of zeros and the few compound fields
// that several atoms share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tallowick {

// A block of `capacity` bytes filled front to back. Used in constant
// expressions only: writing past the end, or a field that does not land at
// the offset given to `At`, stops the compilation.
template <size_t capacity>
class TemplateBytes {
 public:
  constexpr TemplateBytes& U8(uint8_t value) {
    bytes_[length_++] = value;
    return *this;
  }
  constexpr TemplateBytes& U16(uint16_t value) {
    U8(static_cast<uint8_t>(value >> 8));
    return U8(static_cast<uint8_t>(value));
  }
  constexpr TemplateBytes& U32(uint32_t value) {
    U16(static_cast<uint16_t>(value >> 16));
    return U16(static_cast<uint16_t>(value));
  }
  // A four-character code: its four ASCII bytes in reading order.
  constexpr TemplateBytes& Code(const char (&code)[5]) {
    for (size_t i = 0; i < 4; ++i) U8(static_cast<uint8_t>(code[i]));
    return *this;
  }
  constexpr TemplateBytes& Zeros(size_t count) {
    for (size_t i = 0; i < count; ++i) U8(0);
    return *this;
  }
  // The 32-bit size (the whole atom, these eight bytes included) and the type.
  constexpr TemplateBytes& AtomHead(uint32_t size, const char (&type)[5]) {
    return U32(size).Code(type);
  }
  // One byte of version followed by 24 bits of flags.
  constexpr TemplateBytes& VersionFlags(uint8_t version, uint32_t flags) {
    return U32((uint32_t{version} << 24) | (flags & 0x00FFFFFFu));
  }
  // The 3 x 3 transformation matrix of a movie or track header, identity:
  // a, b, u, c, d, v, x, y, w with a and d 1.0 in 16.16 and w 1.0 in 2.30.
  constexpr TemplateBytes& IdentityMatrix() {
    return U32(0x00010000)
        .U32(0)
        .U32(0)
        .U32(0)
        .U32(0x00010000)
        .U32(0)
        .U32(0)
        .U32(0)
        .U32(0x40000000);
  }
  // A Pascal string: a length byte, the characters, zeros up to
  // `fieldLength` bytes in all.
  template <size_t textSize>
  constexpr TemplateBytes& CountedString(const char (&text)[textSize], size_t fieldLength) {
    constexpr size_t textLength = textSize - 1;
    static_assert(textLength < 256, "a counted string holds at most 255 characters");
    U8(static_cast<uint8_t>(textLength));
    for (size_t i = 0; i < textLength; ++i) U8(static_cast<uint8_t>(text[i]));
    return Zeros(fieldLength - 1 - textLength);
  }
  template <size_t otherCapacity>
  constexpr TemplateBytes& Append(const TemplateBytes<otherCapacity>& other) {
    for (size_t i = 0; i < other.length(); ++i) U8(other.bytes()[i]);
    return *this;
  }
  // Checks that the next field begins at `offset` from the start of the block.
  constexpr TemplateBytes& At(size_t offset) {
    if (offset != length_) throw "a template field is out of place";
    return *this;
  }

  constexpr size_t length() const { return length_; }
  constexpr const std::array<uint8_t, capacity>& bytes() const { return bytes_; }

 private:
  std::array<uint8_t, capacity> bytes_{};
  size_t length_ = 0;
};

}  // namespace tallowick
