// The two capture renderers on their own: which media types they take, how
// a picture's start time is found, and what they hand on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/mastering_display_metadata.h>
}

#include "intake/audio_capture_renderer.h"
#include "intake/capture_renderer.h"
#include "intake/graph/media_type.h"
#include "intake/source/picture_format.h"
#include "recording_sinks.h"

namespace tallowick {
namespace {

using testing::RecordingPictureSink;
using testing::RecordingSoundSink;

// The type comes by value, so the caller's stays as it was. The format block keeps its bytes,
// which leaves the format type as the one thing that differs from an accepted type.
MediaType WithFormatType(MediaType type, const Guid& formatType) {
  type.formattype = formatType;
  return type;
}

// Changes the major type alone, so a refusal can be put down to it.
MediaType WithMajorType(MediaType type, const Guid& majorType) {
  type.majortype = majorType;
  return type;
}

// A picture type with a default header and no picture format block after it. That is enough for
// RGB subtypes, while the cases below expect I420 without a block to be refused.
MediaType Video(const Guid& subtype) { return VideoInfoType(subtype, VideoInfoHeader{}); }

// The storages of the YCbCr subtypes, as FFmpeg's raw tags name them.
constexpr YCbCrStorage k420{ChromaLayout::yuv420, 8, false};
constexpr YCbCrStorage k422{ChromaLayout::yuv422, 8, false};
constexpr YCbCrStorage k444{ChromaLayout::yuv444, 8, false};
constexpr YCbCrStorage kNv12{ChromaLayout::nv12, 8, false};
// Shares its layout with NV12. The sample bits and the high-bits flag tell the two apart, and the
// cases below swap them to check that both count.
constexpr YCbCrStorage kP010{ChromaLayout::nv12, 10, true};

// The defaults describe plain BT.601 video in limited range, so a case spells out just what it
// varies. `turn` stands between the range and the primaries in the parameters, although it isn't
// part of `colours`. The content peak has no parameter: tests that need one set it on the result.
YCbCrFormat Format(YCbCrStorage storage, ColourMatrix matrix = ColourMatrix::bt601,
                   ColourRange range = ColourRange::limited, int32_t turn = 0,
                   ColourPrimaries primaries = ColourPrimaries::bt709,
                   TransferFunction transfer = TransferFunction::sdr) {
  YCbCrFormat format;
  format.storage = storage;
  format.colours = {matrix, range, primaries, transfer};
  format.clockwiseTurn = turn;
  return format;
}

// Where the planes' `highBits` lies in a picture type's format block.
constexpr size_t kHighBitsByte = sizeof(VideoInfoHeader) + offsetof(PictureFormatBlock, planes) +
                                 offsetof(YCbCrFormat, storage) + offsetof(YCbCrStorage, highBits);

// Pictures of a YCbCr subtype, their format in the format block after
// `header`, their pixels of `shape`.
MediaType Planes(const Guid& subtype, const YCbCrFormat& format,
                 const VideoInfoHeader& header = VideoInfoHeader{}, PixelAspect shape = {}) {
  // The block's `size` keeps its default here. The case of a block that says it is cut short
  // builds its own block for that reason.
  PictureFormatBlock block;
  block.shape = shape;
  block.planes = format;
  return PictureMediaType(subtype, header, block);
}

// Block align and byte rate follow from the other values: one channel of 16 bits at 8000 Hz gives
// 2 bytes a block and 16000 bytes a second. Fields not set here stay zero.
WaveFormatEx Wave(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  WaveFormatEx wave{};
  wave.wFormatTag = tag;
  wave.nChannels = channels;
  wave.nSamplesPerSec = rate;
  wave.wBitsPerSample = bits;
  wave.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
  wave.nAvgBytesPerSec = rate * wave.nBlockAlign;
  return wave;
}

// The subtype is separate from the wave's own format tag, so a test can make the two disagree.
MediaType Sound(const WaveFormatEx& wave, const Guid& subtype = MEDIASUBTYPE_PCM) {
  return WaveFormatType(subtype, wave);
}

// One media type and the exact result CheckMediaType must give for it. `what` is printed when the
// two differ.
struct TypeCase {
  const char* what;
  MediaType type;
  HRESULT expected;
};

// The results tell two kinds of refusal apart. A wrong format type gives E_INVALIDARG, even for
// the wave format, whose major type and subtype are wrong as well. With the right format type, a
// wrong major type, subtype or block gives E_FAIL.
TEST(CaptureRendererTypes, TakesVideoInfoPicturesOfTheRequestedSubtypeAndOfTheDecodersPlanes) {
  RecordingPictureSink sink;
  CaptureRenderer renderer(sink);
  PictureFormatBlock cut;
  cut.planes = Format(k420);
  // The bytes of this block are all there, but its own size field claims just 12 of them.
  cut.size = 12;
  MediaType endsEarly = Planes(MEDIASUBTYPE_I420, Format(k420));
  // The opposite of `cut`: the size field is left alone and the last byte is missing.
  endsEarly.format.resize(endsEarly.format.size() - 1);
  // A flag of the block that holds a byte no flag has.
  MediaType notAFlag = Planes(MEDIASUBTYPE_P010, Format(kP010));
  notAFlag.format[kHighBitsByte] = 2;
  // The subtype and the block must describe the same storage. Most refused plane types therefore
  // start from an accepted one and change a single value, such as the layout, the bits, the matrix
  // or the turn. The first case also shows that RGB24 is what a new renderer asks for, since
  // nothing has set `requestedSubtype` yet.
  const TypeCase cases[] = {
      {"RGB24 pictures", Video(MEDIASUBTYPE_RGB24), S_OK},
      {"format block not looked at",
       [] {
         MediaType type = Video(MEDIASUBTYPE_RGB24);
         type.format.clear();
         return type;
       }(),
       S_OK},
      {"VideoInfo2 with a matching subtype",
       WithFormatType(Video(MEDIASUBTYPE_RGB24), FORMAT_VideoInfo2), E_INVALIDARG},
      {"a wave format", Sound(Wave(1, 1, 8000, 8)), E_INVALIDARG},
      {"audio major type under VideoInfo",
       WithMajorType(Video(MEDIASUBTYPE_RGB24), MEDIATYPE_Audio), E_FAIL},
      {"YUY2 pictures", Video(FourccSubtype(0x32595559)), E_FAIL},
      {"RGB32 pictures", Video(MEDIASUBTYPE_RGB32), E_FAIL},
      {"I420 planes", Planes(MEDIASUBTYPE_I420, Format(k420)), S_OK},
      {"Y42B planes in BT.709", Planes(MEDIASUBTYPE_Y42B, Format(k422, ColourMatrix::bt709)), S_OK},
      {"444P planes in full range, turned",
       Planes(MEDIASUBTYPE_444P, Format(k444, ColourMatrix::bt601, ColourRange::full, 270)), S_OK},
      {"NV12 planes", Planes(MEDIASUBTYPE_NV12, Format(kNv12)), S_OK},
      {"10-bit 4:2:0 planes, HLG in BT.2020",
       Planes(MEDIASUBTYPE_YUV420P10,
              Format({ChromaLayout::yuv420, 10, false}, ColourMatrix::bt2020, ColourRange::limited,
                     0, ColourPrimaries::bt2020, TransferFunction::hlg)),
       S_OK},
      {"10-bit 4:2:2 planes, PQ",
       Planes(MEDIASUBTYPE_YUV422P10,
              Format({ChromaLayout::yuv422, 10, false}, ColourMatrix::bt2020, ColourRange::limited,
                     90, ColourPrimaries::bt2020, TransferFunction::pq)),
       S_OK},
      {"10-bit 4:4:4 planes",
       Planes(MEDIASUBTYPE_YUV444P10, Format({ChromaLayout::yuv444, 10, false})), S_OK},
      {"12-bit 4:2:0 planes in full range",
       Planes(MEDIASUBTYPE_YUV420P12,
              Format({ChromaLayout::yuv420, 12, false}, ColourMatrix::bt709, ColourRange::full)),
       S_OK},
      {"12-bit 4:2:2 planes",
       Planes(MEDIASUBTYPE_YUV422P12, Format({ChromaLayout::yuv422, 12, false})), S_OK},
      {"12-bit 4:4:4 planes",
       Planes(MEDIASUBTYPE_YUV444P12, Format({ChromaLayout::yuv444, 12, false})), S_OK},
      {"P010 planes",
       Planes(MEDIASUBTYPE_P010, Format(kP010, ColourMatrix::bt2020, ColourRange::limited, 0,
                                        ColourPrimaries::bt2020, TransferFunction::pq)),
       S_OK},
      {"YV12 planes (Cr first)", Planes(FourccSubtype(0x32315659), Format(k420)), E_FAIL},
      {"16-bit 4:2:0 planes",
       Planes(FourccSubtype(0x100B3359), Format({ChromaLayout::yuv420, 16, false})), E_FAIL},
      {"I420 with no block after the header", Video(MEDIASUBTYPE_I420), E_FAIL},
      {"I420 with a block that says it is cut short",
       PictureMediaType(MEDIASUBTYPE_I420, VideoInfoHeader{}, cut), E_FAIL},
      {"I420 with a block whose bytes end early", endsEarly, E_FAIL},
      {"P010 with a flag byte of 2", notAFlag, E_FAIL},
      {"I420 whose block says 4:2:2", Planes(MEDIASUBTYPE_I420, Format(k422)), E_FAIL},
      {"I420 whose block says 10 bits",
       Planes(MEDIASUBTYPE_I420, Format({ChromaLayout::yuv420, 10, false})), E_FAIL},
      {"NV12 whose block says P010", Planes(MEDIASUBTYPE_NV12, Format(kP010)), E_FAIL},
      {"P010 whose block says the bits are low",
       Planes(MEDIASUBTYPE_P010, Format({ChromaLayout::nv12, 10, false})), E_FAIL},
      {"I420 in BT.2020", Planes(MEDIASUBTYPE_I420, Format(k420, ColourMatrix::bt2020)), S_OK},
      {"I420 in another matrix",
       Planes(MEDIASUBTYPE_I420, Format(k420, static_cast<ColourMatrix>(240))), E_FAIL},
      {"I420 in another range",
       Planes(MEDIASUBTYPE_I420, Format(k420, ColourMatrix::bt601, static_cast<ColourRange>(2))),
       E_FAIL},
      {"I420 of other primaries",
       Planes(MEDIASUBTYPE_I420, Format(k420, ColourMatrix::bt709, ColourRange::limited, 0,
                                        static_cast<ColourPrimaries>(170))),
       E_FAIL},
      {"I420 of another transfer",
       Planes(MEDIASUBTYPE_I420, Format(k420, ColourMatrix::bt709, ColourRange::limited, 0,
                                        ColourPrimaries::bt709, static_cast<TransferFunction>(16))),
       E_FAIL},
      {"I420 turned by 45 degrees",
       Planes(MEDIASUBTYPE_I420, Format(k420, ColourMatrix::bt601, ColourRange::limited, 45)),
       E_FAIL},
      {"I420 under VideoInfo2",
       WithFormatType(Planes(MEDIASUBTYPE_I420, Format(k420)), FORMAT_VideoInfo2), E_INVALIDARG},
  };
  for (const TypeCase& c : cases) EXPECT_EQ(renderer.CheckMediaType(c.type), c.expected) << c.what;

  // The requested subtype replaces the earlier one and doesn't add to it, so RGB24 is refused from
  // here on.
  renderer.requestedSubtype = MEDIASUBTYPE_RGB32;
  EXPECT_EQ(renderer.CheckMediaType(Video(MEDIASUBTYPE_RGB32)), S_OK);
  EXPECT_EQ(renderer.CheckMediaType(Video(MEDIASUBTYPE_RGB24)), E_FAIL);
  // Told to take RGB only.
  renderer.takesYCbCr = false;
  // The same I420 type was accepted above, so the switch alone makes the difference. It leaves the
  // requested RGB subtype untouched.
  EXPECT_EQ(renderer.CheckMediaType(Planes(MEDIASUBTYPE_I420, Format(k420))), E_FAIL);
  EXPECT_EQ(renderer.CheckMediaType(Video(MEDIASUBTYPE_RGB32)), S_OK);
}

TEST(AudioCaptureRendererTypes, TakesOnlyPcmOfOneChannel8000Hz8Bits) {
  RecordingSoundSink sink;
  AudioCaptureRenderer renderer(sink);
  // One 8-bit channel has a block align of 1 and a byte rate of 8000. These contradicting values
  // must not matter, because the type is judged by its tag, channels, rate and bits.
  WaveFormatEx disagreeing = Wave(1, 1, 8000, 8);
  disagreeing.nBlockAlign = 4;
  disagreeing.nAvgBytesPerSec = 44100;
  MediaType exactlyRead = Sound(Wave(1, 1, 8000, 8));
  // 16 bytes reach exactly to the end of `wBitsPerSample`: 2 + 2 + 4 + 4 + 2 + 2. The extra size
  // field that follows in a full structure isn't needed.
  exactlyRead.format.resize(16);
  MediaType tooShort = exactlyRead;
  // One byte less cuts `wBitsPerSample` in half, so the block can't be read.
  tooShort.format.resize(15);
  const TypeCase cases[] = {
      {"the movie's sound", Sound(Wave(1, 1, 8000, 8)), S_OK},
      {"block align and byte rate not looked at", Sound(disagreeing), S_OK},
      {"a block just long enough", exactlyRead, S_OK},
      {"another format type", WithFormatType(Sound(Wave(1, 1, 8000, 8)), FORMAT_VideoInfo),
       E_INVALIDARG},
      {"pictures", Video(MEDIASUBTYPE_RGB24), E_INVALIDARG},
      {"video major type", WithMajorType(Sound(Wave(1, 1, 8000, 8)), MEDIATYPE_Video), E_FAIL},
      {"floating-point subtype", Sound(Wave(1, 1, 8000, 8), MEDIASUBTYPE_IEEE_FLOAT), E_FAIL},
      {"16 bits", Sound(Wave(1, 1, 8000, 16)), E_FAIL},
      {"two channels", Sound(Wave(1, 2, 8000, 8)), E_FAIL},
      {"11025 Hz", Sound(Wave(1, 1, 11025, 8)), E_FAIL},
      {"extensible wave format", Sound(Wave(0xFFFE, 1, 8000, 8)), E_FAIL},
      {"a block too short to read", tooShort, E_FAIL},
  };
  for (const TypeCase& c : cases) EXPECT_EQ(renderer.CheckMediaType(c.type), c.expected) << c.what;
}

// One renderer goes through a series of agreed types, so each step also checks that nothing of the
// previous type lingers in `videoFormat`, `planar`, `pixelAspect` or `planarFormat`.
TEST(CaptureRendererFormat, KeepsTheAgreedVideoInfoHeaderAndRefusesAShortOne) {
  RecordingPictureSink sink;
  CaptureRenderer renderer(sink);
  VideoInfoHeader header{};
  // In units of 100 ns: 33.3667 ms a picture, about 29.97 pictures a second.
  header.AvgTimePerFrame = 333667;
  header.bmiHeader.biWidth = 175;
  header.bmiHeader.biHeight = 143;
  header.bmiHeader.biBitCount = 24;
  EXPECT_EQ(renderer.SetMediaType(VideoInfoType(MEDIASUBTYPE_RGB24, header)), S_OK);
  EXPECT_EQ(renderer.videoFormat.AvgTimePerFrame, 333667);
  EXPECT_EQ(renderer.videoFormat.bmiHeader.biWidth, 175);
  EXPECT_EQ(renderer.videoFormat.bmiHeader.biHeight, 143);

  // Without a block after the header the pictures count as packed rows with square pixels.
  EXPECT_FALSE(renderer.planar);
  EXPECT_EQ(renderer.pixelAspect, PixelAspect{});

  MediaType shortBlock = VideoInfoType(MEDIASUBTYPE_RGB24, VideoInfoHeader{});
  // One byte short of a whole header. SetMediaType must fail and leave the format agreed before in
  // place, which the width of 175 shows.
  shortBlock.format.resize(sizeof(VideoInfoHeader) - 1);
  EXPECT_TRUE(Failed(renderer.SetMediaType(shortBlock)));
  EXPECT_EQ(renderer.videoFormat.bmiHeader.biWidth, 175);

  // The block after the header: the pixels' shape, and for planes their
  // storage, colours and turn.
  header.bmiHeader.biBitCount = 16;
  // The header now says 16 bits a pixel, the average of 8-bit 4:2:2: 8 for luma and 4 for each of
  // the two chroma planes.
  EXPECT_EQ(renderer.SetMediaType(Planes(MEDIASUBTYPE_Y42B,
                                         Format(k422, ColourMatrix::bt709, ColourRange::full, 90),
                                         header, PixelAspect{15, 16})),
            S_OK);
  EXPECT_EQ(renderer.videoFormat.bmiHeader.biWidth, 175);
  EXPECT_EQ(renderer.pixelAspect, (PixelAspect{15, 16}));
  EXPECT_TRUE(renderer.planar);
  EXPECT_EQ(renderer.planarFormat.storage.layout, ChromaLayout::yuv422);
  EXPECT_EQ(renderer.planarFormat.storage.sampleBits, 8);
  EXPECT_EQ(renderer.planarFormat.colours.matrix, ColourMatrix::bt709);
  EXPECT_EQ(renderer.planarFormat.colours.range, ColourRange::full);
  EXPECT_EQ(renderer.planarFormat.colours.primaries, ColourPrimaries::bt709);
  EXPECT_EQ(renderer.planarFormat.colours.transfer, TransferFunction::sdr);
  EXPECT_EQ(renderer.planarFormat.clockwiseTurn, 90);

  // 10 bits at the top of 16-bit words, PQ in BT.2020 with its peak.
  YCbCrFormat format = Format(kP010, ColourMatrix::bt2020, ColourRange::limited, 0,
                              ColourPrimaries::bt2020, TransferFunction::pq);
  format.contentPeak = 4000;
  EXPECT_EQ(renderer.SetMediaType(Planes(MEDIASUBTYPE_P010, format, header)), S_OK);
  EXPECT_TRUE(renderer.planar);
  // This type carries the default shape, so the 15:16 of the type before must be gone.
  EXPECT_EQ(renderer.pixelAspect, PixelAspect{});
  EXPECT_EQ(renderer.planarFormat.storage.layout, ChromaLayout::nv12);
  EXPECT_EQ(renderer.planarFormat.storage.sampleBits, 10);
  EXPECT_TRUE(renderer.planarFormat.storage.highBits);
  EXPECT_EQ(renderer.planarFormat.colours.matrix, ColourMatrix::bt2020);
  EXPECT_EQ(renderer.planarFormat.colours.primaries, ColourPrimaries::bt2020);
  EXPECT_EQ(renderer.planarFormat.colours.transfer, TransferFunction::pq);
  EXPECT_EQ(renderer.planarFormat.contentPeak, 4000u);
  // `format` is reused, so its BT.2020 colours and the peak of 4000 stay. Storage and transfer are
  // what change.
  format.storage = {ChromaLayout::yuv444, 12, false};
  format.colours.transfer = TransferFunction::hlg;
  EXPECT_EQ(renderer.SetMediaType(Planes(MEDIASUBTYPE_YUV444P12, format, header)), S_OK);
  EXPECT_EQ(renderer.planarFormat.storage.layout, ChromaLayout::yuv444);
  EXPECT_EQ(renderer.planarFormat.storage.sampleBits, 12);
  // The flag was set by the P010 type and has to be cleared again by this one.
  EXPECT_FALSE(renderer.planarFormat.storage.highBits);
  EXPECT_EQ(renderer.planarFormat.colours.transfer, TransferFunction::hlg);

  // 24-bit rows with a block: its shape, and no planes whatever it says of
  // them.
  header.bmiHeader.biBitCount = 24;
  // `format` still describes 12-bit 4:4:4 planes here. The RGB24 subtype has to outweigh it and
  // turn `planar` off again, while the shape in the same block is still used.
  EXPECT_EQ(renderer.SetMediaType(Planes(MEDIASUBTYPE_RGB24, format, header, PixelAspect{4, 3})),
            S_OK);
  EXPECT_FALSE(renderer.planar);
  EXPECT_EQ(renderer.pixelAspect, (PixelAspect{4, 3}));
  // A block with a byte no flag has is no block: square pixels.
  MediaType notAFlag = Planes(MEDIASUBTYPE_RGB24, format, header, PixelAspect{4, 3});
  // The same damage makes a P010 type unacceptable, because planes can't be read without their
  // block. RGB24 can do without it, so the type is taken and just the 4:3 shape is lost.
  notAFlag.format[kHighBitsByte] = 2;
  EXPECT_EQ(renderer.SetMediaType(notAFlag), S_OK);
  EXPECT_EQ(renderer.pixelAspect, PixelAspect{});
}

// A sample that holds a decoded frame goes on as its planes, with the size
// of the agreed format and its colours; its frame stays held for as long as
// the sink keeps the picture, and a sample not shared hands on a reference
// of its own.
TEST(CaptureRendererSamples, PlanesOfAHeldFrameGoOnAndStayValidWhileTheSinkKeepsThem) {
  RecordingPictureSink sink;
  CaptureRenderer renderer(sink);
  VideoInfoHeader header{};
  // A picture of 6x4 in 4:2:0 has 24 luma bytes and two chroma planes of 3x2, 6 bytes each: 36 in
  // all.
  header.bmiHeader.biWidth = 6;
  header.bmiHeader.biHeight = 4;
  ASSERT_EQ(
      renderer.SetMediaType(Planes(
          MEDIASUBTYPE_I420, Format(k420, ColourMatrix::bt709, ColourRange::limited, 180), header)),
      S_OK);
  const auto decodedFrame = [] {
    FrameOwner frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 6;
    frame->height = 4;
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    for (int plane = 0; plane < 3; ++plane) {
      // 4:2:0 halves the rows of both chroma planes.
      const int rows = plane == 0 ? 4 : 2;
      // Each plane gets a value of its own, 1, 2 or 3, so swapped planes would show. The fill
      // covers whole lines with their padding.
      std::fill_n(frame->data[plane], frame->linesize[plane] * rows,
                  static_cast<uint8_t>(plane + 1));
    }
    return frame;
  };
  int64_t start = 0;
  for (bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "shared sample" : "sample not shared");
    FrameOwner frame = decodedFrame();
    // A reference of the test's own. It keeps the buffer alive so that its address can be compared
    // and its holders counted after the frame has been given away.
    AVBufferRef* luma = av_buffer_ref(frame->buf[0]);
    std::shared_ptr<MediaSample> sample = std::make_shared<MediaSample>();
    MediaSample local;
    // Both samples exist in each round, but just one is filled: the one owned by a shared pointer,
    // or the plain local one that nothing shares.
    MediaSample& given = shared ? *sample : local;
    given.SetTime(&start, nullptr);
    // Moved, so the test keeps no hold on the frame other than `luma`.
    given.HoldFrame(std::move(frame));
    given.SetActualDataLength(36);
    ASSERT_EQ(renderer.DoRenderSample(given), S_OK);
    // Lets go of the test's side in either case: the shared sample by dropping its pointer, the
    // local one by giving up its frame. What is still valid afterwards is held through the sink.
    sample.reset();
    local.ReleaseFrame();

    const PicturePixels& handed = sink.last;
    ASSERT_TRUE(handed.planar());
    EXPECT_EQ(handed.planes.width, 6);
    EXPECT_EQ(handed.planes.height, 4);
    EXPECT_EQ(handed.planes.format.storage.layout, ChromaLayout::yuv420);
    EXPECT_EQ(handed.planes.format.colours.matrix, ColourMatrix::bt709);
    EXPECT_EQ(handed.planes.format.clockwiseTurn, 180);
    // The same address as in the decoded frame shows that the planes were handed on without
    // copying.
    EXPECT_EQ(handed.planes.luma, luma->data);
    EXPECT_EQ(handed.length, 36);
    // The picture's own bytes without line padding: 24 of luma, then 6 for each chroma plane.
    EXPECT_EQ(testing::PictureBytes(handed),
              (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                    1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3}));
    // The sink's reference and ours.
    EXPECT_EQ(av_buffer_get_ref_count(luma), 2);
    // Clearing the sink's picture must give up its reference and leave the test's as the last one.
    // `handed` refers to this same object, so it must not be read for the old picture after this.
    sink.last = PicturePixels{};
    EXPECT_EQ(av_buffer_get_ref_count(luma), 1);
    av_buffer_unref(&luma);
  }
}

