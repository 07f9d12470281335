#include "jpeg/encoding/jpeg_frame_encoder.h"

#include <csetjmp>
#include <cstring>
#include <utility>

#include "jpeg/encoding/bitmap_layout.h"

namespace tallowick {
namespace {

// Spare bytes behind the row: the last blue-green-red group of a row whose
// stride is not a multiple of 3 reaches up to two bytes past it.
constexpr size_t rowBufferSpare = 4;

void SwapBlueAndRed(JSAMPLE* row, int32_t stride) {
  for (int32_t offset = 0; offset < stride; offset += 3) {
    std::swap(row[offset], row[offset + 2]);
  }
}

}  // namespace

bool EncodeFrame(const void* description, size_t descriptionSize, FrameCompressor& frameCompressor,
                 const uint8_t* pixels, int quality, RowReadiness* rowsReady) {
  const JpegLibrary& library = frameCompressor.library();
  const j_compress_ptr compressor = frameCompressor.record();
  BitmapLayout layout;
  if (!ReadBitmapLayout(description, descriptionSize, layout)) return false;
  if (layout.bitCount != 24) return false;
  // A compressor the library failed in is not called again.
  if (frameCompressor.failed()) return false;
  // Where an error of the library comes back (jpeg_errors.h): the stream is
  // not written whole.
  if (setjmp(frameCompressor.errors().exit) != 0) return false;

  compressor->image_width = static_cast<JDIMENSION>(layout.width);
  compressor->image_height = layout.rowCount;
  compressor->input_components = 3;
  // Blue-green-red rows give the same stream as the red-green-blue ones the
  // copy would make; the library then reads them where they are.
  const bool bgrRows = library.acceptsBgrRows;
  compressor->in_color_space = bgrRows ? JCS_EXT_BGR : JCS_RGB;
  library.jpeg_set_defaults(compressor);
  if (quality > 0) library.jpeg_set_quality(compressor, quality, FALSE);
  library.jpeg_start_compress(compressor, TRUE);

  const size_t stride = static_cast<size_t>(layout.stride);
  // Where the library takes blue-green-red rows, each row is handed over in
  // place; otherwise it is copied and its blue and red swapped.
  JSAMPROW rowBuffer = nullptr;
  if (!bgrRows) {
    rowBuffer = static_cast<JSAMPROW>(compressor->mem->alloc_small(
        reinterpret_cast<j_common_ptr>(compressor), JPOOL_IMAGE, stride + rowBufferSpare));
  }
  // Top rows known to be finished; rows are taken top first either way.
  uint32_t rowsFinished = rowsReady == nullptr ? layout.rowCount : 0;
  for (uint32_t row = 0; row < layout.rowCount; ++row) {
    if (row >= rowsFinished) rowsFinished = rowsReady->WaitForRows(row + 1);
    const uint32_t rowInMemory = layout.bottomUp ? layout.rowCount - 1 - row : row;
    const uint8_t* pixelRow = pixels + static_cast<size_t>(rowInMemory) * stride;
    // The library only reads the rows it is given.
    JSAMPROW rowPointer = const_cast<JSAMPROW>(pixelRow);
    if (rowBuffer != nullptr) {
      std::memcpy(rowBuffer, pixelRow, stride);
      SwapBlueAndRed(rowBuffer, layout.stride);
      rowPointer = rowBuffer;
    }
    library.jpeg_write_scanlines(compressor, &rowPointer, 1);
  }
  library.jpeg_finish_compress(compressor);
  return true;
}

}  // namespace tallowick
