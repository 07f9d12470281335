// One output frame as the picture thread makes it: a decoded picture
// smoothed onto the 320 x 240 canvas and JPEG-encoded into a file, with the
// encoder taking the rows as they are drawn, beside the same work done one
// step after the other.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "common/files/output_file.h"
#include "common/pictures/bitmap_types.h"
#include "jpeg/encoding/file_destination.h"
#include "jpeg/encoding/jpeg_frame_encoder.h"
#include "jpeg/frame_compressor.h"
#include "jpeg/jpeg_library.h"
#include "scaler/frame_scaler.h"

namespace {

constexpr int canvasWidth = 320;
constexpr int canvasHeight = 240;
constexpr int quality = 75;

// Smooth colour ramps with sharp-edged blocks and a little grain, about as
// hard to compress as a test card.
std::vector<uint8_t> MakePicture(int width, int height) {
  const int stride = tallowick::DibRowStride(width, 24);
  std::vector<uint8_t> bits(static_cast<size_t>(stride) * height);
  uint32_t state = 12345;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bits.data() + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      const int grain = static_cast<int>(state >> 29);
      const bool block = ((x * 8 / width) + (y * 6 / height)) % 2 != 0;
      row[3 * x] = static_cast<uint8_t>(x * 255 / width + grain);
      row[3 * x + 1] = static_cast<uint8_t>(y * 255 / height + grain);
      row[3 * x + 2] = static_cast<uint8_t>(block ? 220 : 30);
    }
  }
  return bits;
}

// range(0) x range(1): the picture; range(2): 1 to hand the encoder the rows
// as they are drawn, 0 to draw the whole canvas first, 2 to encode the canvas
// drawn once before (the encoder's share alone).
void SmoothAndEncode(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const bool overlapped = state.range(2) == 1;
  const bool encodeOnly = state.range(2) == 2;
  tallowick::JpegLibrary library;
  if (!tallowick::LoadJpegLibrary(library, TALLOWICK_JPEG_LIBRARY_NAME)) {
    state.SkipWithError("no JPEG library");
    return;
  }
  std::optional<tallowick::FrameCompressor> compressor(std::in_place, library);
  tallowick::OutputFile file;
  const std::string path = std::string(P_tmpdir) + "/tallowick-picture-frame-benchmark.jpg";
  if (!file.Create(path)) {
    state.SkipWithError("no file");
    return;
  }
  if (!tallowick::InstallFileDestination(*compressor, file)) {
    state.SkipWithError("no destination");
    return;
  }
  const std::vector<uint8_t> bits = MakePicture(width, height);
  const tallowick::BitmapInfoHeader header = tallowick::Bgr24Header(width, height);
  tallowick::FrameScaler scaler;
  if (!scaler.CreateCanvas(canvasWidth, canvasHeight, true, true)) {
    state.SkipWithError("no canvas");
    return;
  }
  scaler.PrepareImage(header, bits.data());
  for (auto _ : state) {
    if (!file.SeekTo(0)) {
      state.SkipWithError("no seek");
      break;
    }
    if (encodeOnly || !overlapped) {
      const tallowick::FrameImage image =
          encodeOnly ? scaler.CanvasImage() : scaler.PrepareImage(header, bits.data());
      tallowick::EncodeFrame(image.description, sizeof(tallowick::CanvasHeaderBlock), *compressor,
                             image.pixels, quality);
      continue;
    }
    const tallowick::FrameScaler::Drawing drawing = scaler.Draw(header, bits.data());
    tallowick::EncodeFrame(drawing.image().description, sizeof(tallowick::CanvasHeaderBlock),
                           *compressor, drawing.image().pixels, quality, drawing.rowsReady());
  }
  scaler.DestroyCanvas();
  compressor.reset();
  file.Close();
  std::remove(path.c_str());
  tallowick::UnloadJpegLibrary(library);
}
BENCHMARK(SmoothAndEncode)
    ->ArgNames({"width", "height", "overlapped"})
    ->ArgsProduct({{640}, {480}, {0, 1, 2}})
    ->Args({1280, 720, 0})
    ->Args({1280, 720, 1})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