// The brightest light of a picture's content: what the latest frame said,
// for the frames after it that say nothing too, else the format block's.
TEST(CaptureRendererSamples, ContentPeakIsTheLatestAFrameGaveElseTheFormatBlocks) {
  RecordingPictureSink sink;
  CaptureRenderer renderer(sink);
  VideoInfoHeader header{};
  header.bmiHeader.biWidth = 4;
  header.bmiHeader.biHeight = 2;
  YCbCrFormat format =
      Format({ChromaLayout::yuv420, 10, false}, ColourMatrix::bt2020, ColourRange::limited, 0,
             ColourPrimaries::bt2020, TransferFunction::pq);
  // The value to fall back on for as long as no frame has named a peak.
  format.contentPeak = 1500;
  ASSERT_EQ(renderer.SetMediaType(Planes(MEDIASUBTYPE_YUV420P10, format, header)), S_OK);
  // A frame with its content light level (0 for none), or its mastering
  // display's peak in cd/m2.
  const auto render = [&](unsigned contentLight, int masteringPeak) {
    // Builds a frame, sends it through the renderer and returns the peak that reached the sink.
    // The renderer is shared between calls and remembers what earlier frames said, so the order of
    // the calls below matters.
    FrameOwner frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P10;
    frame->width = 4;
    frame->height = 2;
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    // Zero attaches no side data at all, which is how a frame says nothing about its light.
    if (contentLight > 0)
      av_content_light_metadata_create_side_data(frame.get())->MaxCLL = contentLight;
    if (masteringPeak > 0) {
      AVMasteringDisplayMetadata* mastering =
          av_mastering_display_metadata_create_side_data(frame.get());
      // The luminance values of this side data count only when the flag is set, so setting the
      // peak alone would not do.
      mastering->has_luminance = 1;
      mastering->max_luminance = av_make_q(masteringPeak, 1);
    }
    MediaSample sample;
    int64_t start = 0;
    sample.SetTime(&start, nullptr);
    sample.HoldFrame(std::move(frame));
    // Samples of 10 bits take 2 bytes each: 4x2 luma makes 16 bytes and two chroma planes of 2x1
    // make 4 each, together 24.
    sample.SetActualDataLength(24);
    EXPECT_EQ(renderer.DoRenderSample(sample), S_OK);
    return sink.last.planes.format.contentPeak;
  };
  // Nothing said yet, so the block's 1500 holds. The next frame raises it to 4000, and the silent
  // one after that keeps 4000 and doesn't fall back.
  EXPECT_EQ(render(0, 0), 1500u);
  EXPECT_EQ(render(0, 4000), 4000u);
  EXPECT_EQ(render(0, 0), 4000u);
  // The content light level before the mastering display.
  EXPECT_EQ(render(650, 4000), 650u);
  EXPECT_EQ(render(0, 0), 650u);
  // A new connection starts from its format block again.
  ASSERT_EQ(renderer.SetMediaType(Planes(MEDIASUBTYPE_YUV420P10, format, header)), S_OK);
  // The 650 of the last frame is forgotten, although the format block is the same as before.
  EXPECT_EQ(render(0, 0), 1500u);
}

