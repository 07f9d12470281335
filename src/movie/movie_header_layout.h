// Where the variable fields of the movie header lie: offsets from the first
// byte of `moov` for the movie and the video track, from the first byte of the
// sound `trak` for the sound track. The template is built against these
// offsets, and finishing a movie patches the fields at them.
#pragma once

#include <cstdint>

namespace tallowick::movie_header {

// From the first byte of `moov`.
inline constexpr uint32_t moovSize = 0;
inline constexpr uint32_t movieTimeScale = 28;
inline constexpr uint32_t movieDuration = 32;
inline constexpr uint32_t videoTrakSize = 116;
inline constexpr uint32_t videoTrackDuration = 152;
inline constexpr uint32_t videoTrackWidth = 208;
inline constexpr uint32_t videoTrackHeight = 212;
inline constexpr uint32_t videoMdiaSize = 216;
inline constexpr uint32_t videoMediaTimeScale = 244;
inline constexpr uint32_t videoMediaDuration = 248;
inline constexpr uint32_t videoMinfSize = 290;
inline constexpr uint32_t videoStblSize = 388;
inline constexpr uint32_t jpegDescriptionWidth = 444;
inline constexpr uint32_t jpegDescriptionHeight = 446;
inline constexpr uint32_t videoTimeToSampleCount = 514;
inline constexpr uint32_t videoSamplesPerChunk = 542;
inline constexpr uint32_t videoSampleSizeAtomSize = 550;
// The video sample size count and table follow the header piece; the video
// chunk offset atom begins behind that table, at this offset plus 4 bytes per
// frame.
inline constexpr uint32_t videoChunkOffsetAtomSizeBase = 570;

// From the first byte of the sound `trak`.
inline constexpr uint32_t soundTrakSize = 0;
inline constexpr uint32_t soundTrackDuration = 36;
inline constexpr uint32_t soundMdiaSize = 100;
inline constexpr uint32_t soundMediaTimeScale = 128;
inline constexpr uint32_t soundMediaDuration = 132;
inline constexpr uint32_t soundMinfSize = 174;
inline constexpr uint32_t soundStblSize = 268;
inline constexpr uint32_t rawDescriptionSampleRate = 324;
inline constexpr uint32_t soundTimeToSampleCount = 344;
inline constexpr uint32_t soundSamplesPerChunk = 372;
inline constexpr uint32_t soundSampleSizeCount = 396;
inline constexpr uint32_t soundChunkOffsetAtomSize = 400;

}  // namespace tallowick::movie_header
