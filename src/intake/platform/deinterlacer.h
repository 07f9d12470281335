// Turns the decoded frames of a picture stream into the pictures to show:
// a frame that says it is progressive as it is, an interlaced one as one
// picture per field, each at its own time (twice the frame rate). The
// fields are drawn motion-adaptively by libavfilter's bwdif: where the
// picture moves, the missing rows come from the field's own rows; where it
// stands still, from the other field, so that fine horizontal detail keeps
// its full height and does not flicker. Every frame keeps its pixel format
// and size. A stream whose frames all say progressive never meets the
// filter: its frames are handed on as they come, untouched.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "intake/platform/ffmpeg_owners.h"

namespace tallowick {

// When and for how long a picture is shown, in `timeBase`.
struct PictureTiming {
  AVRational timeBase{0, 1};
  int64_t start = AV_NOPTS_VALUE;  // AV_NOPTS_VALUE when not known
  int64_t duration = 0;            // 0 when not known
  // One field of an interlaced frame, shown for half the frame's time.
  bool field = false;
};

class Deinterlacer {
 public:
  // Receives each picture with its timing; returns false to stop. It may
  // take the picture's reference (av_frame_move_ref).
  using PictureHandler = std::function<bool(AVFrame& picture, const PictureTiming& timing)>;

  // For the frames of a stream whose time stamps and durations (the
  // frames' best-effort time stamps and packet durations) are in
  // `timeBase`, whose frames last `frameDuration` there where a frame does
  // not say (0: not known), and whose field order as the file or the probe
  // gives it is `fieldOrder`. Frames are interlaced when they say so, or,
  // as long as the decoder has marked none of them, when the field order
  // says so.
  Deinterlacer(AVRational timeBase, int64_t frameDuration, AVFieldOrder fieldOrder);
  Deinterlacer(const Deinterlacer&) = delete;
  Deinterlacer& operator=(const Deinterlacer&) = delete;

  // Takes the next decoded frame (taking its reference or leaving it) and
  // hands on each picture that is ready, in order; the filter holds up to
  // two frames before their pictures come. From the first interlaced frame
  // on, every frame of that format and size goes through the filter, which
  // hands frames that say progressive on as they are; one of another format
  // or size first lets the pictures of the frames before it out. Where the
  // filter cannot be made for a frame (a pixel format bwdif does not take,
  // a picture too small) or fails, frames go on as they are. False when
  // `onPicture` asked to stop.
  bool Push(AVFrame& frame, const PictureHandler& onPicture);
  // The end of the stream: hands on the pictures of the frames the filter
  // still holds. False when `onPicture` asked to stop.
  bool Finish(const PictureHandler& onPicture);

 private:
  // What the filter needs to know of a frame it was given, to time its
  // pictures.
  struct SentFrame {
    int64_t start = AV_NOPTS_VALUE;
    int64_t duration = 0;
    bool interlaced = false;
    // A copy of the first or last frame, given so that the filter has a
    // frame before the first and after the last to compare with: its
    // pictures are not handed on.
    bool copy = false;
  };

  // Makes the filter for frames like `frame`; false when FFmpeg cannot.
  bool Open(const AVFrame& frame);
  // Gives the filter `frame` (taking its reference), numbered as the next;
  // false, with `frame` left as it was, when the filter fails.
  bool Send(AVFrame& frame, bool copy);
  // Lets the filter go, with whatever it holds.
  void Close();
  // Frames like `frame` go on as they are from now on.
  void Refuse(const AVFrame& frame);
  // Whether `frame` has the format and size the filter was made for.
  bool Fits(const AVFrame& frame) const;
  // Hands on the pictures that the filter has ready; with `ending`, after
  // a copy of the last frame and then the end, all of them. False when `onPicture`
  // asked to stop; a failing filter is let go.
  bool Drain(const PictureHandler& onPicture, bool ending);
  // The timing of the picture numbered `sequence` (twice the number of its
  // frame, plus one for a frame's second field); `deinterlaced` when the
  // filter drew it from one field.
  PictureTiming TimingOf(int64_t sequence, bool deinterlaced) const;
  // The timing of a frame handed on without the filter.
  PictureTiming TimingAsItIs(const AVFrame& frame) const;

  const AVRational timeBase_;
  const int64_t frameDuration_;
  // The stream's field order says its pictures are interlaced, and with
  // which field first.
  const bool orderInterlaced_;
  bool orderTopFieldFirst_ = true;
  // The decoder has marked a frame interlaced: its frames say which they
  // are.
  bool decoderMarksFrames_ = false;
  FilterGraphOwner graph_;
  AVFilterContext* source_ = nullptr;  // owned by graph_
  AVFilterContext* sink_ = nullptr;    // owned by graph_
  FrameOwner picture_;
  int width_ = 0;
  int height_ = 0;
  int format_ = AV_PIX_FMT_NONE;
  // The format and size for which the filter could not be made: frames
  // like it go on as they are, without trying again for each.
  int refusedWidth_ = 0;
  int refusedHeight_ = 0;
  int refusedFormat_ = AV_PIX_FMT_NONE;
  // The frames given to the filter whose pictures may still come, from the
  // frame numbered `firstSent_`; each is sent with its number as its time
  // stamp, so that a picture's time stamp tells its frame and field.
  std::deque<SentFrame> sent_;
  int64_t firstSent_ = 0;
  // The last frame given to the filter, for the copy after it.
  FrameOwner last_;
};

}  // namespace tallowick