// The flags choose what the sample carries and how the renderer reads media times. `startTime` and
// `duration` are compared only where `handedOn` is true.
struct StartTimeCase {
  const char* what;
  bool timeStamps;
  bool stopTime;
  bool mediaTimes;
  // Whether media times are frame numbers, to be multiplied by the frame duration, or are used as
  // they stand.
  bool frameFormat;
  bool handedOn;
  int64_t startTime;
  int64_t duration;
};

TEST(CaptureRendererSamples, StartTimeComesFromTimeStampsElseFromMediaTimes) {
  // With frame numbers, media times 25 to 26 at 400000 a frame give a start of 25 * 400000 =
  // 10000000, one second, and a duration of 400000. Without them the same media times give 25 and
  // 1.
  const StartTimeCase cases[] = {
      {"time stamps win over media times", true, true, true, true, true, 1234567, 400000},
      {"a start without a stop: duration not known", true, false, true, true, true, 1234567, 0},
      {"frame numbers times the frame duration", false, true, true, true, true, 10000000, 400000},
      {"media times as they are", false, true, true, false, true, 25, 1},
      {"neither: passed over", false, true, false, true, false, 0, 0},
  };
  for (const StartTimeCase& c : cases) {
    RecordingPictureSink sink;
    CaptureRenderer renderer(sink);
    renderer.frameFormat = c.frameFormat;
    // 40 ms in units of 100 ns, which is 25 pictures a second.
    renderer.frameDuration = 400000;
    MediaSample sample;
    int64_t start = 1234567;
    int64_t end = start + 400000;
    // Where there are no time stamps the stop time is still passed. A stop without a start must
    // not count as a time stamp.
    sample.SetTime(c.timeStamps ? &start : nullptr, c.stopTime ? &end : nullptr);
    int64_t mediaStart = 25;
    int64_t mediaEnd = 26;
    if (c.mediaTimes) sample.SetMediaTime(&mediaStart, &mediaEnd);
    sample.Allocate(6);
    sample.SetActualDataLength(6);

    // A sample passed over for want of a time still returns S_OK, so it isn't reported as an error
    // to whoever delivers it.
    EXPECT_EQ(renderer.DoRenderSample(sample), S_OK) << c.what;
    // An assertion that ends the test, because the lines below read element 0 of the sink's lists.
    ASSERT_EQ(sink.startTimes.size(), c.handedOn ? 1u : 0u) << c.what;
    if (c.handedOn) {
      EXPECT_EQ(sink.startTimes[0], c.startTime) << c.what;
      EXPECT_EQ(sink.durations[0], c.duration) << c.what;
      EXPECT_EQ(sink.lengths[0], 6) << c.what;
    }
  }
}

