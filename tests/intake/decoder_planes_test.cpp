// Which decoded formats go on in the decoder's own planes and with which
// colours, from a stream's parameters alone, and which frames fit a delivery
// as they come.
#include "intake/source/decoder_planes.h"

#include <gtest/gtest.h>

namespace tallowick {
namespace {

// One row of the table: the seven members after `what` are put into the codec parameters, `planes`
// is the answer expected, and the members from `layout` on are what the delivery must then hold. A
// row may stop early and leave the rest at their defaults, so the order of the members matters to
// the table below. Rows that expect false stop at `planes`, and their defaults are compared with
// nothing.
struct StreamCase {
  const char* what;
  AVPixelFormat format;
  int height;
  AVColorSpace matrix;
  AVColorPrimaries primaries;
  AVColorTransferCharacteristic transfer;
  AVColorRange range;
  bool planes;
  // The delivery, where there is one.
  ChromaLayout layout = ChromaLayout::yuv420;
  int sampleBits = 8;
  // Whether the sample bits sit at the top of each 16-bit word, as in P010, instead of at the
  // bottom as in the planar 10-bit formats.
  bool highBits = false;
  ColourMatrix readMatrix = ColourMatrix::bt601;
  // Full in the one row whose stream says AVCOL_RANGE_JPEG; a stream that names no range is
  // expected to be read as limited.
  ColourRange readRange = ColourRange::limited;
  ColourPrimaries readPrimaries = ColourPrimaries::bt709;
  TransferFunction readTransfer = TransferFunction::sdr;
};

// These four stand for a stream that leaves a colour property out, so that the expected value has
// to come from the other properties or from the height.
constexpr AVColorSpace kNoMatrix = AVCOL_SPC_UNSPECIFIED;
constexpr AVColorPrimaries kNoPrimaries = AVCOL_PRI_UNSPECIFIED;
constexpr AVColorTransferCharacteristic kNoTransfer = AVCOL_TRC_UNSPECIFIED;
constexpr AVColorRange kNoRange = AVCOL_RANGE_UNSPECIFIED;

// The guesses depend on each other: with nothing named, 1080 rows give BT.709 and 576 rows BT.601,
// but 480 rows with an HLG transfer or BT.2020 primaries give the BT.2020 matrix despite their
// height. A matrix that is named holds even against primaries of another standard.
TEST(DecoderPlanesTest, FormatsAndColoursAsTheStreamNamesThemElseAsPlayersGuess) {
  const StreamCase cases[] = {
      {"10 bits, nothing named, high definition", AV_PIX_FMT_YUV420P10, 1080, kNoMatrix,
       kNoPrimaries, kNoTransfer, kNoRange, true, ChromaLayout::yuv420, 10, false,
       ColourMatrix::bt709},
      {"10 bits, nothing named, standard definition", AV_PIX_FMT_YUV422P10, 576, kNoMatrix,
       kNoPrimaries, kNoTransfer, kNoRange, true, ChromaLayout::yuv422, 10, false,
       ColourMatrix::bt601},
      {"HLG naming neither matrix nor primaries", AV_PIX_FMT_YUV420P10, 480, kNoMatrix,
       kNoPrimaries, AVCOL_TRC_ARIB_STD_B67, kNoRange, true, ChromaLayout::yuv420, 10, false,
       ColourMatrix::bt2020, ColourRange::limited, ColourPrimaries::bt2020, TransferFunction::hlg},
      {"BT.2020 primaries alone", AV_PIX_FMT_YUV420P, 480, kNoMatrix, AVCOL_PRI_BT2020, kNoTransfer,
       kNoRange, true, ChromaLayout::yuv420, 8, false, ColourMatrix::bt2020, ColourRange::limited,
       ColourPrimaries::bt2020},
      {"BT.709 matrix of BT.2020 primaries", AV_PIX_FMT_YUV444P12, 1080, AVCOL_SPC_BT709,
       AVCOL_PRI_BT2020, AVCOL_TRC_BT709, AVCOL_RANGE_JPEG, true, ChromaLayout::yuv444, 12, false,
       ColourMatrix::bt709, ColourRange::full, ColourPrimaries::bt2020},
      {"BT.2020 matrix of BT.709 primaries", AV_PIX_FMT_YUV420P10, 1080, AVCOL_SPC_BT2020_NCL,
       AVCOL_PRI_BT709, AVCOL_TRC_BT2020_10, kNoRange, true, ChromaLayout::yuv420, 10, false,
       ColourMatrix::bt2020},
      {"P010, PQ", AV_PIX_FMT_P010, 2160, AVCOL_SPC_BT2020_NCL, AVCOL_PRI_BT2020,
       AVCOL_TRC_SMPTE2084, AVCOL_RANGE_MPEG, true, ChromaLayout::nv12, 10, true,
       ColourMatrix::bt2020, ColourRange::limited, ColourPrimaries::bt2020, TransferFunction::pq},
      {"an sRGB transfer is SDR", AV_PIX_FMT_YUV420P12, 720, AVCOL_SPC_BT709, AVCOL_PRI_BT709,
       AVCOL_TRC_IEC61966_2_1, kNoRange, true, ChromaLayout::yuv420, 12, false,
       ColourMatrix::bt709},
      {"16 bits", AV_PIX_FMT_YUV420P16, 1080, kNoMatrix, kNoPrimaries, kNoTransfer, kNoRange,
       false},
      {"10 bits in the other byte order", AV_PIX_FMT_YUV420P10BE, 1080, kNoMatrix, kNoPrimaries,
       kNoTransfer, kNoRange, false},
      {"grey pictures", AV_PIX_FMT_GRAY10, 1080, kNoMatrix, kNoPrimaries, kNoTransfer, kNoRange,
       false},
      {"BT.2020 constant luminance", AV_PIX_FMT_YUV420P10, 1080, AVCOL_SPC_BT2020_CL,
       AVCOL_PRI_BT2020, AVCOL_TRC_ARIB_STD_B67, kNoRange, false},
      {"the SMPTE 240M matrix", AV_PIX_FMT_YUV420P, 1080, AVCOL_SPC_SMPTE240M, kNoPrimaries,
       kNoTransfer, kNoRange, false},
  };
  // One set of parameters serves all rows, so each pass must write every member that a row varies,
  // or a value would leak in from the row before.
  CodecParametersOwner parameters(avcodec_parameters_alloc());
  ASSERT_TRUE(parameters);
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.what);
    parameters->codec_type = AVMEDIA_TYPE_VIDEO;
    parameters->format = c.format;
    parameters->width = 64;
    parameters->height = c.height;
    parameters->color_space = c.matrix;
    parameters->color_primaries = c.primaries;
    parameters->color_trc = c.transfer;
    parameters->color_range = c.range;
    // Made anew for each row, so that what an earlier row filled in cannot satisfy the checks.
    PictureDelivery delivery;
    // The turn of 90 and the peak of 700 are the same for every row and must come back unchanged
    // in the delivery below. A wrong answer here ends the whole test, so later rows are not tried.
    ASSERT_EQ(DecoderPlanesOf(*parameters, 90, 700, &delivery), c.planes);
    if (!c.planes) continue;
    EXPECT_TRUE(delivery.planes);
    EXPECT_EQ(delivery.format, c.format);
    const YCbCrFormat& planes = delivery.planesFormat;
    EXPECT_EQ(planes.storage.layout, c.layout);
    EXPECT_EQ(planes.storage.sampleBits, c.sampleBits);
    EXPECT_EQ(planes.storage.highBits, c.highBits);
    EXPECT_EQ(planes.colours.matrix, c.readMatrix);
    EXPECT_EQ(planes.colours.range, c.readRange);
    EXPECT_EQ(planes.colours.primaries, c.readPrimaries);
    EXPECT_EQ(planes.colours.transfer, c.readTransfer);
    EXPECT_EQ(planes.contentPeak, 700u);
    EXPECT_EQ(planes.clockwiseTurn, 90);
    EXPECT_EQ(delivery.width, 64);
    EXPECT_EQ(delivery.height, c.height);
  }
}

