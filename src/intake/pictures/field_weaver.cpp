#include "intake/pictures/field_weaver.h"

#include <algorithm>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include "common/threads/resource_shortage.h"

namespace tallowick {

namespace {

// Rows of the made frames start on multiples of this many bytes.
constexpr int kRowAlignment = 64;

// Whether fields of `format` can be woven: rows in memory of their own,
// without a palette beside them.
bool Weavable(int format) {
  const AVPixFmtDescriptor* pixel = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
  return pixel != nullptr && (pixel->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL)) == 0;
}

bool Pair(const AVFrame& first, const AVFrame& second) {
  return (first.top_field_first != 0) != (second.top_field_first != 0) &&
         first.width == second.width && first.height == second.height &&
         first.format == second.format;
}

// The two fields' time together; 0 when either is not known.
int64_t BothDurations(const AVFrame& first, const AVFrame& second) {
  int64_t both = 0;
  if (first.pkt_duration <= 0 || second.pkt_duration <= 0 ||
      __builtin_add_overflow(first.pkt_duration, second.pkt_duration, &both))
    return 0;
  return both;
}

// Plane `plane` of `field`, rows of `rowBytes`, into every other row of
// `frame`'s from row `parity` (0 the top one) on.
void IntoRowsOf(AVFrame& frame, int parity, const AVFrame& field, int plane, int rowBytes,
                int chromaShift) {
  const int shift = plane == 1 || plane == 2 ? chromaShift : 0;
  const int fieldRows = AV_CEIL_RSHIFT(field.height, shift);
  const int frameRows = AV_CEIL_RSHIFT(frame.height, shift);
  const int rows = std::min(fieldRows, (frameRows - parity + 1) / 2);
  av_image_copy_plane(frame.data[plane] + ptrdiff_t{parity} * frame.linesize[plane],
                      2 * frame.linesize[plane], field.data[plane], field.linesize[plane], rowBytes,
                      rows);
}

}  // namespace

bool FieldWeaver::Push(AVFrame& picture) {
  if (!picture.interlaced_frame || !Weavable(picture.format)) {
    if (waiting_ && !HandOnLone()) return false;
    return onFrame_(picture);
  }
  if (waiting_) {
    if (Pair(*waiting_, picture)) {
      FrameOwner frame = Woven(*waiting_, &picture);
      waiting_.reset();
      lastWasLone_ = false;
      return HandOnMade(std::move(frame));
    }
    if (!HandOnLone()) return false;
  }
  waiting_.reset(av_frame_alloc());
  if (!waiting_) {
    NoteResourceShortage(ResourceShortage::memory);
    return false;
  }
  av_frame_move_ref(waiting_.get(), &picture);
  return true;
}

bool FieldWeaver::Finish() { return !waiting_ || HandOnLone(); }

bool FieldWeaver::HandOnLone() {
  const FrameOwner lone = std::move(waiting_);
  const bool drawn = lastWasLone_;
  lastWasLone_ = true;
  return !drawn || HandOnMade(Woven(*lone, nullptr));
}

bool FieldWeaver::HandOnMade(FrameOwner frame) {
  if (!frame) {
    NoteResourceShortage(ResourceShortage::memory);
    return false;
  }
  return onFrame_(*frame);
}

FrameOwner FieldWeaver::Woven(const AVFrame& first, const AVFrame* second) {
  const AVPixFmtDescriptor* pixel = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(first.format));
  int rowBytes[4] = {};
  FrameOwner frame(av_frame_alloc());
  if (pixel == nullptr || !frame ||
      av_image_fill_linesizes(rowBytes, static_cast<AVPixelFormat>(first.format), first.width) < 0)
    return nullptr;
  frame->format = first.format;
  frame->width = first.width;
  frame->height = 2 * first.height;
  if (!GiveMemory(*frame) || av_frame_copy_props(frame.get(), &first) < 0) return nullptr;
  // The top field's rows are the even ones; a field drawn alone gives both.
  const bool firstOnTop = second == nullptr || first.top_field_first != 0;
  const AVFrame& other = second != nullptr ? *second : first;
  for (int plane = 0; plane < av_pix_fmt_count_planes(static_cast<AVPixelFormat>(first.format));
       ++plane) {
    IntoRowsOf(*frame, firstOnTop ? 0 : 1, first, plane, rowBytes[plane], pixel->log2_chroma_h);
    IntoRowsOf(*frame, firstOnTop ? 1 : 0, other, plane, rowBytes[plane], pixel->log2_chroma_h);
  }
  frame->interlaced_frame = second != nullptr ? 1 : 0;
  frame->top_field_first = second != nullptr && first.top_field_first != 0 ? 1 : 0;
  if (second != nullptr) {
    frame->pkt_duration = BothDurations(first, *second);
    frame->decode_error_flags |= second->decode_error_flags;
  }
  return frame;
}

bool FieldWeaver::GiveMemory(AVFrame& frame) {
  const AVPixelFormat format = static_cast<AVPixelFormat>(frame.format);
  const int bytes = av_image_get_buffer_size(format, frame.width, frame.height, kRowAlignment);
  if (bytes <= 0) return false;
  if (!memory_ || bytes != memoryBytes_) {
    // The frames of the old size go back to their pool, which goes with
    // the last of them.
    memory_.reset(av_buffer_pool_init(static_cast<size_t>(bytes) + kRowAlignment, av_buffer_alloc));
    memoryBytes_ = bytes;
    if (!memory_) return false;
  }
  frame.buf[0] = av_buffer_pool_get(memory_.get());
  if (frame.buf[0] == nullptr ||
      av_image_fill_arrays(frame.data, frame.linesize, frame.buf[0]->data, format, frame.width,
                           frame.height, kRowAlignment) < 0)
    return false;
  frame.extended_data = frame.data;
  return true;
}

}  // namespace tallowick