// The sink may keep a picture past the call: a sample that its owner shares
// goes back to it only once the sink lets the picture go; one that is not
// shared is handed on as a copy.
TEST(CaptureRendererSamples, PixelsHandedOnStayValidUntilTheSinkLetsThemGo) {
  RecordingPictureSink sink;
  CaptureRenderer renderer(sink);
  int64_t start = 0;
  const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6};

  bool returned = false;
  // The deleter stands in for an owner that takes its sample back. `returned` turns true at the
  // moment the last holder lets go.
  std::shared_ptr<MediaSample> shared(new MediaSample, [&returned](MediaSample* sample) {
    returned = true;
    delete sample;
  });
  shared->SetTime(&start, nullptr);
  std::copy(pixels.begin(), pixels.end(), shared->Allocate(pixels.size()));
  shared->SetActualDataLength(6);
  ASSERT_EQ(renderer.DoRenderSample(*shared), S_OK);
  // The test's hold is gone, so if the sample isn't returned here, the picture in the sink is what
  // keeps it.
  shared.reset();
  EXPECT_FALSE(returned);
  ASSERT_NE(sink.last.bits, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(sink.last.bits.get(), sink.last.bits.get() + 6), pixels);
  // Dropping the pixel pointer alone is enough to release the sample, so the sample's lifetime
  // hangs on that pointer.
  sink.last.bits.reset();
  EXPECT_TRUE(returned);

  {
    MediaSample local;
    local.SetTime(&start, nullptr);
    std::copy(pixels.begin(), pixels.end(), local.Allocate(pixels.size()));
    local.SetActualDataLength(6);
    ASSERT_EQ(renderer.DoRenderSample(local), S_OK);
    // Writes over the sample after the call and then lets it go out of scope. Had the sink
    // received a pointer into the sample, the comparison below would not find the old pixels.
    std::fill_n(local.Allocate(6), 6, uint8_t{0});
  }
  ASSERT_NE(sink.last.bits, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(sink.last.bits.get(), sink.last.bits.get() + 6), pixels);
}

