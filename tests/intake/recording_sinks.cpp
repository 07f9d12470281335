// The recording picture sink's work on every picture it is handed: built
// with optimisation in the sanitizer builds too (tests/intake/CMakeLists.txt).
#include "intake/recording_sinks.h"

namespace tallowick::testing {

std::vector<uint8_t> PictureBytes(const PicturePixels& pixels) {
  // A picture that is not planar is copied in one run of `length` bytes, so padding between its
  // rows stays in the result.
  if (!pixels.planar()) return {pixels.bits.get(), pixels.bits.get() + pixels.length};
  const PlanarPicture& picture = pixels.planes;
  std::vector<uint8_t> bytes;
  // Stepping by the stride but copying only `rowBytes` drops the padding: 6 bytes a row at a
  // stride of 8 skips 2.
  const auto add = [&bytes](const uint8_t* plane, ptrdiff_t stride, int32_t rowBytes,
                            int32_t rows) {
    for (int32_t row = 0; row < rows; ++row)
      bytes.insert(bytes.end(), plane + row * stride, plane + row * stride + rowBytes);
  };
  const int32_t sampleBytes = picture.sampleBytes();
  add(picture.luma, picture.lumaStride, picture.width * sampleBytes, picture.height);
  if (picture.format.storage.layout == ChromaLayout::nv12) {
    // Here both chroma samples alternate in the one plane at `cb`, hence twice the row bytes; `cr`
    // is not read.
    add(picture.cb, picture.cbStride, 2 * picture.chromaWidth() * sampleBytes,
        picture.chromaHeight());
  } else {
    add(picture.cb, picture.cbStride, picture.chromaWidth() * sampleBytes, picture.chromaHeight());
    add(picture.cr, picture.crStride, picture.chromaWidth() * sampleBytes, picture.chromaHeight());
  }
  return bytes;
}

uint64_t Digest(const std::vector<uint8_t>& bytes) {
  uint64_t digest = 14695981039346656037u;
  // The product wraps modulo 2^64; no bytes at all give the starting value.
  for (uint8_t byte : bytes) digest = (digest ^ byte) * 1099511628211u;
  return digest;
}

void RecordingPictureSink::PushVideoSample(const VideoInfoHeader& format, int64_t startTime,
                                           int64_t duration, PicturePixels pixels) {
  std::lock_guard<std::mutex> hold(lock);
  threads.insert(std::this_thread::get_id());
  // Compared before the end check below, so that the final picture is checked too, when the end
  // arrives.
  if (last.bits != nullptr && PictureBytes(last) != lastBytes) ++changedWhileHeld;
  // Null `bits` mark the end, so planar pictures must have them set as well.
  if (pixels.bits == nullptr) {
    ++ends;
    return;
  }
  if (ends > 0) ++afterEnd;
  lastBytes = PictureBytes(pixels);
  // `startTimes` is still empty only for the first picture, so it must be appended to after this
  // block.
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

}  // namespace tallowick::testing
