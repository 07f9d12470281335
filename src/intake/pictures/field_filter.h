// libavfilter's bwdif over a stream of frames of one pixel format and size,
// sending one picture per field, with the work shared between threads by
// bands of rows: each band, with a few rows above and below it for the
// filter to look at, goes through a bwdif of its own on a thread of its
// own, which writes the band's rows of each picture into the whole
// picture. The pictures are those of one bwdif over the whole frames, row
// for row, but no band waits for the others between two planes or two
// fields, as bwdif's own slice threads do.
//
// Frames much wider than what they are drawn on may be narrowed first, each
// band its own rows (row_narrowing.h), every plane to the same number of
// columns (so 4:2:0 becomes 4:4:0, 4:2:2 4:4:4), so that bwdif draws the
// fields of fewer samples; the pictures it draws then have the narrowed
// width and format, those it hands on as they are the frame's own.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "common/threads/hand_over_queue.h"
#include "common/threads/mutex.h"
#include "common/threads/thread.h"
#include "intake/pictures/row_narrowing.h"
#include "intake/reading/ffmpeg_owners.h"

namespace tallowick {

class FieldFilter {
 public:
  // Receives each picture, its time stamp as the filter gives it (twice
  // the time stamp of its frame, plus one for the second field); returns
  // false to stop. It may take the picture's reference.
  using PictureHandler = std::function<bool(AVFrame& picture)>;

  enum class Result {
    done,     // every picture that is ready has been handed on
    stopped,  // the handler asked to stop
    failed,   // FFmpeg failed; the pictures the filter held are lost
  };

  // A filter for frames like `frame` in `bands` bands of rows (fewer where
  // the picture is too low for that many, or where the system lets fewer of
  // their threads start; throws what a thread's start throws when not one
  // can), `options` being bwdif's; null when FFmpeg cannot make it (a pixel format bwdif does not
  // take, a picture too small). With `narrowedWidth` between 0 and the frame's width, frames of the
  // formats that have a `NarrowedFormat` are narrowed before bwdif, every plane to that width
  // (where every plane of the frames is wider).
  static std::unique_ptr<FieldFilter> Open(const AVFrame& frame, int bands, const char* options,
                                           int narrowedWidth = 0);
  // The format of narrowed frames of `format`: the same samples in planes as
  // wide as the luma plane (4:2:0 to 4:4:0, 4:2:2 to 4:4:4, 4:4:4 and grey
  // as they are); AV_PIX_FMT_NONE for the formats that are not narrowed.
  // Only planar formats of the machine's own order, of samples of one byte
  // or two, have one.
  static AVPixelFormat NarrowedFormat(AVPixelFormat format);
  // Stops the bands' threads and joins them.
  ~FieldFilter();
  FieldFilter(const FieldFilter&) = delete;
  FieldFilter& operator=(const FieldFilter&) = delete;

  // Gives the filter `frame` (a reference to it; `frame` itself is left
  // as it is), of the format and size the filter was made for, its time
  // stamp one above the frame's before it; then hands `onPicture` the
  // pictures that the frame before it let out, in order, waiting for the
  // bands to draw them (so the bands draw a frame's pictures while the
  // caller hands on those of the one before).
  Result Send(const AVFrame& frame, const PictureHandler& onPicture);
  // The end of the frames: hands `onPicture` every picture still to come.
  Result Finish(const PictureHandler& onPicture);

 private:
  struct Band;
  // What a band reports for each picture of a frame given to it, then, in
  // an item of no picture (`sequence` -1), that the frame has given all.
  struct BandPicture {
    int64_t sequence = -1;
    // The filter handed the frame on as it is: the picture is the frame.
    bool asItIs = false;
    bool failed = false;
    // The picture itself, where one band draws the whole of it.
    FrameOwner whole;
  };
  // A picture being written by the bands.
  struct Drawing {
    int64_t sequence = 0;
    FrameOwner picture;
  };

  FieldFilter(const AVFrame& frame, int bands);
  // `Open` without the bands' threads.
  static std::unique_ptr<FieldFilter> Made(const AVFrame& frame, int bands, const char* options,
                                           int narrowedWidth);
  // Starts the bands' threads, in order, until one cannot be started; how
  // many were. Throws what the first one threw when not one could be.
  size_t StartBands();
  // A band's thread: the frames given to it through its bwdif, its rows of
  // each picture into the whole one.
  void FilterBand(Band& band);
  // A band's thread: `rows`, the band's rows of a frame, narrowed; null
  // when FFmpeg has no memory for them.
  FrameOwner Narrowed(const AVFrame& rows) const;
  // A band's thread: its rows of `piece`, a picture of its filter, into
  // the whole picture. False when FFmpeg cannot make that.
  bool WriteRows(const Band& band, const AVFrame& piece);
  // The whole picture numbered `sequence`, made (with `piece`'s
  // properties) by the first band that asks for it; null when FFmpeg
  // cannot make it.
  AVFrame* DrawingFor(int64_t sequence, const AVFrame& piece) REQUIRES(drawingsLock_);
  // Hands on the pictures of the oldest frame given and not yet collected.
  Result Collect(const PictureHandler& onPicture);

  // Of the pictures drawn: the frames' own width and format, or the
  // narrowed ones.
  int width_;
  const int height_;
  AVPixelFormat format_;
  // The narrowing of each plane's rows, when the frames are narrowed.
  std::vector<RowNarrowing> narrowings_;
  // The narrowed bands' memory, of the rows of the tallest band.
  BufferPoolOwner narrowedMemory_;
  int narrowedRows_ = 0;
  std::vector<std::unique_ptr<Band>> bands_;
  // The whole pictures' memory, used again once a picture is let go: a new
  // block for each would be new pages for the system to map.
  BufferPoolOwner memory_;
  // The pictures the bands write, oldest first.
  Mutex drawingsLock_;
  std::deque<Drawing> drawings_ GUARDED_BY(drawingsLock_);
  // The frames given whose pictures may not all be collected yet, oldest
  // first, for the pictures that the filter hands on as they are.
  std::deque<FrameOwner> given_;
  // Frames (and the end) given to the bands whose pictures have not been
  // collected.
  int uncollected_ = 0;
  // Tells the bands' threads to leave what is left of their work.
  std::atomic<bool> stopping_{false};
};

}  // namespace tallowick