TEST(CaptureRendererSamples, SampleWithoutDataIsPassedOverAndStillSucceeds) {
  RecordingPictureSink pictures;
  CaptureRenderer pictureRenderer(pictures);
  RecordingSoundSink sound;
  AudioCaptureRenderer soundRenderer(sound);
  MediaSample empty;
  int64_t start = 0;
  empty.SetTime(&start, nullptr);
  // A length is claimed but no bytes were ever allocated. The renderers must not take the length
  // as proof of data.
  empty.SetActualDataLength(100);

  EXPECT_EQ(pictureRenderer.DoRenderSample(empty), S_OK);
  EXPECT_EQ(soundRenderer.DoRenderSample(empty), S_OK);
  EXPECT_TRUE(pictures.startTimes.empty());
  EXPECT_TRUE(sound.bytes.empty());
  // A sample without data must not be taken for the end of the stream either.
  EXPECT_EQ(pictures.ends + sound.ends, 0);
}

// The same sample is sent twice, with and without a time. Its bytes must arrive both times,
// because sound, unlike a picture, isn't passed over when it has no start time.
TEST(AudioCaptureRendererSamples, HandsOnEachBlockWholeWithItsStartTime) {
  RecordingSoundSink sound;
  AudioCaptureRenderer renderer(sound);
  MediaSample sample;
  uint8_t* data = sample.Allocate(3);
  data[0] = 1;
  data[1] = 128;
  data[2] = 255;
  sample.SetActualDataLength(3);
  int64_t start = 5000000;
  // One sample at 8000 Hz lasts 125 microseconds, which is 1250 units of 100 ns.
  int64_t end = start + 3 * 1250;
  sample.SetTime(&start, &end);
  EXPECT_EQ(renderer.DoRenderSample(sample), S_OK);
  sample.SetTime(nullptr, nullptr);
  EXPECT_EQ(renderer.DoRenderSample(sample), S_OK);
  EXPECT_EQ(sound.bytes, (std::vector<uint8_t>{1, 128, 255, 1, 128, 255}));
  // The second block is recorded with NoTimeStamp and doesn't inherit or continue the first
  // block's time.
  EXPECT_EQ(sound.blockStartTimes, (std::vector<int64_t>{5000000, NoTimeStamp}));
}

