// One sample travelling to a renderer: a block of data with its start and
// stop times (100-ns units from the start of the file) and its media times.
// The data is a buffer of the sample's own, or the planes of a decoded
// frame that the sample holds a reference to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "intake/graph/hresult.h"
#include "intake/reading/ffmpeg_owners.h"

namespace tallowick {

// A sample whose owner holds it through a shared pointer can be kept past
// the call that delivers it: the owner gets it back only when the last
// reference is gone.
class MediaSample : public std::enable_shared_from_this<MediaSample> {
 public:
  // Up to three planes, each with the bytes from one row to the next.
  struct Planes {
    const uint8_t* data[3] = {};
    ptrdiff_t stride[3] = {};
  };

  // VFW_E_SAMPLE_TIME_NOT_SET for a sample without time stamps;
  // VFW_S_NO_STOP_TIME when only the start is known.
  HRESULT GetTime(int64_t* start, int64_t* end) const;
  // Frame numbers while the graph uses TIME_FORMAT_FRAME, 100-ns positions
  // under TIME_FORMAT_MEDIA_TIME; VFW_E_MEDIA_TIME_NOT_SET when not set.
  HRESULT GetMediaTime(int64_t* start, int64_t* end) const;
  // The data (a held frame's first plane); null when the sample carries
  // none.
  HRESULT GetPointer(uint8_t** buffer) const;
  // The planes of a held frame; all null when the sample holds none.
  const Planes& planes() const { return planes_; }
  // The brightest light of a held frame's content in cd/m2 as the frame
  // says it (ContentPeakOfFrame); 0 when it does not or none is held.
  uint32_t contentPeak() const { return contentPeak_; }
  // The width of a held frame whose rows were narrowed (its planes that
  // many columns, the agreed type's width being the rows' own); 0 when
  // none is held or it has the agreed width.
  int32_t narrowedWidth() const { return narrowedWidth_; }
  int32_t GetActualDataLength() const { return actualLength_; }
  // The data, kept valid for as long as any copy of the result lives: by a
  // reference to the sample where a shared pointer owns it, otherwise by a
  // copy of its buffer or of its reference to the frame (whose planes are
  // then kept too). Null when the sample carries no data.
  std::shared_ptr<const uint8_t> ShareData() const;

  // The producer's side. A null `start` clears the times; a null `end`
  // leaves the stop time unknown.
  void SetTime(const int64_t* start, const int64_t* end);
  void SetMediaTime(const int64_t* start, const int64_t* end);
  // Makes room for `capacity` bytes (kept across reuse) and gives the block;
  // a held frame is let go.
  uint8_t* Allocate(size_t capacity);
  // Holds `frame` (a reference to a decoded picture, not null) instead of
  // a buffer: its planes are the sample's data until `ReleaseFrame`.
  void HoldFrame(FrameOwner frame);
  // Lets the held frame go, so that its memory can return to the decoder.
  void ReleaseFrame();
  // The held frame's rows were narrowed to `width` columns.
  void SetNarrowedWidth(int32_t width) { narrowedWidth_ = frame_ ? width : 0; }
  void SetActualDataLength(int32_t length) { actualLength_ = length; }

 private:
  std::vector<uint8_t> buffer_;
  FrameOwner frame_;  // null unless a frame is held
  Planes planes_;
  uint32_t contentPeak_ = 0;
  int32_t narrowedWidth_ = 0;
  int32_t actualLength_ = 0;
  bool hasTime_ = false;
  bool hasStopTime_ = false;
  int64_t start_ = 0;
  int64_t end_ = 0;
  bool hasMediaTime_ = false;
  int64_t mediaStart_ = 0;
  int64_t mediaEnd_ = 0;
};

}  // namespace tallowick
