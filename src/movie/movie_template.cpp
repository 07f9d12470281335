#include "movie/movie_template.h"

#include "movie/movie_header_layout.h"
#include "movie/template_builder.h"

namespace tallowick {
namespace {

namespace at = movie_header;

// Sizes and counts that depend on the run: zero here, set when the movie is
// finished.
constexpr uint32_t setWhenFinished = 0;
// Track header flags: enabled, in the movie, in the preview, in the poster.
constexpr uint32_t trackEnabledEverywhere = 0x0F;
// Data reference flag: the media data lies in this same file.
constexpr uint32_t mediaInThisFile = 0x01;
constexpr uint32_t videoTrackId = 1;
constexpr uint32_t soundTrackId = 2;
constexpr uint32_t Fixed16_16(uint32_t integer) { return integer << 16; }

// Sample values that finishing a movie always overwrites.
constexpr uint32_t sampleTimeScale = 10;
constexpr uint16_t sampleWidth = 320;
constexpr uint16_t sampleHeight = 240;
constexpr uint32_t sampleFramesPerChunk = 5;
constexpr uint32_t sampleSoundBytesPerChunk = 4000;
constexpr uint32_t soundTimeScale = 8000;

struct TrackHeaderFields {
  uint32_t trackId;
  size_t durationAt;
  uint16_t volume;  // 8.8
  size_t widthAt;   // the height follows the width
  uint32_t width;   // 16.16
  uint32_t height;  // 16.16
};

template <size_t n>
constexpr void AppendMovieHeaderAtom(TemplateBytes<n>& bytes) {
  bytes.AtomHead(108, "mvhd")
      .VersionFlags(0, 0)
      .U32(0)  // creation time
      .U32(0)  // modification time
      .At(at::movieTimeScale)
      .U32(sampleTimeScale)
      .At(at::movieDuration)
      .U32(0)           // duration
      .U32(0x00010000)  // preferred rate, 1.0
      .U16(0x00FF)      // preferred volume, 255/256
      .Zeros(10)        // reserved
      .IdentityMatrix()
      .U32(0)   // preview time
      .U32(0)   // preview duration
      .U32(0)   // poster time
      .U32(0)   // selection time
      .U32(0)   // selection duration
      .U32(0)   // current time
      .U32(3);  // next track ID
}

template <size_t n>
constexpr void AppendTrackHeaderAtom(TemplateBytes<n>& bytes, const TrackHeaderFields& fields) {
  bytes.AtomHead(92, "tkhd")
      .VersionFlags(0, trackEnabledEverywhere)
      .U32(0)  // creation time
      .U32(0)  // modification time
      .U32(fields.trackId)
      .U32(0)  // reserved
      .At(fields.durationAt)
      .U32(0)    // duration
      .Zeros(8)  // reserved
      .U16(0)    // layer
      .U16(0)    // alternate group
      .U16(fields.volume)
      .U16(0)  // reserved
      .IdentityMatrix()
      .At(fields.widthAt)
      .U32(fields.width)
      .U32(fields.height);
}

template <size_t n>
constexpr void AppendMediaHeaderAtom(TemplateBytes<n>& bytes, uint32_t timeScale,
                                     size_t timeScaleAt, size_t durationAt) {
  bytes.AtomHead(32, "mdhd")
      .VersionFlags(0, 0)
      .U32(0)  // creation time
      .U32(0)  // modification time
      .At(timeScaleAt)
      .U32(timeScale)
      .At(durationAt)
      .U32(0)   // duration
      .U16(0)   // language
      .U16(0);  // quality
}

template <size_t n>
constexpr void AppendHandlerAtom(TemplateBytes<n>& bytes, const char (&componentType)[5],
                                 const char (&componentSubtype)[5]) {
  bytes.AtomHead(34, "hdlr")
      .VersionFlags(0, 0)
      .Code(componentType)
      .Code(componentSubtype)
      .Code("vexo")  // component manufacturer
      .U32(0)        // component flags
      .U32(0)        // component flags mask
      .CountedString("", 2);
}

template <size_t n>
constexpr void AppendDataInformationAtom(TemplateBytes<n>& bytes) {
  bytes.AtomHead(36, "dinf")
      .AtomHead(28, "dref")
      .VersionFlags(0, 0)
      .U32(1)  // number of entries
      .AtomHead(12, "alis")
      .VersionFlags(0, mediaInThisFile);
}

template <size_t n>
constexpr void AppendTimeToSampleAtom(TemplateBytes<n>& bytes, size_t sampleCountAt) {
  bytes.AtomHead(24, "stts")
      .VersionFlags(0, 0)
      .U32(1)  // number of entries
      .At(sampleCountAt)
      .U32(0)   // sample count
      .U32(1);  // sample duration
}

template <size_t n>
constexpr void AppendSampleToChunkAtom(TemplateBytes<n>& bytes, uint32_t samplesPerChunk,
                                       size_t samplesPerChunkAt) {
  bytes.AtomHead(28, "stsc")
      .VersionFlags(0, 0)
      .U32(1)  // number of entries
      .U32(1)  // first chunk
      .At(samplesPerChunkAt)
      .U32(samplesPerChunk)
      .U32(1);  // sample description ID
}

constexpr auto BuildFileHead() {
  TemplateBytes<fileHeadPiece.length> head;
  head.AtomHead(setWhenFinished, "mdat").Zeros(504);  // slack before the first chunk
  return head;
}

constexpr auto BuildMovieHeaderPiece() {
  TemplateBytes<movieHeaderPiece.length> moov;
  moov.At(at::moovSize).AtomHead(setWhenFinished, "moov");
  AppendMovieHeaderAtom(moov);

  moov.At(at::videoTrakSize).AtomHead(setWhenFinished, "trak");
  AppendTrackHeaderAtom(moov, {videoTrackId, at::videoTrackDuration, 0, at::videoTrackWidth,
                               Fixed16_16(sampleWidth), Fixed16_16(sampleHeight)});
  static_assert(at::videoTrackHeight == at::videoTrackWidth + 4);
  moov.At(at::videoMdiaSize).AtomHead(setWhenFinished, "mdia");
  AppendMediaHeaderAtom(moov, sampleTimeScale, at::videoMediaTimeScale, at::videoMediaDuration);
  AppendHandlerAtom(moov, "mhlr", "vide");

  moov.At(at::videoMinfSize).AtomHead(setWhenFinished, "minf");
  moov.AtomHead(20, "vmhd")
      .VersionFlags(0, 0x01)
      .U16(64)       // graphics mode: dither copy
      .U16(0x8000)   // opcolor: red
      .U16(0x8000)   // green
      .U16(0x8000);  // blue
  AppendHandlerAtom(moov, "dhlr", "alis");
  AppendDataInformationAtom(moov);

  moov.At(at::videoStblSize).AtomHead(setWhenFinished, "stbl");
  moov.AtomHead(102, "stsd")
      .VersionFlags(0, 0)
      .U32(1)  // number of entries
      .AtomHead(86, "jpeg")
      .Zeros(6)      // reserved
      .U16(1)        // data reference index
      .U16(1)        // version
      .U16(1)        // revision level
      .Code("vexo")  // vendor
      .U32(0)        // temporal quality
      .U32(512)      // spatial quality
      .At(at::jpegDescriptionWidth)
      .U16(sampleWidth)
      .At(at::jpegDescriptionHeight)
      .U16(sampleHeight)
      .U32(Fixed16_16(72))  // horizontal resolution
      .U32(Fixed16_16(72))  // vertical resolution
      .U32(0)               // data size
      .U16(1)               // frame count
      .CountedString("Photo - JPEG", 32)
      .U16(24)       // depth
      .U16(0xFFFF);  // color table ID: none
  AppendTimeToSampleAtom(moov, at::videoTimeToSampleCount);
  AppendSampleToChunkAtom(moov, sampleFramesPerChunk, at::videoSamplesPerChunk);
  moov.At(at::videoSampleSizeAtomSize)
      .AtomHead(setWhenFinished, "stsz")
      .VersionFlags(0, 0)
      .U32(0);  // sample size: every sample has its own
  return moov;
}

constexpr auto BuildVideoChunkOffsetHead() {
  TemplateBytes<videoChunkOffsetHeadPiece.length> stco;
  stco.AtomHead(setWhenFinished, "stco").VersionFlags(0, 0);
  return stco;
}

constexpr auto BuildSoundTrackPiece() {
  TemplateBytes<soundTrackPiece.length> trak;
  trak.At(at::soundTrakSize).AtomHead(setWhenFinished, "trak");
  constexpr size_t soundTrackWidthAt = 92;
  AppendTrackHeaderAtom(trak,
                        {soundTrackId, at::soundTrackDuration, 0x0100, soundTrackWidthAt, 0, 0});
  trak.At(at::soundMdiaSize).AtomHead(setWhenFinished, "mdia");
  AppendMediaHeaderAtom(trak, soundTimeScale, at::soundMediaTimeScale, at::soundMediaDuration);
  AppendHandlerAtom(trak, "mhlr", "soun");

  trak.At(at::soundMinfSize).AtomHead(setWhenFinished, "minf");
  trak.AtomHead(16, "smhd")
      .VersionFlags(0, 0)
      .U16(0)   // balance
      .U16(0);  // reserved
  AppendHandlerAtom(trak, "dhlr", "alis");
  AppendDataInformationAtom(trak);

  trak.At(at::soundStblSize).AtomHead(setWhenFinished, "stbl");
  trak.AtomHead(52, "stsd")
      .VersionFlags(0, 0)
      .U32(1)  // number of entries
      .AtomHead(36, "raw ")
      .Zeros(6)      // reserved
      .U16(1)        // data reference index
      .U16(0)        // version
      .U16(0)        // revision level
      .Code("vexo")  // vendor
      .U16(1)        // number of channels
      .U16(8)        // sample size in bits
      .U16(0)        // compression ID
      .U16(0)        // packet size
      .At(at::rawDescriptionSampleRate)
      .U32(Fixed16_16(soundTimeScale));
  AppendTimeToSampleAtom(trak, at::soundTimeToSampleCount);
  AppendSampleToChunkAtom(trak, sampleSoundBytesPerChunk, at::soundSamplesPerChunk);
  trak.AtomHead(20, "stsz")
      .VersionFlags(0, 0)
      .U32(1)  // sample size: one byte of sound per sample
      .At(at::soundSampleSizeCount)
      .U32(0);  // number of entries
  trak.At(at::soundChunkOffsetAtomSize).AtomHead(setWhenFinished, "stco").VersionFlags(0, 0);
  return trak;
}

constexpr auto BuildMovieTemplate() {
  constexpr auto fileHead = BuildFileHead();
  constexpr auto movieHeader = BuildMovieHeaderPiece();
  constexpr auto videoChunkOffsetHead = BuildVideoChunkOffsetHead();
  constexpr auto soundTrack = BuildSoundTrackPiece();
  static_assert(fileHead.length() == fileHeadPiece.length);
  static_assert(movieHeader.length() == movieHeaderPiece.length);
  static_assert(videoChunkOffsetHead.length() == videoChunkOffsetHeadPiece.length);
  static_assert(soundTrack.length() == soundTrackPiece.length);

  TemplateBytes<movieTemplateLength> all;
  all.At(fileHeadPiece.offset).Append(fileHead);
  all.At(movieHeaderPiece.offset).Append(movieHeader);
  all.At(videoChunkOffsetHeadPiece.offset).Append(videoChunkOffsetHead);
  all.At(soundTrackPiece.offset).Append(soundTrack);
  all.At(movieTemplateLength);
  return all.bytes();
}

constexpr std::array<uint8_t, movieTemplateLength> builtTemplate = BuildMovieTemplate();

}  // namespace

const std::array<uint8_t, movieTemplateLength> MovieTemplate = builtTemplate;

}  // namespace tallowick