// Counts completions and ignores other events. The count has no lock, which suffices here because
// the test calls the renderer from its own thread.
class CountingGraph : public GraphEvents {
 public:
  void NotifyEvent(int32_t code) override {
    if (code == EC_COMPLETE) ++completions;
  }
  int completions = 0;
};

// Both renderers go through the same steps as a BaseRenderer. Two things are followed separately:
// the end marked in the sink at each call, and the completion sent to the graph.
TEST(CaptureRendererEndOfStream, MarksTheStreamEndedInEveryStateAndCompletesOnlyWhenRunning) {
  RecordingPictureSink pictures;
  RecordingSoundSink sound;
  auto pictureRenderer = std::make_shared<CaptureRenderer>(pictures);
  auto soundRenderer = std::make_shared<AudioCaptureRenderer>(sound);
  for (BaseRenderer* renderer : {static_cast<BaseRenderer*>(pictureRenderer.get()),
                                 static_cast<BaseRenderer*>(soundRenderer.get())}) {
    CountingGraph graph;
    // The renderer is given a plain pointer to a graph that lasts for one round of the loop, while
    // the renderers outlive it. That is why each round ends by joining null.
    renderer->JoinFilterGraph(&graph);
    // Stopped: marked, no completion.
    EXPECT_EQ(renderer->EndOfStream(), S_OK);
    EXPECT_EQ(graph.completions, 0);
    // Paused: completion once the graph runs, and only once.
    renderer->Pause();
    renderer->EndOfStream();
    EXPECT_EQ(graph.completions, 0);
    // The end that came while paused is remembered, and starting to run sends the completion
    // without another call of EndOfStream.
    renderer->Run();
    EXPECT_EQ(graph.completions, 1);
    // A further end in the same run must not complete the graph a second time.
    renderer->EndOfStream();
    EXPECT_EQ(graph.completions, 1);
    renderer->JoinFilterGraph(nullptr);
  }
  // One for each call of EndOfStream: stopped, paused and running. The sink is told of the end
  // each time, even where the graph hears nothing.
  EXPECT_EQ(pictures.ends, 3);
  EXPECT_EQ(sound.ends, 3);
}

