// Stand-in encoders for frames encoded on several threads: the stream of a
// picture follows from its first byte alone, so that the same picture gives
// the same stream from any encoder, and a gate holds chosen pictures in the
// encoder until the test lets them go, so that frames finish in the order
// the test chooses.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "movie/frame_encoder.h"

namespace tallowick::testing {

// The stream of picture k (the first byte of its image): 1000 + 7 k bytes of
// k + 1, so that neighbouring pictures differ in bytes and in pad bytes.
uint32_t StampLength(uint8_t picture);

// Holds the encoding of chosen pictures until they are let go.
class EncodingGate {
 public:
  // From now on the encoding of `picture` waits in the encoder.
  void Hold(uint8_t picture);
  void Release(uint8_t picture);
  // Returns once `count` encodings in all have begun.
  void WaitForBegun(uint32_t count);
  // Returns once `picture` has been encoded.
  void WaitForEncoded(uint8_t picture);

  // Called by the encoders.
  void Pass(uint8_t picture, const uint8_t* pixels);
  void Encoded(uint8_t picture);
  // Distinct pixel buffers that images came in.
  size_t distinctBuffers();

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::set<uint8_t> held_;
  std::set<uint8_t> encoded_;
  std::set<const uint8_t*> buffers_;
  uint32_t begun_ = 0;
};

// Makes stamp encoders, all passing `gate` when it is given. With
// `onlyOnThisThread`, asked on any other thread than the one that made the
// maker it throws std::bad_alloc instead.
class StampEncoders : public FrameEncoderMaker {
 public:
  explicit StampEncoders(EncodingGate* gate = nullptr, bool onlyOnThisThread = false)
      : gate_(gate), onlyOnThisThread_(onlyOnThisThread) {}

  std::unique_ptr<FrameEncoder> MakeEncoder() override;

 private:
  EncodingGate* gate_;
  bool onlyOnThisThread_;
  std::thread::id thisThread_ = std::this_thread::get_id();
};

}  // namespace tallowick::testing
