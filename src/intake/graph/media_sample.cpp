/*
 * Keeps one block of data with its times and hands both out through status codes. The data is the
 * sample's own buffer or, while a frame is held, that frame's first plane, which takes precedence.
 * The values derived from the frame are set anew whenever the held frame changes, so they never
 * outlast it.
 */
#include "intake/graph/media_sample.h"

#include "intake/reading/content_light.h"

namespace tallowick {

HRESULT MediaSample::GetTime(int64_t* start, int64_t* end) const {
  if (start == nullptr || end == nullptr) return E_POINTER;
  if (!hasTime_) return VFW_E_SAMPLE_TIME_NOT_SET;
  *start = start_;
  // A lone start of 500 gives the end 501; only the status tells this from a real stop time.
  if (!hasStopTime_) {
    *end = start_ + 1;
    return VFW_S_NO_STOP_TIME;
  }
  *end = end_;
  return S_OK;
}

HRESULT MediaSample::GetMediaTime(int64_t* start, int64_t* end) const {
  if (start == nullptr || end == nullptr) return E_POINTER;
  if (!hasMediaTime_) return VFW_E_MEDIA_TIME_NOT_SET;
  *start = mediaStart_;
  *end = mediaEnd_;
  return S_OK;
}

HRESULT MediaSample::GetPointer(uint8_t** buffer) const {
  if (buffer == nullptr) return E_POINTER;
  if (frame_) {
    *buffer = frame_->data[0];
  } else {
    *buffer = buffer_.empty() ? nullptr : const_cast<uint8_t*>(buffer_.data());
  }
  return S_OK;
}

std::shared_ptr<const uint8_t> MediaSample::ShareData() const {
  uint8_t* data = nullptr;
  GetPointer(&data);
  if (data == nullptr) return nullptr;
  // The result points at the data but counts as a reference to the whole sample, which keeps its
  // buffer or frame alive.
  if (std::shared_ptr<const MediaSample> self = weak_from_this().lock())
    return std::shared_ptr<const uint8_t>(self, data);
  if (frame_) {
    std::shared_ptr<AVFrame> reference(av_frame_clone(frame_.get()), FrameFree());
    if (!reference) return nullptr;
    return std::shared_ptr<const uint8_t>(reference, reference->data[0]);
  }
  auto copy = std::make_shared<std::vector<uint8_t>>(buffer_);
  return std::shared_ptr<const uint8_t>(copy, copy->data());
}

void MediaSample::SetTime(const int64_t* start, const int64_t* end) {
  hasTime_ = start != nullptr;
  // A stop time given without a start is ignored.
  hasStopTime_ = hasTime_ && end != nullptr;
  start_ = hasTime_ ? *start : 0;
  end_ = hasStopTime_ ? *end : 0;
}

void MediaSample::SetMediaTime(const int64_t* start, const int64_t* end) {
  hasMediaTime_ = start != nullptr && end != nullptr;
  mediaStart_ = hasMediaTime_ ? *start : 0;
  mediaEnd_ = hasMediaTime_ ? *end : 0;
}

uint8_t* MediaSample::Allocate(size_t capacity) {
  ReleaseFrame();
  // The buffer never shrinks: after 4000 bytes, a request for 1000 keeps all 4000.
  if (buffer_.size() < capacity) buffer_.resize(capacity);
  return buffer_.data();
}

void MediaSample::HoldFrame(FrameOwner frame) {
  frame_ = std::move(frame);
  planes_ = Planes();
  contentPeak_ = 0;
  // Reset with every change of frame, so SetNarrowedWidth has to come after HoldFrame. The resets
  // stand before the null check because ReleaseFrame passes null.
  narrowedWidth_ = 0;
  if (!frame_) return;
  contentPeak_ = ContentPeakOfFrame(*frame_);
  for (int plane = 0; plane < 3; ++plane) {
    planes_.data[plane] = frame_->data[plane];
    planes_.stride[plane] = frame_->linesize[plane];
  }
}

void MediaSample::ReleaseFrame() { HoldFrame(nullptr); }

}  // namespace tallowick
