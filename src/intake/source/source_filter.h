// The source of the graph: one filter for the input file, with one output
// pin for each of the file's streams that can be decoded, in stream order
// (but for a sound stream the file marks as its one default, which comes
// before the other sound pins). A picture pin offers first the decoder's own
// pictures where they are YCbCr planes of 8, 10 or 12 bits that can be drawn
// from (a YCbCr subtype, its format block giving their colour matrix, range,
// primaries, transfer, the content's brightest light and the turn the file's
// display matrix asks for), then 24-bit RGB pictures (blue-green-red rows,
// bottom-up, padded to 4 bytes, turned), both with the shape of their
// pixels, and both as small as the decoder may make them for the canvas
// they are drawn on (reduced_decoding.h); a sound pin offers PCM at 8000 Hz, 8 bits, one channel,
// so that a renderer's input pin joins them directly. While the graph runs, each connected pin
// streams its branch on threads of its own, reading only its own stream.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/frame_slot.h"
#include "intake/decoding/reduced_decoding.h"
#include "intake/graph/base_filter.h"
#include "intake/graph/guid.h"
#include "intake/reading/probed_file.h"
#include "intake/source/stream_worker.h"

namespace tallowick {

class SourceFilter final : public BaseFilter, public FilterSeeking {
 public:
  // Opens and probes the file at `path` and makes the filter, its pictures
  // for drawing on `canvas`: 0, or the error code of the open or of FFmpeg's
  // probe.
  static int Create(const std::string& path, std::shared_ptr<SourceFilter>* filter,
                    const PictureCanvas& canvas = {});
  ~SourceFilter() override;

  // Leaving the stopped state starts the streaming of every connected pin;
  // stopping ends and joins it.
  HRESULT Stop() override;
  HRESULT Pause() override;
  FilterSeeking* seeking() override { return this; }

  // TIME_FORMAT_MEDIA_TIME, or TIME_FORMAT_FRAME when a connected picture
  // stream has a known frame rate; only while stopped.
  HRESULT SetTimeFormat(const Guid& format) override;
  // From 0 to the file's length, in the time format.
  HRESULT GetAvailable(int64_t* earliest, int64_t* latest) const override;
  HRESULT GetDeclaredLengths(int64_t* pictures, int64_t* sound) const override;

  // When the file was recorded, as probing found it (ProbedFile).
  std::optional<int64_t> creationTime() const { return file_->creationTime; }
  // While stopped: the picture branches leave out of decoding the pictures
  // that make no frame by `rule`, where that changes no frame
  // (unshown_pictures.h). Without a rule every picture is decoded.
  void LeaveOutUnshownPictures(const FrameRule& rule) { frameRule_ = rule; }

 private:
  class StreamPin;

  SourceFilter(std::shared_ptr<const ProbedFile> file, const PictureCanvas& canvas);
  // Where the file marks one sound stream of several as its default, its
  // pin comes before the other sound pins, so that a search for sound in
  // pin order finds it first.
  void OfferDefaultSoundFirst();
  // The connected picture stream whose frames the frame format counts, or -1.
  int FrameCountedStream() const;

  std::shared_ptr<const ProbedFile> file_;
  std::vector<std::shared_ptr<StreamPin>> streamPins_;
  Guid timeFormat_ = TIME_FORMAT_MEDIA_TIME;
  FrameRule frameRule_;
  std::vector<std::unique_ptr<StreamWorker>> workers_;
};

}  // namespace tallowick
