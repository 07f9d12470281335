// Identifiers of media types, subtypes, format types, time formats and
// filter classes.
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

// All zero: no type, no format.
inline constexpr Guid GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Major types.
inline constexpr Guid MEDIATYPE_Video = {
    0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr Guid MEDIATYPE_Audio = {
    0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// Subtypes.
inline constexpr Guid MEDIASUBTYPE_RGB24 = {
    0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr Guid MEDIASUBTYPE_RGB32 = {
    0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr Guid MEDIASUBTYPE_PCM = {
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr Guid MEDIASUBTYPE_IEEE_FLOAT = {
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// Format types: which record the format block holds.
inline constexpr Guid FORMAT_VideoInfo = {
    0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr Guid FORMAT_VideoInfo2 = {
    0xF72A76A0, 0xEB0A, 0x11D0, {0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
inline constexpr Guid FORMAT_WaveFormatEx = {
    0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};

// Time formats of the graph's positions.
inline constexpr Guid TIME_FORMAT_NONE = GUID_NULL;
inline constexpr Guid TIME_FORMAT_FRAME = {
    0x7B785570, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};
inline constexpr Guid TIME_FORMAT_MEDIA_TIME = {
    0x7B785574, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};

// The subtype of a four-character code (a compression or wave format tag):
// {code-0000-0010-8000-00AA00389B71}.
constexpr Guid FourccSubtype(uint32_t code) {
  return {code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

// The YCbCr subtypes of pictures in a decoder's own planes: 8 bits, by the
// four-character codes FFmpeg's raw video tags give them: planar 4:2:0
// ("I420"), 4:2:2 ("Y42B") and 4:4:4 ("444P"), and 4:2:0 with Cb and Cr
// interleaved in one plane ("NV12").
inline constexpr Guid MEDIASUBTYPE_I420 = FourccSubtype(0x30323449);
inline constexpr Guid MEDIASUBTYPE_Y42B = FourccSubtype(0x42323459);
inline constexpr Guid MEDIASUBTYPE_444P = FourccSubtype(0x50343434);
inline constexpr Guid MEDIASUBTYPE_NV12 = FourccSubtype(0x3231564E);
// The same of 10 and 12 bits, each sample a little-endian 16-bit word: planar
// 4:2:0, 4:2:2 and 4:4:4 (FFmpeg's "Y3" followed by the bytes 11, 10 or 0 and
// the bits), and 4:2:0 with Cb and Cr interleaved, the 10 bits at the top of
// each word (the format's own code, "P010").
inline constexpr Guid MEDIASUBTYPE_YUV420P10 = FourccSubtype(0x0A0B3359);
inline constexpr Guid MEDIASUBTYPE_YUV422P10 = FourccSubtype(0x0A0A3359);
inline constexpr Guid MEDIASUBTYPE_YUV444P10 = FourccSubtype(0x0A003359);
inline constexpr Guid MEDIASUBTYPE_YUV420P12 = FourccSubtype(0x0C0B3359);
inline constexpr Guid MEDIASUBTYPE_YUV422P12 = FourccSubtype(0x0C0A3359);
inline constexpr Guid MEDIASUBTYPE_YUV444P12 = FourccSubtype(0x0C003359);
inline constexpr Guid MEDIASUBTYPE_P010 = FourccSubtype(0x30313050);

}  // namespace tallowick
