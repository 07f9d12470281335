/*
 * Reads the header fields of a finished QuickTime movie out of its bytes in memory, so that tests
 * can compare them with what was written. ReadMovieFacts has the file walked into a tree of atoms,
 * checks its outer shape, reads each track through ReadTrack and ends with the sample
 * descriptions. Every stage checks that its atoms are there and long enough before reading at
 * fixed offsets in them, since the big-endian readers check no bounds. The first failure sets
 * `error` and ends the reading.
 */
#include "movie_facts.h"

#include "support/quicktime_walker.h"

namespace tallowick::testing {

namespace {

// The caller must make sure that `offset` + 3 lies within `bytes`. Each byte is widened to
// unsigned 32 bits first, as a top byte of 0x80 or more shifted by 24 would not fit an int.
uint32_t BigEndian32(const std::vector<uint8_t>& bytes, uint64_t offset) {
  return (uint32_t{bytes[offset]} << 24) | (uint32_t{bytes[offset + 1]} << 16) |
         (uint32_t{bytes[offset + 2]} << 8) | uint32_t{bytes[offset + 3]};
}

uint16_t BigEndian16(const std::vector<uint8_t>& bytes, uint64_t offset) {
  return static_cast<uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

// Stops at `count` entries or at the last whole entry before `atomEnd`, so a count too large for
// its atom gives a short table instead of a read into the next atom. With 8 bytes left and a count
// of 5, two entries come back.
std::vector<uint32_t> LoadTable(const std::vector<uint8_t>& bytes, uint64_t offset, uint32_t count,
                                uint64_t atomEnd) {
  std::vector<uint32_t> entries;
  for (uint32_t i = 0; i < count && offset + 4 * (uint64_t{i} + 1) <= atomEnd; ++i) {
    entries.push_back(BigEndian32(bytes, offset + 4 * uint64_t{i}));
  }
  return entries;
}

// Fields counted from the first byte of their atom.
bool ReadTrack(const std::vector<uint8_t>& bytes, const QuickTimeAtom& trak, TrackFacts& track,
               std::string& error) {
  const QuickTimeAtom* tkhd = trak.Child("tkhd");
  const QuickTimeAtom* mdia = trak.Child("mdia");
  const QuickTimeAtom* mdhd = trak.Find("mdia/mdhd");
  const QuickTimeAtom* hdlr = trak.Find("mdia/hdlr");
  const QuickTimeAtom* minf = trak.Find("mdia/minf");
  const QuickTimeAtom* stbl = trak.Find("mdia/minf/stbl");
  // `mdia` needs no check of its own: finding mdia/mdhd proves that it exists.
  if (tkhd == nullptr || mdhd == nullptr || hdlr == nullptr || minf == nullptr || stbl == nullptr) {
    error = "a track lacks tkhd, mdhd, hdlr, minf or stbl";
    return false;
  }
  const QuickTimeAtom* stts = stbl->Child("stts");
  const QuickTimeAtom* stsc = stbl->Child("stsc");
  const QuickTimeAtom* stsz = stbl->Child("stsz");
  const QuickTimeAtom* stco = stbl->Child("stco");
  // The least sizes cover the fixed fields read below: the track height at 88 takes 4 bytes, hence
  // 92 for tkhd. The tables of stsz and stco may be empty here, as LoadTable bounds them itself.
  if (stts == nullptr || stsc == nullptr || stsz == nullptr || stco == nullptr || tkhd->size < 92 ||
      mdhd->size < 32 || hdlr->size < 20 || stts->size < 24 || stsc->size < 28 || stsz->size < 20 ||
      stco->size < 16) {
    error = "a track's sample tables are missing or short";
    return false;
  }
  track.trakOffset = trak.offset;
  track.trakSize = static_cast<uint32_t>(trak.size);
  track.mdiaSize = static_cast<uint32_t>(mdia->size);
  track.minfSize = static_cast<uint32_t>(minf->size);
  track.stblSize = static_cast<uint32_t>(stbl->size);
  track.handlerSubtype.assign(reinterpret_cast<const char*>(&bytes[hdlr->offset + 16]), 4);
  track.trackId = BigEndian32(bytes, tkhd->offset + 20);
  track.trackDuration = BigEndian32(bytes, tkhd->offset + 28);
  track.trackVolume = BigEndian16(bytes, tkhd->offset + 44);
  track.trackWidth = BigEndian32(bytes, tkhd->offset + 84);
  track.trackHeight = BigEndian32(bytes, tkhd->offset + 88);
  track.mediaTimeScale = BigEndian32(bytes, mdhd->offset + 20);
  track.mediaDuration = BigEndian32(bytes, mdhd->offset + 24);
  // Only the first entry of stts and of stsc is read; further entries go unnoticed.
  track.timeToSampleCount = BigEndian32(bytes, stts->offset + 16);
  track.timeToSampleDuration = BigEndian32(bytes, stts->offset + 20);
  track.samplesPerChunk = BigEndian32(bytes, stsc->offset + 20);
  track.sampleSizeAtomSize = static_cast<uint32_t>(stsz->size);
  track.constantSampleSize = BigEndian32(bytes, stsz->offset + 12);
  track.sampleSizeCount = BigEndian32(bytes, stsz->offset + 16);
  // A size other than 0 holds for all samples and no table follows, so `sampleSizes` stays empty
  // while `sampleSizeCount` still gives their number.
  if (track.constantSampleSize == 0) {
    track.sampleSizes =
        LoadTable(bytes, stsz->offset + 20, track.sampleSizeCount, stsz->offset + stsz->size);
  }
  track.chunkOffsetAtomOffset = stco->offset;
  track.chunkOffsetAtomSize = static_cast<uint32_t>(stco->size);
  track.chunkOffsets = LoadTable(bytes, stco->offset + 16, BigEndian32(bytes, stco->offset + 12),
                                 stco->offset + stco->size);
  return true;
}

}  // namespace

MovieFacts ReadMovieFacts(const std::vector<uint8_t>& bytes) {
  MovieFacts facts;
  QuickTimeWalk walk = WalkQuickTime(bytes);
  if (!walk.error.empty()) {
    facts.error = walk.error;
    return facts;
  }
  if (walk.atoms.size() != 2 || walk.atoms[0].type != "mdat" || walk.atoms[1].type != "moov") {
    facts.error = "the file is not exactly mdat followed by moov";
    return facts;
  }
  const QuickTimeAtom& moov = walk.atoms[1];
  facts.mdatSize = static_cast<uint32_t>(walk.atoms[0].size);
  facts.moovOffset = moov.offset;
  facts.moovSize = static_cast<uint32_t>(moov.size);
  const QuickTimeAtom* mvhd = moov.Child("mvhd");
  const QuickTimeAtom* videoTrak = moov.Child("trak", 0);
  const QuickTimeAtom* soundTrak = moov.Child("trak", 1);
  // Three children, of which one is mvhd and two are tracks, leave no place for any other atom.
  // The tracks are told apart by position alone, video first; `handlerSubtype` is left for the
  // caller to compare.
  if (mvhd == nullptr || mvhd->size < 108 || videoTrak == nullptr || soundTrak == nullptr ||
      moov.children.size() != 3) {
    facts.error = "moov is not mvhd and two tracks";
    return facts;
  }
  facts.movieTimeScale = BigEndian32(bytes, mvhd->offset + 20);
  facts.movieDuration = BigEndian32(bytes, mvhd->offset + 24);
  // When the video track fails, the sound track is not read, so the message in `error` is that of
  // the first failure.
  if (!ReadTrack(bytes, *videoTrak, facts.video, facts.error) ||
      !ReadTrack(bytes, *soundTrak, facts.sound, facts.error)) {
    return facts;
  }
  const QuickTimeAtom* jpeg = videoTrak->Find("mdia/minf/stbl/stsd/jpeg");
  // Atom types are four characters long, so the space after "raw" is part of the name.
  const QuickTimeAtom* raw = soundTrak->Find("mdia/minf/stbl/stsd/raw ");
  if (jpeg == nullptr || jpeg->size < 86 || raw == nullptr || raw->size < 36) {
    facts.error = "the sample descriptions are not jpeg and raw";
    return facts;
  }
  facts.jpegWidth = BigEndian16(bytes, jpeg->offset + 32);
  facts.jpegHeight = BigEndian16(bytes, jpeg->offset + 34);
  facts.soundSampleRate = BigEndian32(bytes, raw->offset + 32);
  return facts;
}

}  // namespace tallowick::testing
