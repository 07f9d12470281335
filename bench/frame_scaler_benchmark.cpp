// The smoothing stretch of a 1920 x 1080 24-bit picture to 320 x 240, beside
// libswscale's area filter doing the same blue-green-red job. Then, on one
// thread, the drawing of 4:2:0 pictures straight from their planes (1920 x
// 1080 and 3840 x 2160 to 320 x 240, smoothed and without smoothing) beside
// the RGB path: libswscale's conversion of the whole picture to 24 bits,
// the stretch of that picture, and both together.

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <memory>
#include <vector>

#include "common/pictures/bitmap_types.h"
#include "intake/reading/ffmpeg_owners.h"
#include "scaler/bgr_drawing/area_stretch.h"
#include "scaler/bgr_drawing/nearest_stretch.h"
#include "scaler/dib_views.h"
#include "scaler/frame_scaler.h"
#include "scaler/planar_drawing/planar_area_stretch.h"
#include "scaler/planar_drawing/planar_point_sampling.h"

namespace {

constexpr int sourceWidth = 1920;
constexpr int sourceHeight = 1080;
constexpr int canvasWidth = 320;
constexpr int canvasHeight = 240;

// A picture with some detail, so that no filter can take a shortcut.
std::vector<uint8_t> MakePicture() {
  const int stride = tallowick::DibRowStride(sourceWidth, 24);
  std::vector<uint8_t> bits(static_cast<size_t>(stride) * sourceHeight);
  uint32_t state = 12345;
  for (uint8_t& byte : bits) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(state >> 24);
  }
  return bits;
}

void FrameScalerSmoothing(benchmark::State& state) {
  const std::vector<uint8_t> bits = MakePicture();
  const tallowick::BitmapInfoHeader header = tallowick::Bgr24Header(sourceWidth, sourceHeight);
  tallowick::FrameScaler scaler;
  if (!scaler.CreateCanvas(canvasWidth, canvasHeight, true, true)) {
    state.SkipWithError("no canvas");
    return;
  }
  for (auto _ : state) {
    tallowick::FrameImage image = scaler.PrepareImage(header, bits.data());
    benchmark::DoNotOptimize(image.pixels);
    benchmark::ClobberMemory();
  }
  scaler.DestroyCanvas();
}
BENCHMARK(FrameScalerSmoothing)->Unit(benchmark::kMillisecond);

