// Turns the decoded frames of a picture stream into the pictures to show:
// a frame that says it is progressive as it is, an interlaced one as one
// picture per field, each at its own time (twice the frame rate). The
// fields are drawn motion-adaptively by libavfilter's bwdif: where the
// picture moves, the missing rows come from the field's own rows; where it
// stands still, from the other field, so that fine horizontal detail keeps
// its full height and does not flicker. Every frame keeps its pixel format
// and size.
//
// A stream whose frames all say progressive never meets the filter: its
// frames are handed on as they come, untouched, on the thread that decodes
// them. From the first interlaced frame on, the frames go to a thread of
// their own (the deinterlacing thread), which gives them to the filter
// (drawn in bands of rows on threads of their own: field_filter.h) and
// hands on the pictures, so that the fields of one frame are drawn while
// the next ones are decoded.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "common/threads/hand_over_queue.h"
#include "common/threads/thread.h"
#include "intake/pictures/field_filter.h"
#include "intake/reading/ffmpeg_owners.h"

namespace tallowick {

// When and for how long a picture is shown, in `timeBase`, and what became
// of its rows.
struct PictureTiming {
  AVRational timeBase{0, 1};
  int64_t start = AV_NOPTS_VALUE;  // AV_NOPTS_VALUE when not known
  int64_t duration = 0;            // 0 when not known
  // One field of an interlaced frame, shown for half the frame's time.
  bool field = false;
  // The picture's rows were narrowed from this width, its frame's, every
  // plane to the picture's width, its format `FieldFilter::NarrowedFormat`
  // of its frame's (0: they were not).
  int narrowedFrom = 0;
};

// Interlaced frames `fromWidth` wide whose rows go to bwdif narrowed to
// `toWidth`, every plane (see field_filter.h); none when 0.
struct FieldNarrowing {
  int fromWidth = 0;
  int toWidth = 0;
};

class Deinterlacer {
 public:
  // Receives each picture with its timing, in order; returns false to stop.
  // It may take the picture's reference (av_frame_move_ref). Called inside
  // `Push` until the first interlaced frame, on the deinterlacing thread
  // from then on (never on both at once).
  using PictureHandler = std::function<bool(AVFrame& picture, const PictureTiming& timing)>;

  // For the frames of a stream whose time stamps and durations (the
  // frames' best-effort time stamps and packet durations) are in
  // `timeBase`, whose frames last `frameDuration` there where a frame does
  // not say (0: not known), and whose field order as the file or the probe
  // gives it is `fieldOrder`. Frames are interlaced when they say so, or,
  // as long as the decoder has marked none of them, when the field order
  // says so. The pictures go to `onPicture`. The fields of frames of
  // `narrowing.fromWidth` columns are drawn from their rows narrowed, where
  // their pixel format allows (each such picture's timing says so).
  Deinterlacer(AVRational timeBase, int64_t frameDuration, AVFieldOrder fieldOrder,
               PictureHandler onPicture, FieldNarrowing narrowing = {});
  // Stops the deinterlacing thread, if it runs, and joins it; the pictures
  // not yet handed on are dropped.
  ~Deinterlacer();
  Deinterlacer(const Deinterlacer&) = delete;
  Deinterlacer& operator=(const Deinterlacer&) = delete;

  // Takes the next decoded frame (taking its reference or leaving it). A
  // frame that says progressive, before the first interlaced one, goes to
  // `onPicture` at once. From the first interlaced frame on, every frame
  // goes to the deinterlacing thread, which hands on the pictures of each
  // in order: every frame of that format and size through the filter,
  // which holds up to two frames before their pictures come and hands
  // frames that say progressive on as they are; one of another format or
  // size after the pictures of the frames before it. Where the filter
  // cannot be made for a frame (a pixel format bwdif does not take, a
  // picture too small) or fails, frames go on as they are. False once
  // `onPicture` has asked to stop.
  bool Push(AVFrame& frame);
  // The end of the stream: waits until the pictures of every frame pushed
  // have been handed on. False when `onPicture` asked to stop.
  bool Finish();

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

  // The deinterlacing thread: the frames of `frames_`, then, when the
  // stream ends, the pictures the filter still holds.
  void FilterFrames();
  // The deinterlacing thread: one frame, through the filter or as it is.
  // False when `onPicture` asked to stop.
  bool FilterFrame(AVFrame& frame);
  // Makes the filter for frames like `frame`; false when FFmpeg cannot.
  bool Open(const AVFrame& frame);
  // Lets the filter go, with whatever it holds.
  void Close();
  // Frames like `frame` go on as they are from now on.
  void Refuse(const AVFrame& frame);
  // Gives the filter `frame` (a reference to it), numbered as the next,
  // and hands on the pictures that come of the frames before; a failing
  // filter is let go.
  FieldFilter::Result Send(AVFrame& frame, bool copy);
  // Whether `frame` has the format and size the filter was made for.
  bool Fits(const AVFrame& frame) const;
  // Hands on every picture still to come of the filter, after a copy of
  // the last frame, and lets the filter go. False when `onPicture` asked
  // to stop.
  bool FinishFilter();
  // One picture of the filter's: timed by its frame and field, or dropped
  // where it comes of a copy; false when `onPicture` asked to stop.
  bool HandOn(AVFrame& picture);
  // The timing of the picture numbered `sequence` (twice the number of its
  // frame, plus one for a frame's second field); `deinterlaced` when the
  // filter drew it from one field.
  PictureTiming TimingOf(int64_t sequence, bool deinterlaced) const;
  // The timing of a frame handed on without the filter.
  PictureTiming TimingAsItIs(const AVFrame& frame) const;

  const AVRational timeBase_;
  const int64_t frameDuration_;
  const PictureHandler onPicture_;
  const FieldNarrowing narrowing_;
  // The stream's field order says its pictures are interlaced, and with
  // which field first.
  bool orderInterlaced_ = false;
  bool orderTopFieldFirst_ = true;

  // The calling thread's: the decoder has marked a frame interlaced, so
  // its frames say which they are.
  bool decoderMarksFrames_ = false;

  // Between the calling thread and the deinterlacing thread.
  HandOverQueue<FrameOwner> frames_;
  std::atomic<bool> stopped_{false};    // `onPicture` asked to stop
  std::atomic<bool> finishing_{false};  // the stream has ended: let all out
  std::atomic<bool> dropping_{false};   // stopping: hand nothing more on
  Thread thread_;

  // The deinterlacing thread's.
  std::unique_ptr<FieldFilter> filter_;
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