TEST(CaptureRendererReceive, WaitsWhilePausedAndRefusesOnceStopped) {
  RecordingPictureSink pictures;
  CaptureRenderer renderer(pictures);
  MediaSample sample;
  int64_t start = 0;
  sample.SetTime(&start, nullptr);
  sample.Allocate(3);
  sample.SetActualDataLength(3);

  renderer.Pause();
  // Receive blocks while the renderer is paused, so it needs a thread of its own. Called on this
  // thread, it would keep Run below from being reached.
  std::thread streaming([&] { EXPECT_EQ(renderer.Receive(sample), S_OK); });
  while (!renderer.HasPendingSample()) std::this_thread::yield();
  {
    // The streaming thread may write to the sink, so its list is read under the sink's lock while
    // that thread is alive.
    std::lock_guard<std::mutex> hold(pictures.lock);
    EXPECT_TRUE(pictures.startTimes.empty());
  }
  renderer.Run();
  // Once the thread has ended, the sink can be read without the lock.
  streaming.join();
  EXPECT_FALSE(renderer.HasPendingSample());
  EXPECT_EQ(pictures.startTimes.size(), 1u);

  renderer.Stop();
  // Called on the test's own thread, since a stopped renderer refuses at once and doesn't wait.
  // The unchanged count below shows that the refused sample didn't reach the sink.
  EXPECT_EQ(renderer.Receive(sample), VFW_E_WRONG_STATE);
  EXPECT_EQ(pictures.startTimes.size(), 1u);
}

}  // namespace
}  // namespace tallowick
