/*
 * Turns the cores the calling thread may run on, and the sizes of pictures and canvases, into
 * numbers of threads and buffers. Nothing is kept between calls: what depends on the cores asks
 * UsableCores afresh, so answers follow a change of the affinity mask. Work and byte budgets are
 * divided by fixed shares and the quotients held within limits, with byte sizes raised to at least
 * 1 first so that no division is by zero.
 */
#include "common/thread_budget.h"

#include <sched.h>

#include <algorithm>

namespace tallowick {

namespace {

// The stages beside decoding: one thread for every so many cores.
constexpr unsigned kCoresPerHelper = 4;

constexpr int kMostDecoderThreads = 16;  // FFmpeg's own limit for threads it sizes

constexpr size_t kPictureBufferBytes = size_t{32} << 20;
constexpr size_t kMostPictureBuffers = 4;
constexpr unsigned kFewCores = 2;

constexpr int kRowsPerSliceThread = 256;
constexpr uint64_t kPixelsPerStretchWorker = uint64_t{1} << 15;
constexpr uint64_t kCanvasPixelsPerSamplingWorker = uint64_t{1} << 18;

constexpr size_t kFramesAheadBytes = size_t{16} << 20;
constexpr size_t kFramesAheadPerThread = 2;
constexpr size_t kPicturesAheadBytes = size_t{32} << 20;

// `byWork` workers within one for every few cores (and one more), one per
// canvas row, and at least one.
unsigned HelperWorkers(uint64_t byWork, int32_t canvasRows) {
  // Eight cores allow 8 / 4 + 1 = 3 workers. A negative row count becomes 0 before the cast, which
  // would otherwise turn it into a huge limit.
  const uint64_t most = std::min<uint64_t>(UsableCores() / kCoresPerHelper + 1,
                                           static_cast<uint64_t>(std::max(canvasRows, 0)));
  // With no rows `most` is 0, below the lower bound of 1; raising it keeps the clamp's bounds in
  // order.
  return static_cast<unsigned>(std::clamp<uint64_t>(byWork, 1, std::max<uint64_t>(most, 1)));
}

}  // namespace

unsigned UsableCores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  // The call fails, for one, when the kernel's mask is larger than cpu_set_t; the program then
  // counts on a single core.
  if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
  const int count = CPU_COUNT(&cores);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

int DecoderThreads() {
  const int cores = static_cast<int>(UsableCores());
  // Eight cores give 8 - 2 = 6 threads; 24 give 24 - 6 = 18, held at 16. Below four cores nothing
  // is taken off.
  return std::clamp(cores - cores / static_cast<int>(kCoresPerHelper), 1, kMostDecoderThreads);
}

size_t ConvertedPictureBuffers(size_t bytes) {
  const bool fewCores = UsableCores() <= kFewCores;
  const size_t least = fewCores ? 1 : 2;
  const size_t most = fewCores ? 2 : kMostPictureBuffers;
  return std::clamp<size_t>(kPictureBufferBytes / std::max<size_t>(bytes, 1), least, most);
}

IndependentDecoding IndependentDecodingOf(size_t bytes, int mostDecoders) {
  constexpr size_t kPicturesPerDecoder = 3;
  const size_t most = static_cast<size_t>(std::max(mostDecoders, 1));
  // For pictures of 6,220,800 bytes the budget holds 5; with `mostDecoders` 4 the range is 3 to
  // 12, so 5 stays, giving 1 decoder and 4 pictures ahead.
  const size_t pictures = std::clamp<size_t>(kPictureBufferBytes / std::max<size_t>(bytes, 1),
                                             kPicturesPerDecoder, kPicturesPerDecoder * most);
  IndependentDecoding decoding;
  decoding.decoders = static_cast<int>(pictures / kPicturesPerDecoder);
  decoding.picturesAhead = pictures - static_cast<size_t>(decoding.decoders);
  return decoding;
}

int ConversionSliceThreads(int rows) {
  const int most = static_cast<int>(UsableCores() / kCoresPerHelper) + 1;
  return std::clamp(rows / kRowsPerSliceThread, 1, most);
}

int DeinterlacingThreads(int rows) {
  const int most = static_cast<int>(UsableCores() / kCoresPerHelper) + 1;
  return std::clamp(rows / kRowsPerSliceThread, 1, most);
}

unsigned StretchWorkers(uint64_t pixels, int32_t canvasRows) {
  return HelperWorkers(pixels / kPixelsPerStretchWorker, canvasRows);
}

unsigned PointSamplingWorkers(uint64_t canvasPixels, int32_t canvasRows) {
  return HelperWorkers(canvasPixels / kCanvasPixelsPerSamplingWorker, canvasRows);
}

// Unlike the helper counts above, this is 0 below four cores.
unsigned FrameEncodingThreads() { return UsableCores() / kCoresPerHelper; }

bool PicturesDrawnAhead(size_t pictureBytes, size_t framesAhead) {
  // Dividing the budget instead of multiplying the sizes cannot overflow.
  return pictureBytes <= kPicturesAheadBytes / std::max<size_t>(framesAhead, 1);
}

size_t FramesEncodedAhead(unsigned threads, size_t imageBytes) {
  const size_t least = size_t{threads} + 1;
  const size_t fitting = kFramesAheadBytes / std::max<size_t>(imageBytes, 1);
  // `least` wins over the byte budget, however large the images. With 0 threads the upper bound
  // would be 0, so it is raised to `least`, which is 1.
  return std::clamp<size_t>(fitting, least, std::max(least, kFramesAheadPerThread * threads));
}

}  // namespace tallowick
