#include "common/threads/thread_budget.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tallowick {

namespace {

// The stages beside decoding: one thread for every so many cores.
constexpr unsigned kCoresPerHelper = 4;

constexpr int kMostDecoderThreads = 16;  // FFmpeg's own limit for threads it sizes

constexpr size_t kPictureBufferBytes = size_t{32} << 20;
constexpr size_t kMostPictureBuffers = 4;
constexpr unsigned kFewCores = 2;

constexpr int kRowsPerBandThread = 256;
constexpr uint64_t kPixelsPerStretchWorker = uint64_t{1} << 15;
constexpr uint64_t kCanvasPixelsPerSamplingWorker = uint64_t{1} << 18;

// What each of glibc's further memory arenas takes of the address space
// (its HEAP_MAX_SIZE on 64-bit systems), and the share of what a limit
// leaves that the arenas may take.
constexpr uint64_t kArenaBytes = uint64_t{64} << 20;
constexpr uint64_t kArenaShare = 8;
// The share of what a limit of the address space leaves that the stacks of
// the decoder's threads may take.
constexpr uint64_t kDecoderStackShare = 4;
// The share of it that the encoding threads' canvases and frames may take.
constexpr uint64_t kEncodingMemoryShare = 4;

constexpr size_t kFramesAheadBytes = size_t{16} << 20;
constexpr size_t kFramesAheadPerThread = 2;
constexpr size_t kPicturesAheadBytes = size_t{32} << 20;

// The bytes of address space the process has mapped, from /proc; 0 when
// they cannot be read.
uint64_t MappedBytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "re");
  if (statm == nullptr) return 0;
  unsigned long long pages = 0;
  const bool read = std::fscanf(statm, "%llu", &pages) == 1;
  std::fclose(statm);
  const long pageBytes = sysconf(_SC_PAGESIZE);
  return read && pageBytes > 0 ? pages * static_cast<uint64_t>(pageBytes) : 0;
}

// The bytes of address space that a limit (`ulimit -v`) leaves beside what
// is mapped; none without a limit.
std::optional<uint64_t> AddressSpaceLeft() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  const uint64_t mapped = MappedBytes();
  return limit.rlim_cur > mapped ? limit.rlim_cur - mapped : 0;
}

// The stack that a thread started without a size of its own gets.
uint64_t DefaultStackBytes() {
  pthread_attr_t attributes;
  size_t bytes = 0;
  if (pthread_attr_init(&attributes) != 0) return 0;
  if (pthread_attr_getstacksize(&attributes, &bytes) != 0) bytes = 0;
  pthread_attr_destroy(&attributes);
  return bytes;
}

// The most threads of a stage beside decoding that share one picture: one
// for every few cores, and one more.
unsigned MostHelpers() { return UsableCores() / kCoresPerHelper + 1; }

// `byWork` workers within one for every few cores (and one more), one per
// canvas row, and at least one.
unsigned HelperWorkers(uint64_t byWork, int32_t canvasRows) {
  const uint64_t most =
      std::min<uint64_t>(MostHelpers(), static_cast<uint64_t>(std::max(canvasRows, 0)));
  return static_cast<unsigned>(std::clamp<uint64_t>(byWork, 1, std::max<uint64_t>(most, 1)));
}

}  // namespace

unsigned UsableCores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
  const int count = CPU_COUNT(&cores);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

int DecoderThreads() {
  const int cores = static_cast<int>(UsableCores());
  const int byCores =
      std::clamp(cores - cores / static_cast<int>(kCoresPerHelper), 1, kMostDecoderThreads);
  const std::optional<uint64_t> left = AddressSpaceLeft();
  const uint64_t stack = DefaultStackBytes();
  if (!left || stack == 0) return byCores;
  const uint64_t byStacks = *left / kDecoderStackShare / stack;
  return static_cast<int>(std::clamp<uint64_t>(byStacks, 1, static_cast<uint64_t>(byCores)));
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
  const size_t pictures = std::clamp<size_t>(kPictureBufferBytes / std::max<size_t>(bytes, 1),
                                             kPicturesPerDecoder, kPicturesPerDecoder * most);
  IndependentDecoding decoding;
  decoding.decoders = static_cast<int>(pictures / kPicturesPerDecoder);
  decoding.picturesAhead = pictures - static_cast<size_t>(decoding.decoders);
  return decoding;
}

int RowBandThreads(int rows) {
  return std::clamp(rows / kRowsPerBandThread, 1, static_cast<int>(MostHelpers()));
}

unsigned StretchWorkers(uint64_t pixels, int32_t canvasRows) {
  return HelperWorkers(pixels / kPixelsPerStretchWorker, canvasRows);
}

unsigned PointSamplingWorkers(uint64_t canvasPixels, int32_t canvasRows) {
  return HelperWorkers(canvasPixels / kCanvasPixelsPerSamplingWorker, canvasRows);
}

unsigned FrameEncodingThreads(size_t imageBytes) {
  const unsigned byCores = UsableCores() / kCoresPerHelper;
  const std::optional<uint64_t> left = AddressSpaceLeft();
  if (!left) return byCores;
  // Each has a canvas of its own and makes two frames ahead.
  const uint64_t eachBytes = (1 + kFramesAheadPerThread) * std::max<uint64_t>(imageBytes, 1);
  return static_cast<unsigned>(
      std::min<uint64_t>(byCores, *left / kEncodingMemoryShare / eachBytes));
}

void FitMemoryArenasToAddressSpace() {
#if defined(__GLIBC__)
  const std::optional<uint64_t> left = AddressSpaceLeft();
  if (!left) return;
  const uint64_t arenas = std::max<uint64_t>(*left / kArenaShare / kArenaBytes, 1);
  // A C library that cannot be told leaves its own count.
  static_cast<void>(mallopt(M_ARENA_MAX, static_cast<int>(std::min<uint64_t>(arenas, 1024))));
#endif
}

bool PicturesDrawnAhead(size_t pictureBytes, size_t framesAhead) {
  return pictureBytes <= kPicturesAheadBytes / std::max<size_t>(framesAhead, 1);
}

size_t FramesEncodedAhead(unsigned threads, size_t imageBytes) {
  const size_t least = size_t{threads} + 1;
  const size_t fitting = kFramesAheadBytes / std::max<size_t>(imageBytes, 1);
  return std::clamp<size_t>(fitting, least, std::max(least, kFramesAheadPerThread * threads));
}

}  // namespace tallowick
