/*
 * Checks the bytes of a movie in stages and returns at the first disagreement. ReadMovieFacts
 * parses them, and an error it reports is passed straight on. The counts in the sound and picture
 * tables are then compared with one another and with the chunk parameters. The walk over the
 * chunks comes last, because it indexes those tables by counts that the earlier comparisons have
 * settled.
 */
#include "whole_movie.h"

#include "movie/movie_facts.h"

namespace tallowick::fuzzing {

namespace {

std::string Counted(const char* what, uint64_t found, uint64_t expected) {
  return std::string(what) + ": " + std::to_string(found) + " where " + std::to_string(expected) +
         " belong";
}

}  // namespace

std::string WholeMovieProblem(const std::vector<uint8_t>& bytes, const ChunkParameters& parameters,
                              bool jpegPictures) {
  const testing::MovieFacts facts = testing::ReadMovieFacts(bytes);
  if (!facts.error.empty()) return facts.error;
  const testing::TrackFacts& video = facts.video;
  const testing::TrackFacts& sound = facts.sound;
  const uint64_t frames = video.sampleSizeCount;
  const uint64_t chunks = video.chunkOffsets.size();
  if (video.sampleSizes.size() != frames) {
    return Counted("picture sizes", video.sampleSizes.size(), frames);
  }
  // Equal counts and durations mean one time unit per picture: 50 pictures need a media duration
  // of 50.
  if (video.timeToSampleCount != frames) {
    return Counted("picture durations", video.timeToSampleCount, frames);
  }
  if (video.mediaDuration != frames || facts.movieDuration != frames) {
    return Counted("movie duration", facts.movieDuration, frames);
  }
  if (video.samplesPerChunk != parameters.framesPerChunk) {
    return Counted("pictures per chunk", video.samplesPerChunk, parameters.framesPerChunk);
  }
  // Together with the check of the size table above, this keeps `frame` inside `sampleSizes`
  // during the walk: 3 chunks of 5 pictures need exactly 15 sizes.
  if (frames != chunks * parameters.framesPerChunk) {
    return Counted("pictures", frames, chunks * parameters.framesPerChunk);
  }
  if (sound.chunkOffsets.size() != chunks) {
    return Counted("sound chunks", sound.chunkOffsets.size(), chunks);
  }
  if (sound.samplesPerChunk != parameters.audioChunkBytes) {
    return Counted("sound samples per chunk", sound.samplesPerChunk, parameters.audioChunkBytes);
  }
  const uint64_t samples = chunks * parameters.audioChunkBytes;
  if (sound.sampleSizeCount != samples || sound.timeToSampleCount != samples ||
      sound.mediaDuration != samples) {
    return Counted("sound samples", sound.sampleSizeCount, samples);
  }
  const uint64_t mediaEnd = facts.moovOffset;
  uint64_t frame = 0;
  // The first chunk must start after the 8 bytes of the `mdat` atom's size and type, so an offset
  // of 0 is refused although it is a multiple of 512.
  uint64_t previousChunkEnd = 8;
  for (uint64_t chunk = 0; chunk < chunks; ++chunk) {
    const uint64_t soundAt = sound.chunkOffsets[chunk];
    const uint64_t picturesAt = video.chunkOffsets[chunk];
    // A chunk has room up to the next chunk's sound, and the last one up to `moov`.
    const uint64_t chunkEnd = chunk + 1 < chunks ? sound.chunkOffsets[chunk + 1] : mediaEnd;
    const std::string which = "chunk " + std::to_string(chunk);
    if (soundAt % 512 != 0 || soundAt < previousChunkEnd) {
      return which + ": its sound is at " + std::to_string(soundAt);
    }
    if (picturesAt != soundAt + parameters.audioChunkBytes) {
      return which + ": its pictures are at " + std::to_string(picturesAt);
    }
    uint64_t at = picturesAt;
    for (uint32_t i = 0; i < parameters.framesPerChunk; ++i, ++frame) {
      const uint64_t size = video.sampleSizes[frame];
      if (size % 16 != 0 || size == 0 || at + size > chunkEnd) {
        return "picture " + std::to_string(frame) + " of " + std::to_string(size) + " bytes at " +
               std::to_string(at) + " does not fit its chunk";
      }
      if (jpegPictures && (bytes[at] != 0xFF || bytes[at + 1] != 0xD8)) {
        return "picture " + std::to_string(frame) + " is no JPEG stream";
      }
      at += size;
    }
    if (chunkEnd > mediaEnd) return which + " goes beyond the media data";
    // Taken from the end of the last picture, not from `chunkEnd`, so a gap before the next sound
    // is allowed but an overlap is not.
    previousChunkEnd = at;
  }
  return {};
}

}  // namespace tallowick::fuzzing