void SwscaleArea(benchmark::State& state) {
  const std::vector<uint8_t> bits = MakePicture();
  tallowick::ScalerOwner context(sws_getContext(sourceWidth, sourceHeight, AV_PIX_FMT_BGR24,
                                                canvasWidth, canvasHeight, AV_PIX_FMT_BGR24,
                                                SWS_AREA, nullptr, nullptr, nullptr));
  if (!context) {
    state.SkipWithError("no swscale context");
    return;
  }
  std::vector<uint8_t> canvas(static_cast<size_t>(canvasWidth) * canvasHeight * 3);
  const uint8_t* sourcePlanes[1] = {bits.data()};
  const int sourceStrides[1] = {tallowick::DibRowStride(sourceWidth, 24)};
  uint8_t* canvasPlanes[1] = {canvas.data()};
  const int canvasStrides[1] = {canvasWidth * 3};
  for (auto _ : state) {
    const int rows = sws_scale(context.get(), sourcePlanes, sourceStrides, 0, sourceHeight,
                               canvasPlanes, canvasStrides);
    if (rows != canvasHeight) {
      state.SkipWithError("sws_scale failed");
      return;
    }
    benchmark::DoNotOptimize(canvas.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(SwscaleArea)->Unit(benchmark::kMillisecond);

using tallowick::FrameOwner;

// A 4:2:0 picture with detail in every plane, laid out as a decoder lays it:
// of 8 bits, or with `tenBits` of 10 in 16-bit words.
FrameOwner MakeYuvPicture(int width, int height, bool tenBits = false) {
  FrameOwner frame(av_frame_alloc());
  if (!frame) return frame;
  frame->width = width;
  frame->height = height;
  frame->format = tenBits ? AV_PIX_FMT_YUV420P10 : AV_PIX_FMT_YUV420P;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  uint32_t state = 54321;
  for (int plane = 0; plane < 3; ++plane) {
    const int rows = plane == 0 ? height : (height + 1) / 2;
    for (int row = 0; row < rows; ++row) {
      uint8_t* line = frame->data[plane] + static_cast<ptrdiff_t>(row) * frame->linesize[plane];
      for (int i = 0; i < frame->linesize[plane]; ++i) {
        state = state * 1664525u + 1013904223u;
        // The high byte of a word: two bits of it.
        line[i] = static_cast<uint8_t>(tenBits && i % 2 == 1 ? state >> 30 : state >> 24);
      }
    }
  }
  return frame;
}

// The planes of `frame`; with `hlg` as 10-bit HLG in BT.2020.
tallowick::PlanarPicture ViewOf(const AVFrame& frame, bool hlg = false) {
  tallowick::PlanarPicture picture;
  picture.SetPlanes(frame.data, frame.linesize);
  picture.width = frame.width;
  picture.height = frame.height;
  if (hlg) {
    picture.format.storage.sampleBits = 10;
    picture.format.colours.matrix = tallowick::ColourMatrix::bt2020;
    picture.format.colours.primaries = tallowick::ColourPrimaries::bt2020;
    picture.format.colours.transfer = tallowick::TransferFunction::hlg;
  }
  return picture;
}

// libswscale's conversion of a whole 4:2:0 picture to 24 bits, as the
// intake sets it up (bilinear, the frame's matrix and range), on one thread.
class FullSizeConversion {
 public:
  FullSizeConversion(int width, int height)
      : width_(width),
        height_(height),
        stride_(tallowick::DibRowStride(width, 24)),
        bits_(static_cast<size_t>(stride_) * height + 64),
        context_(sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_BGR24,
                                SWS_BILINEAR, nullptr, nullptr, nullptr)) {
    if (context_)
      sws_setColorspaceDetails(context_.get(), sws_getCoefficients(SWS_CS_DEFAULT), 0,
                               sws_getCoefficients(SWS_CS_DEFAULT), 0, 0, 1 << 16, 1 << 16);
  }
  bool valid() const { return context_ != nullptr; }
  // Bottom-up rows, as the intake delivers them.
  bool Convert(const AVFrame& frame) {
    uint8_t* planes[1] = {bits_.data() + static_cast<ptrdiff_t>(stride_) * (height_ - 1)};
    const int strides[1] = {-stride_};
    return sws_scale(context_.get(), frame.data, frame.linesize, 0, height_, planes, strides) ==
           height_;
  }
  tallowick::SourcePicture Picture() const {
    tallowick::SourcePicture source;
    source.bits = bits_.data();
    source.width = width_;
    source.height = height_;
    source.stride = stride_;
    return source;
  }

 private:
  int width_, height_, stride_;
  std::vector<uint8_t> bits_;
  tallowick::ScalerOwner context_;
};

struct PlanarCanvas {
  std::vector<uint8_t> pixels =
      std::vector<uint8_t>(static_cast<size_t>(canvasWidth) * canvasHeight * 3);
  tallowick::CanvasPixels View() { return {pixels.data(), canvasWidth, canvasHeight}; }
};

template <typename Drawing>
void PlanarDrawing(benchmark::State& state, Drawing drawing) {
  const FrameOwner frame =
      MakeYuvPicture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (!frame) {
    state.SkipWithError("no picture");
    return;
  }
  const tallowick::PlanarPicture picture = ViewOf(*frame);
  PlanarCanvas canvas;
  drawing.Prepare(picture, canvasWidth, canvasHeight, 1);
  for (auto _ : state) {
    drawing.DrawRows(picture, canvas.View(), 0, canvasHeight, 0);
    benchmark::DoNotOptimize(canvas.pixels.data());
    benchmark::ClobberMemory();
  }
}

void PlanarSmoothing(benchmark::State& state) {
  PlanarDrawing(state, tallowick::PlanarAreaStretch());
}

// The same, each time from another of enough pictures to outgrow the
// processor's caches, as a decoder's pictures come: from memory. A third
// argument of 1 makes them 10-bit HLG pictures in BT.2020, as phones record
// them (their colours through linear light).
void PlanarSmoothingFromMemory(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const bool hlg = state.range(2) != 0;
  const size_t pictureBytes = static_cast<size_t>(width) * height * 3 / 2 * (hlg ? 2 : 1);
  const size_t count = std::max<size_t>(4, (size_t{96} << 20) / pictureBytes);
  std::vector<FrameOwner> frames;
  std::vector<tallowick::PlanarPicture> pictures;
  for (size_t i = 0; i < count; ++i) {
    frames.push_back(MakeYuvPicture(width, height, hlg));
    if (!frames.back()) {
      state.SkipWithError("no picture");
      return;
    }
    pictures.push_back(ViewOf(*frames.back(), hlg));
  }
  PlanarCanvas canvas;
  tallowick::PlanarAreaStretch drawing;
  drawing.Prepare(pictures[0], canvasWidth, canvasHeight, 1);
  size_t next = 0;
  for (auto _ : state) {
    drawing.DrawRows(pictures[next], canvas.View(), 0, canvasHeight, 0);
    next = (next + 1) % count;
    benchmark::DoNotOptimize(canvas.pixels.data());
    benchmark::ClobberMemory();
  }
}
void PlanarNearest(benchmark::State& state) {
  PlanarDrawing(state, tallowick::PlanarPointSampling(tallowick::PointPlacement::nearestStretch));
}
BENCHMARK(PlanarSmoothing)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK(PlanarSmoothingFromMemory)
    ->Args({1920, 1080, 0})
    ->Args({3840, 2160, 0})
    ->Args({3840, 2160, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PlanarNearest)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// What the RGB path does per picture: `convert` the whole picture, `stretch`
// it (smoothed, or not when `nearest`), or both.
void RgbPath(benchmark::State& state, bool convert, bool stretch, bool nearest) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const FrameOwner frame = MakeYuvPicture(width, height);
  FullSizeConversion conversion(width, height);
  if (!frame || !conversion.valid() || !conversion.Convert(*frame)) {
    state.SkipWithError("no picture");
    return;
  }
  const tallowick::SourcePicture source = conversion.Picture();
  PlanarCanvas canvas;
  tallowick::AreaStretch area;
  tallowick::NearestStretch nearestStretch;
  area.Prepare(width, height, canvasWidth, canvasHeight, 1);
  nearestStretch.Prepare(width, height, canvasWidth, canvasHeight);
  for (auto _ : state) {
    if (convert && !conversion.Convert(*frame)) {
      state.SkipWithError("sws_scale failed");
      return;
    }
    if (stretch && nearest) nearestStretch.DrawRows(source, canvas.View(), 0, canvasHeight);
    if (stretch && !nearest) area.DrawRows(source, canvas.View(), 0, canvasHeight, 0);
    benchmark::DoNotOptimize(canvas.pixels.data());
    benchmark::ClobberMemory();
  }
}

void RgbConversion(benchmark::State& state) { RgbPath(state, true, false, false); }
void RgbStretchSmoothing(benchmark::State& state) { RgbPath(state, false, true, false); }
void RgbStretchNearest(benchmark::State& state) { RgbPath(state, false, true, true); }
void RgbPathSmoothing(benchmark::State& state) { RgbPath(state, true, true, false); }
void RgbPathNearest(benchmark::State& state) { RgbPath(state, true, true, true); }
BENCHMARK(RgbConversion)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK(RgbStretchSmoothing)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RgbStretchNearest)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK(RgbPathSmoothing)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK(RgbPathNearest)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
