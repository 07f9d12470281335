#include "intake/capture_renderer.h"

#include <cstring>

namespace tallowick {

CaptureRenderer::CaptureRenderer(PictureSink& pictures)
    : BaseRenderer(CLSID_CaptureRenderer), pictures_(pictures) {}

HRESULT CaptureRenderer::CheckMediaType(const MediaType& type) {
  if (type.formattype != FORMAT_VideoInfo) return E_INVALIDARG;
  if (type.majortype != MEDIATYPE_Video) return E_FAIL;
  if (type.subtype != requestedSubtype) return E_FAIL;
  return S_OK;
}

HRESULT CaptureRenderer::SetMediaType(const MediaType& type) {
  if (type.format.size() < sizeof(VideoInfoHeader)) return VFW_E_TYPE_NOT_ACCEPTED;
  std::memcpy(&videoFormat, type.format.data(), sizeof(VideoInfoHeader));
  return S_OK;
}

HRESULT CaptureRenderer::DoRenderSample(MediaSample& sample) {
  int64_t start = 0;
  int64_t end = 0;
  if (Failed(sample.GetTime(&start, &end))) {
    // No time stamps: the media times place the picture instead.
    if (Failed(sample.GetMediaTime(&start, &end))) return S_OK;
    if (frameFormat) start *= frameDuration;
  }
  uint8_t* data = nullptr;
  sample.GetPointer(&data);
  if (data != nullptr)
    pictures_.PushVideoSample(videoFormat, start, data, sample.GetActualDataLength());
  return S_OK;
}

HRESULT CaptureRenderer::EndOfStream() {
  pictures_.PushVideoSample(videoFormat, 0, nullptr, 0);
  return BaseRenderer::EndOfStream();
}

}  // namespace tallowick
