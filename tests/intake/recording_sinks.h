// Picture and sound sinks that keep what the decoding side hands them, for
// looking at after a run. Safe from the streaming threads.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "common/sample_sinks.h"

namespace tallowick::testing {

// The bytes of a picture: its rows as handed over for 24-bit pictures; for
// YCbCr planes each plane's rows without their padding, one plane after the
// other (the layout of the ffmpeg tool's raw pictures, words in the
// machine's order).
inline std::vector<uint8_t> PictureBytes(const PicturePixels& pixels) {
  if (!pixels.planar()) return {pixels.bits.get(), pixels.bits.get() + pixels.length};
  const PlanarPicture& picture = pixels.planes;
  std::vector<uint8_t> bytes;
  const auto add = [&bytes](const uint8_t* plane, ptrdiff_t stride, int32_t rowBytes,
                            int32_t rows) {
    for (int32_t row = 0; row < rows; ++row)
      bytes.insert(bytes.end(), plane + row * stride, plane + row * stride + rowBytes);
  };
  const int32_t sampleBytes = picture.sampleBytes();
  add(picture.luma, picture.lumaStride, picture.width * sampleBytes, picture.height);
  if (picture.format.storage.layout == ChromaLayout::nv12) {
    add(picture.cb, picture.cbStride, 2 * picture.chromaWidth() * sampleBytes,
        picture.chromaHeight());
  } else {
    add(picture.cb, picture.cbStride, picture.chromaWidth() * sampleBytes, picture.chromaHeight());
    add(picture.cr, picture.crStride, picture.chromaWidth() * sampleBytes, picture.chromaHeight());
  }
  return bytes;
}

// A 64-bit FNV-1a digest of `bytes`, to tell pictures apart.
inline uint64_t Digest(const std::vector<uint8_t>& bytes) {
  uint64_t digest = 14695981039346656037u;
  for (uint8_t byte : bytes) digest = (digest ^ byte) * 1099511628211u;
  return digest;
}

class RecordingPictureSink : public PictureSink {
 public:
  // Keeps the last picture until the next one comes, and checks then that
  // its bytes are still the ones it was handed over with.
  void PushVideoSample(const VideoInfoHeader& format, int64_t startTime, int64_t duration,
                       PicturePixels pixels) override {
    std::lock_guard<std::mutex> hold(lock);
    threads.insert(std::this_thread::get_id());
    if (last.bits != nullptr && PictureBytes(last) != lastBytes) ++changedWhileHeld;
    if (pixels.bits == nullptr) {
      ++ends;
      return;
    }
    if (ends > 0) ++afterEnd;
    lastBytes = PictureBytes(pixels);
    if (startTimes.empty()) {
      firstFormat = format;
      firstPlanar = pixels.planar();
      firstPlanes = pixels.planes;
      firstPlanes.luma = firstPlanes.cb = firstPlanes.cr = nullptr;
      firstPicture = lastBytes;
    }
    formats.insert(pixels.planar() ? static_cast<int>(pixels.planes.format.storage.layout) : -1);
    sizes.insert({format.bmiHeader.biWidth, format.bmiHeader.biHeight});
    startTimes.push_back(startTime);
    durations.push_back(duration);
    digests.push_back(Digest(lastBytes));
    last = pixels;
    lengths.push_back(pixels.length);
  }

  std::mutex lock;
  std::set<std::thread::id> threads;
  int ends = 0;
  int afterEnd = 0;
  VideoInfoHeader firstFormat{};
  // The first picture: whether it came as planes, their layout, colours
  // and turn (the pointers left out: holding a second picture could starve
  // the decoding side), and its bytes.
  bool firstPlanar = false;
  PlanarPicture firstPlanes;
  std::vector<uint8_t> firstPicture;
  // The layouts handed over (-1 for 24-bit rows) and the sizes in the
  // pictures' bitmap headers.
  std::set<int> formats;
  std::set<std::pair<int32_t, int32_t>> sizes;
  std::vector<int64_t> startTimes;
  std::vector<int64_t> durations;
  // Each picture's bytes, digested (`Digest`).
  std::vector<uint64_t> digests;
  std::vector<int32_t> lengths;
  PicturePixels last;  // the last picture, kept
  std::vector<uint8_t> lastBytes;
  // Pictures whose bytes changed while the sink held them.
  int changedWhileHeld = 0;
};

class RecordingSoundSink : public SoundSink {
 public:
  void PushAudioData(int64_t startTime, const uint8_t* data, int32_t length) override {
    std::lock_guard<std::mutex> hold(lock);
    threads.insert(std::this_thread::get_id());
    if (data == nullptr) {
      ++ends;
      return;
    }
    if (ends > 0) ++afterEnd;
    bytes.insert(bytes.end(), data, data + length);
    blockLengths.push_back(length);
    blockStartTimes.push_back(startTime);
    if (length > largestBlock) largestBlock = length;
  }

  std::mutex lock;
  std::set<std::thread::id> threads;
  int ends = 0;
  int afterEnd = 0;
  std::vector<uint8_t> bytes;
  std::vector<int32_t> blockLengths;
  std::vector<int64_t> blockStartTimes;
  int32_t largestBlock = 0;
};

}  // namespace tallowick::testing
