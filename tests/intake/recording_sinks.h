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
std::vector<uint8_t> PictureBytes(const PicturePixels& pixels);

// A 64-bit FNV-1a digest of `bytes`, to tell pictures apart.
uint64_t Digest(const std::vector<uint8_t>& bytes);

class RecordingPictureSink : public PictureSink {
 public:
  // Keeps the last picture until the next one comes, and checks then that
  // its bytes are still the ones it was handed over with.
  void PushVideoSample(const VideoInfoHeader& format, int64_t startTime, int64_t duration,
                       PicturePixels pixels) override;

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
