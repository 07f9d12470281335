// Weaves the fields of a stream coded as fields, each decoded as a picture
// of its own (field_coding.h), in pairs into frames of the whole height,
// which then go to the deinterlacer like the frames of any interlaced
// stream (deinterlacer.h: one picture per field, drawn motion-adaptively).
//
// A field and the one after it, of the other parity and of the same size
// and pixel format, become one frame of twice the rows: the top field's
// rows the frame's even ones (from the top, row 0), the bottom field's the
// odd ones, every plane alike. The frame says it is interlaced, with the
// first field's parity first; it has the first field's properties and time
// stamp and lasts both fields' time, so that the pictures drawn of it keep
// the fields' own times. The fields are paired in the order they come,
// whichever parity comes first.
//
// A field without such a pair (a stream that starts or ends on a lone
// field, a field lost to damage) is left out: the picture before it shows
// for its time too, and the movie's frames before the first picture show
// the first one. Where the field before it had no pair either, as in a
// stream whose fields never pair, the field is drawn alone instead, each
// of its rows twice, as a frame that says progressive, at its own time and
// for its own duration: such a stream still shows all but its first field.
//
// Pictures that are not fields (not marked interlaced), and fields in a
// hardware decoder's memory or of a palette, go on as they are, after any
// field waiting for its pair.
#pragma once

#include <functional>

#include "intake/reading/ffmpeg_owners.h"

namespace tallowick {

class FieldWeaver {
 public:
  // Receives each frame, in order; returns false to stop. It may take the
  // frame's reference (av_frame_move_ref).
  using FrameHandler = std::function<bool(AVFrame& frame)>;

  explicit FieldWeaver(FrameHandler onFrame) : onFrame_(std::move(onFrame)) {}
  FieldWeaver(const FieldWeaver&) = delete;
  FieldWeaver& operator=(const FieldWeaver&) = delete;

  // Takes the next decoded picture (taking its reference or leaving it):
  // a field waits for the next picture, which may be its pair; anything
  // else goes on. False once `onFrame` has asked to stop, or when there is
  // no memory for a frame (a shortage is then noted).
  bool Push(AVFrame& picture);
  // The end of the stream: a field still waiting is a lone one. False as
  // `Push`.
  bool Finish();

 private:
  // The field waiting, which has no pair: left out or drawn alone.
  bool HandOnLone();
  // Hands on `frame`, woven or doubled here; false as `Push`.
  bool HandOnMade(FrameOwner frame);
  // A frame of twice the rows of `first`: woven of it and `second`, or,
  // with `second` null, of `first`'s rows each twice; null when there is
  // no memory for it.
  FrameOwner Woven(const AVFrame& first, const AVFrame* second);
  // Gives `frame` (of its format and size) rows of memory of its own;
  // false when there is none.
  bool GiveMemory(AVFrame& frame);

  const FrameHandler onFrame_;
  // The field that came last, while it may still get its pair.
  FrameOwner waiting_;
  // The field before the one waiting had no pair.
  bool lastWasLone_ = false;
  // The made frames' memory, used again once a frame is let go: a new
  // block for each would be new pages for the system to map.
  BufferPoolOwner memory_;
  int memoryBytes_ = 0;
};

}  // namespace tallowick
