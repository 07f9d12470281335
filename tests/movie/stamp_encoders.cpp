/*
 * Encodes a picture as a run of one repeated byte and, given a gate, lets a test steer when
 * encodings finish. An encoder reports to the gate before it makes its stream and again
 * afterwards, while the test holds pictures, waits for those reports and releases. One mutex
 * guards the gate's state, and both sides share one condition variable, so every waiter rechecks
 * its own condition.
 */
#include "stamp_encoders.h"

#include <new>
#include <vector>

namespace tallowick::testing {

namespace {

class StampEncoder : public FrameEncoder {
 public:
  explicit StampEncoder(EncodingGate* gate) : gate_(gate) {}

  bool EncodeFrame(const FrameImage& image, int, RowReadiness*, EncodedStream& stream) override {
    const uint8_t picture = image.pixels[0];
    if (gate_ != nullptr) gate_->Pass(picture, image.pixels);
    // Picture 3 gives 1021 bytes of 4; for picture 255 the byte wraps to 0.
    const std::vector<uint8_t> bytes(StampLength(picture), static_cast<uint8_t>(picture + 1));
    const bool assigned = stream.Assign(bytes.data(), bytes.size());
    if (gate_ != nullptr) gate_->Encoded(picture);
    return assigned;
  }

 private:
  EncodingGate* gate_;
};

}  // namespace

uint32_t StampLength(uint8_t picture) { return 1000 + 7 * uint32_t{picture}; }

// Wakes nobody, since one more held picture cannot end a wait.
void EncodingGate::Hold(uint8_t picture) {
  std::lock_guard<std::mutex> hold(lock_);
  held_.insert(picture);
}

void EncodingGate::Release(uint8_t picture) {
  std::lock_guard<std::mutex> hold(lock_);
  held_.erase(picture);
  changed_.notify_all();
}

void EncodingGate::WaitForBegun(uint32_t count) {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [&] { return begun_ >= count; });
}

void EncodingGate::WaitForEncoded(uint8_t picture) {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [&] { return encoded_.count(picture) != 0; });
}

void EncodingGate::Pass(uint8_t picture, const uint8_t* pixels) {
  std::unique_lock<std::mutex> hold(lock_);
  ++begun_;
  buffers_.insert(pixels);
  // Announced before the wait below, so that WaitForBegun also counts encodings still held.
  changed_.notify_all();
  changed_.wait(hold, [&] { return held_.count(picture) == 0; });
}

void EncodingGate::Encoded(uint8_t picture) {
  std::lock_guard<std::mutex> hold(lock_);
  encoded_.insert(picture);
  changed_.notify_all();
}

size_t EncodingGate::distinctBuffers() {
  std::lock_guard<std::mutex> hold(lock_);
  return buffers_.size();
}

std::unique_ptr<FrameEncoder> StampEncoders::MakeEncoder() {
  if (onlyOnThisThread_ && std::this_thread::get_id() != thisThread_) throw std::bad_alloc();
  return std::make_unique<StampEncoder>(gate_);
}

}  // namespace tallowick::testing
