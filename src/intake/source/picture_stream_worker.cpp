#include "intake/source/picture_stream_worker.h"

#include <algorithm>

#include "common/threads/resource_shortage.h"
#include "common/threads/thread_budget.h"
#include "intake/decoding/stream_decoding.h"
#include "intake/pictures/field_weaver.h"
#include "intake/reading/field_coding.h"

namespace tallowick {

namespace {

// Decoded pictures waiting for the converting thread.
constexpr size_t kDecodedPictures = 2;

// The rows of interlaced frames are narrowed only where that leaves at most
// this share of their columns (numerator, denominator): the narrowing costs
// a pass over each frame of its own.
constexpr int kNarrowedShare[2] = {2, 3};

}  // namespace

PictureStreamWorker::PictureStreamWorker(std::shared_ptr<InputPin> target,
                                         std::shared_ptr<const ProbedFile> file, int streamIndex,
                                         const PictureDelivery& delivery, bool frameNumbers,
                                         const FrameRule& rule)
    : target_(std::move(target)),
      file_(std::move(file)),
      streamIndex_(streamIndex),
      delivery_(delivery),
      frameNumbers_(frameNumbers),
      rule_(rule),
      decoded_(kDecodedPictures),
      empty_(std::make_shared<HandOverQueue<std::unique_ptr<MediaSample>>>()) {
  // One more than the pictures in flight: the one the renderer holds between
  // deliveries, without which the converting (or, for planes, the decoding)
  // thread could wait for a sample that the renderer keeps until the next
  // picture.
  const size_t buffers = ConvertedPictureBuffers(delivery_.bytes) + 1;
  for (size_t i = 0; i < buffers; ++i) empty_->Put(std::make_unique<MediaSample>());
}

PictureStreamWorker::~PictureStreamWorker() { Stop(); }

void PictureStreamWorker::Start() {
  // Decoding and converting run FFmpeg's code; the delivery only the
  // renderer's and the pipeline's.
  const bool started =
      delivery_.planes
          ? StartNotingShortage(producer_, ThreadStack::Library, [this] { ProducePlanes(); })
          : StartNotingShortage(producer_, ThreadStack::Library, [this] { Produce(); }) &&
                StartNotingShortage(converter_, ThreadStack::Library, [this] { Convert(); });
  if (started && StartNotingShortage(streamer_, ThreadStack::Own, [this] { Deliver(); })) return;
  // Without all of its threads the branch delivers nothing but its end.
  RequestStop();
  if (producer_.joinable()) producer_.join();
  if (converter_.joinable()) converter_.join();
  target_->EndOfStream();
}

void PictureStreamWorker::Stop() {
  RequestStop();
  if (producer_.joinable()) producer_.join();
  if (converter_.joinable()) converter_.join();
  if (streamer_.joinable()) streamer_.join();
}

void PictureStreamWorker::RequestStop() {
  stopping_ = true;
  decoded_.Close();
  empty_->Close();
  filled_.Close();
}

void PictureStreamWorker::Produce() {
  auto onPicture = [this](AVFrame& frame, const PictureTiming& timing) {
    auto held = std::make_unique<DecodedPicture>();
    held->frame.reset(av_frame_alloc());
    // A picture that cannot be held is left out, and the run fails.
    if (!held->frame) {
      NoteResourceShortage(ResourceShortage::memory);
      return false;
    }
    av_frame_move_ref(held->frame.get(), &frame);
    held->timing = timing;
    return decoded_.Put(std::move(held)) && !stopping_;
  };
  if (!RunNotingShortage([&] { DecodePictures(onPicture); })) RequestStop();
  // No more pictures: the converting thread converts what is left.
  decoded_.Close();
}

void PictureStreamWorker::ProducePlanes() {
  PlaneConverter converter(delivery_);
  auto onPicture = [this, &converter](AVFrame& frame, const PictureTiming& timing) {
    std::unique_ptr<MediaSample> sample = empty_->Take();
    if (!sample) return false;
    FrameOwner held(av_frame_alloc());
    // A picture that cannot be held is left out, and the run fails; one
    // that cannot be converted is left out.
    if (!held) {
      NoteResourceShortage(ResourceShortage::memory);
      empty_->Put(std::move(sample));
      return false;
    }
    av_frame_move_ref(held.get(), &frame);
    if (FillPlanes(std::move(held), timing, converter, *sample))
      return filled_.Put(std::move(sample)) && !stopping_;
    empty_->Put(std::move(sample));
    return !stopping_;
  };
  const FieldNarrowing narrowing = NarrowingOfFields();
  if (!RunNotingShortage([&] { DecodePictures(onPicture, narrowing); })) RequestStop();
  // The streaming thread delivers what is left, then the end of stream.
  filled_.Close();
}

FieldNarrowing PictureStreamWorker::NarrowingOfFields() const {
  int32_t columns = 0;
  if (!delivery_.planes || Failed(target_->GetAreaColumns(&columns)) || columns <= 0) return {};
  // Every plane narrowed to that many columns.
  if (int64_t{columns} * kNarrowedShare[1] > int64_t{delivery_.width} * kNarrowedShare[0])
    return {};
  return FieldNarrowing{delivery_.width, columns};
}

bool PictureStreamWorker::DecodePictures(const Deinterlacer::PictureHandler& onPicture,
                                         FieldNarrowing narrowing) {
  const StreamFacts& facts = file_->streams[static_cast<size_t>(streamIndex_)];
  // The frames of a stream coded as fields each say what they are (a field
  // drawn alone says progressive): its field order marks none of them.
  Deinterlacer fields(
      facts.timeBase, av_rescale_q(facts.frameDuration, AVRational{1, 10000000}, facts.timeBase),
      facts.wovenFields ? AV_FIELD_UNKNOWN : facts.parameters->field_order, onPicture, narrowing);
  // Pictures that the decoder marks as fields are woven, whatever the
  // probe found.
  const bool weaves = DecodesFieldsApart(facts.parameters->codec_id);
  FieldWeaver weaver([&fields](AVFrame& frame) { return fields.Push(frame); });
  UnshownPictures unshown(*file_, streamIndex_, rule_);
  auto onFrame = [&fields, &weaver, &unshown, weaves](AVFrame& frame) {
    unshown.Decoded(frame);
    return weaves ? weaver.Push(frame) : fields.Push(frame);
  };
  auto mayLeaveOut = [&unshown](const AVPacket& packet) { return unshown.MayLeaveOut(packet); };
  return DecodeStream(*file_, streamIndex_, true, stopping_, onFrame, delivery_.decoding,
                      mayLeaveOut) &&
         weaver.Finish() && fields.Finish();
}

void PictureStreamWorker::Convert() {
  const bool converted = RunNotingShortage([this] {
    PictureConverter converter(delivery_);
    while (std::unique_ptr<DecodedPicture> picture = decoded_.Take()) {
      if (stopping_) break;
      std::unique_ptr<MediaSample> sample = empty_->Take();
      if (!sample) break;
      // A picture that cannot be converted is left out.
      if (Fill(*picture->frame, picture->timing, converter, *sample)) {
        filled_.Put(std::move(sample));
      } else {
        empty_->Put(std::move(sample));
      }
    }
  });
  if (!converted) RequestStop();
  // The streaming thread delivers what is left, then the end of stream.
  filled_.Close();
}

bool PictureStreamWorker::Fill(const AVFrame& frame, const PictureTiming& timing,
                               PictureConverter& converter, MediaSample& sample) {
  if (!converter.Convert(frame, sample.Allocate(delivery_.bytes + PictureConverter::slackBytes)))
    return false;
  sample.SetActualDataLength(static_cast<int32_t>(delivery_.bytes));
  SetTimes(timing, sample);
  return true;
}

bool PictureStreamWorker::FillPlanes(FrameOwner frame, const PictureTiming& timing,
                                     PlaneConverter& converter, MediaSample& sample) {
  // A picture whose rows were narrowed goes on as it is where it fits the
  // delivery so narrowed.
  const bool narrowed =
      timing.narrowedFrom == delivery_.width &&
      NarrowedFrameFits(*frame, delivery_, FieldFilter::NarrowedFormat(delivery_.format));
  const bool fits = narrowed || FrameFitsPlanes(*frame, delivery_);
  FrameOwner held = fits ? std::move(frame) : converter.Convert(*frame);
  if (!held) return false;
  SetTimes(timing, sample);
  const int narrowedWidth = narrowed ? held->width : 0;
  sample.HoldFrame(std::move(held));
  if (narrowedWidth > 0) sample.SetNarrowedWidth(narrowedWidth);
  sample.SetActualDataLength(static_cast<int32_t>(delivery_.bytes));
  return true;
}

void PictureStreamWorker::SetTimes(const PictureTiming& timing, MediaSample& sample) {
  const ProbedFile& file = *file_;
  const StreamFacts& facts = file.streams[static_cast<size_t>(streamIndex_)];
  // The picture's own duration where the decoder gives one, else the
  // stream's frame duration (half of it for a field).
  const int64_t own = timing.field ? facts.frameDuration / 2 : facts.frameDuration;
  const int64_t decoded = FileDuration(timing.duration, timing.timeBase);
  const int64_t duration = decoded > 0 ? decoded : own;
  if (timing.start != AV_NOPTS_VALUE) {
    int64_t start = FileTime(file, timing.start, timing.timeBase);
    int64_t end = start + duration;
    sample.SetTime(&start, duration > 0 ? &end : nullptr);
  } else if (timing.field && own > 0) {
    // Fields of frames without time stamps: the media times count frames,
    // so the fields are placed by the pictures' durations instead.
    int64_t start = picturesEnd_;
    int64_t end = start + own;
    sample.SetTime(&start, &end);
  } else {
    sample.SetTime(nullptr, nullptr);
  }
  if (frameNumbers_) {
    int64_t next = frameNumber_ + 1;
    sample.SetMediaTime(&frameNumber_, &next);
  } else if (facts.frameDuration > 0) {
    int64_t start = frameNumber_ * facts.frameDuration;
    int64_t end = start + facts.frameDuration;
    sample.SetMediaTime(&start, &end);
  } else {
    sample.SetMediaTime(nullptr, nullptr);
  }
  ++frameNumber_;
  picturesEnd_ += own;
}

void PictureStreamWorker::Deliver() {
  if (!RunNotingShortage([this] { DeliverSamples(); })) RequestStop();
  target_->EndOfStream();
}

void PictureStreamWorker::DeliverSamples() {
  while (std::unique_ptr<MediaSample> filled = filled_.Take()) {
    if (stopping_) break;
    // Back to the free buffers once the renderer no longer holds it either,
    // or freed once they are gone. The reference to them is weak: the
    // sample itself keeps this deleter, and it must not keep them alive.
    std::weak_ptr<HandOverQueue<std::unique_ptr<MediaSample>>> free = empty_;
    std::shared_ptr<MediaSample> sample(filled.release(), [free](MediaSample* done) {
      std::unique_ptr<MediaSample> owned(done);
      // A held frame goes back to the decoder at once.
      owned->ReleaseFrame();
      if (auto buffers = free.lock()) buffers->Put(std::move(owned));
    });
    HRESULT status = target_->Receive(*sample);
    sample.reset();
    if (Failed(status)) {
      RequestStop();
      break;
    }
  }
}

}  // namespace tallowick