// A frame fits as it comes only in the delivery's own layout, samples, size
// and range; others go through the converter to the delivery's format.
TEST(DecoderPlanesTest, OnlyFramesOfTheAgreedStorageFitAndOthersAreConvertedToIt) {
  // The colours stay unspecified, as avcodec_parameters_alloc leaves them, so the delivery agreed
  // on is 10-bit 4:2:0 at 32 x 16 with a guessed, limited range.
  CodecParametersOwner parameters(avcodec_parameters_alloc());
  ASSERT_TRUE(parameters);
  parameters->format = AV_PIX_FMT_YUV420P10;
  parameters->width = 32;
  parameters->height = 16;
  PictureDelivery delivery;
  ASSERT_TRUE(DecoderPlanesOf(*parameters, 0, 0, &delivery));
  // The frames name no colour range either, and one of the agreed format and size is still
  // expected to fit.
  const auto frameOf = [](AVPixelFormat format, int width) {
    FrameOwner frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = 16;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // lambda that returns a frame.
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    EXPECT_EQ(av_frame_make_writable(frame.get()), 0);
    // The new buffers hold undefined bytes, so they are zeroed before the converter reads them.
    // P010 has two planes, and the loop stops at its missing third buffer.
    for (int plane = 0; plane < 3 && frame->buf[plane] != nullptr; ++plane)
      std::fill_n(frame->buf[plane]->data, frame->buf[plane]->size, 0);
    return frame;
  };
  EXPECT_TRUE(FrameFitsPlanes(*frameOf(AV_PIX_FMT_YUV420P10, 32), delivery));
  // The same converter takes all four formats in turn, so it has to cope with a source format that
  // changes between frames.
  PlaneConverter converter(delivery);
  // Each differs from the delivery in its own way: 8-bit samples, 12-bit samples, 10 bits with
  // interleaved chroma in high bits, and 10 bits with chroma at full height.
  for (const AVPixelFormat other :
       {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P12, AV_PIX_FMT_P010, AV_PIX_FMT_YUV422P10}) {
    SCOPED_TRACE(other);
    const FrameOwner frame = frameOf(other, 32);
    EXPECT_FALSE(FrameFitsPlanes(*frame, delivery));
    const FrameOwner converted = converter.Convert(*frame);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->format, AV_PIX_FMT_YUV420P10);
    EXPECT_TRUE(FrameFitsPlanes(*converted, delivery));
  }
  // Format and height agree here, so the width of 48 against 32 is alone enough to refuse the
  // frame.
  EXPECT_FALSE(FrameFitsPlanes(*frameOf(AV_PIX_FMT_YUV420P10, 48), delivery));
}

}  // namespace
}  // namespace tallowick
