// Input files for the tests, made at test time with the ffmpeg tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tallowick::testing {

// Runs `ffmpeg -nostdin -v error -y <arguments> <path>`; true when the file
// was made. A file made from lavfi sources alone is made once for a run of
// the tests (support/made_media.h).
bool MakeMedia(const std::vector<std::string>& arguments, const std::string& path);

// ffmpeg input arguments for a moving test picture of `size` ("64x48") at
// `rate` pictures a second for `seconds`.
std::vector<std::string> PictureSource(const std::string& size, const std::string& rate,
                                       double seconds);
// ffmpeg input arguments for a tone of `seconds`.
std::vector<std::string> SoundSource(double seconds);

// Makes an H.264 clip of `size` (64 x 48 unless told) at `rate` pictures a
// second (25 unless told) with AAC sound, `seconds` long, at `path`; true
// when it was made.
bool MakeSmallClip(const std::string& path, double seconds, const std::string& size = "64x48",
                   const std::string& rate = "25");
// The bytes of such a clip, made at `path`; empty when it could not be made.
std::vector<uint8_t> SmallClipBytes(const std::string& path, double seconds);

// Writes `milliseconds` into the length field of the Matroska file at
// `path` (the 8-byte float that FFmpeg's muxer writes, in its default units
// of 1 ms), over the one the muxer took from the time stamps; true when it
// was written.
bool DeclareMatroskaLength(const std::string& path, double milliseconds);

// Writes the send duration of the ASF file at `path` over its play
// duration, as some writers of such files do: the play duration, which
// should count the preroll, then leaves it out, and FFmpeg takes the file
// for that much shorter than it is. True when it was written.
bool LeaveOutAsfPreroll(const std::string& path);

// `first` followed by every list of `rest`.
std::vector<std::string> Joined(std::vector<std::string> first,
                                const std::vector<std::vector<std::string>>& rest);

}  // namespace tallowick::testing
