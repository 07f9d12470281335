// The 1502 bytes from which every movie's header atoms come: the head of
// `mdat`, then `moov` with a video and a sound track. The three tables whose
// length depends on the run are not in it; the template is cut into four
// pieces where they go.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tallowick {

struct TemplatePiece {
  size_t offset;  // in the template
  size_t length;
};

inline constexpr size_t movieTemplateLength = 1502;

// The `mdat` head and the slack before the first chunk: file offsets 0 to 511.
inline constexpr TemplatePiece fileHeadPiece{0, 512};
// `moov` from its first byte up to the sample size field of the video `stsz`.
inline constexpr TemplatePiece movieHeaderPiece{512, 566};
// The size, type, version and flags of the video `stco`.
inline constexpr TemplatePiece videoChunkOffsetHeadPiece{1078, 12};
// The sound `trak` up to the version and flags of its `stco`.
inline constexpr TemplatePiece soundTrackPiece{1090, 412};

extern const std::array<uint8_t, movieTemplateLength> MovieTemplate;

inline const uint8_t* PieceBytes(const TemplatePiece& piece) {
  return MovieTemplate.data() + piece.offset;
}

}  // namespace tallowick
