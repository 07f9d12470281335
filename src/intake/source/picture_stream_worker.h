// Streams a picture branch on three threads: one reads and decodes the
// pictures (one picture per field where frames are interlaced, drawn on a
// deinterlacing thread: see deinterlacer.h), one converts them in order
// into a few reused buffers, and one hands those in order to the branch's
// input pin. While the renderer works on one picture the next is converted
// and the ones after it are decoded.
// A delivery of the decoder's own planes needs no converting thread: the
// decoding thread wraps each decoded frame in a sample that holds a
// reference to it (converting only a frame that does not fit), so that no
// more pictures are held than the samples. The renderer may keep a picture
// past its delivery: its sample is reused, and its frame let go, only once
// the last reference to it is gone.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "common/threads/hand_over_queue.h"
#include "common/threads/thread.h"
#include "intake/decoding/unshown_pictures.h"
#include "intake/graph/media_sample.h"
#include "intake/graph/pin.h"
#include "intake/pictures/deinterlacer.h"
#include "intake/pictures/picture_converter.h"
#include "intake/reading/ffmpeg_owners.h"
#include "intake/reading/probed_file.h"
#include "intake/source/decoder_planes.h"
#include "intake/source/stream_worker.h"

namespace tallowick {

class PictureStreamWorker final : public StreamWorker {
 public:
  // Streams picture stream `streamIndex` of `file` as `delivery` to
  // `target`; with `frameNumbers` the media times count frames, otherwise
  // they are 100-ns positions. Pictures that make no frame by `rule` are
  // left out of decoding where that changes no frame (unshown_pictures.h).
  PictureStreamWorker(std::shared_ptr<InputPin> target, std::shared_ptr<const ProbedFile> file,
                      int streamIndex, const PictureDelivery& delivery, bool frameNumbers,
                      const FrameRule& rule = {});
  ~PictureStreamWorker() override;

  // Without all of its threads (a shortage is then noted) the branch ends
  // its stream at once, on the calling thread.
  void Start() override;
  void Stop() override;

 private:
  // A decoded picture on its way to the converting thread.
  struct DecodedPicture {
    FrameOwner frame;
    PictureTiming timing;
  };

  // The decoding thread: decodes into `decoded_`.
  void Produce();
  // The converting thread: from `decoded_` into samples.
  void Convert();
  // The decoding thread of a planes delivery: decodes into samples.
  void ProducePlanes();
  // Decodes the stream and hands each picture to `onPicture`: each frame,
  // or each field of an interlaced one (the fields of a stream coded as
  // fields woven into frames first: field_weaver.h), on the decoding thread
  // or, from the first interlaced frame on, on the deinterlacing thread.
  // True when the stream was decoded to its end.
  bool DecodePictures(const Deinterlacer::PictureHandler& onPicture, FieldNarrowing narrowing = {});
  // For planes: the narrowing of the rows of interlaced frames that the
  // renderer's drawing allows (every plane to the columns it averages the
  // rows into, where that is much narrower than they are); none otherwise.
  FieldNarrowing NarrowingOfFields() const;
  // Converts `frame` into `sample` and gives it its times; false when the
  // picture cannot be converted.
  bool Fill(const AVFrame& frame, const PictureTiming& timing, PictureConverter& converter,
            MediaSample& sample);
  // Puts `frame`, or its conversion where it does not fit the delivery, into
  // `sample` and gives it its times; false when it cannot be converted.
  bool FillPlanes(FrameOwner frame, const PictureTiming& timing, PlaneConverter& converter,
                  MediaSample& sample);
  // The times of a picture with `timing` into `sample`.
  void SetTimes(const PictureTiming& timing, MediaSample& sample);
  // The streaming thread: the samples in order, then the end of stream,
  // whatever happened before.
  void Deliver();
  void DeliverSamples();
  void RequestStop();

  std::shared_ptr<InputPin> target_;
  std::shared_ptr<const ProbedFile> file_;
  int streamIndex_;
  PictureDelivery delivery_;
  // Media times count frames; otherwise they are 100-ns positions.
  bool frameNumbers_;
  FrameRule rule_;
  // The converting thread's (for planes, the decoding thread's, or the
  // deinterlacing thread's once it runs): the pictures so far, and where
  // they have reached at their own durations (100-ns units).
  int64_t frameNumber_ = 0;
  int64_t picturesEnd_ = 0;
  HandOverQueue<std::unique_ptr<DecodedPicture>> decoded_;
  // The converted pictures' buffers, few enough that neither queue needs a
  // bound of its own. A delivered buffer goes back to `empty_` when its last
  // reference is released, on whichever thread that happens; once the
  // worker is gone it is freed instead.
  std::shared_ptr<HandOverQueue<std::unique_ptr<MediaSample>>> empty_;
  HandOverQueue<std::unique_ptr<MediaSample>> filled_;
  std::atomic<bool> stopping_{false};
  Thread producer_;
  Thread converter_;
  Thread streamer_;
};

}  // namespace tallowick
