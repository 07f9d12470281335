/*
 * Presents the streams of a probed media file as output pins and streams the connected ones, each
 * with a worker of its own. Creation probes the file and makes a pin for a stream only if it is a
 * picture or sound stream whose decoder opens, working out at that point the deliveries and media
 * types the pin offers. Pausing from the stopped state builds and starts the workers from what the
 * pins were connected with, and stopping ends and discards them. The probed file is shared,
 * read-only, between the filter and its workers. The time format has to be chosen while stopped,
 * because it is handed to the picture workers when they are built.
 */
#include "intake/source/source_filter.h"

#include <algorithm>
#include <string>

extern "C" {
#include <libavutil/imgutils.h>
}

#include "intake/decoding/stream_decoder.h"
#include "intake/graph/media_type.h"
#include "intake/graph/pin.h"
#include "intake/source/decoder_planes.h"
#include "intake/source/picture_format.h"
#include "intake/source/picture_stream_worker.h"
#include "intake/source/sound_stream_worker.h"

namespace tallowick {

namespace {

const Guid kSourceClass = {
    0x6A8C1E20, 0x41B7, 0x4C2D, {0x9E, 0x11, 0x58, 0x3F, 0x20, 0x7A, 0x01, 0x01}};

// Blocks of sound for a pin that asks for no size of its own.
constexpr uint32_t kDefaultSoundBlockBytes = 4096;

// The movie's sound.
constexpr SoundDelivery kSoundDelivery = {AV_SAMPLE_FMT_U8, 1, 8000, 1};

// Opens a decoder only to see whether it can be opened, and closes it again by scope. Nothing is
// decoded with it; the workers do their own decoding later.
bool DecoderOpens(const StreamFacts& facts) {
  StreamDecoder decoder;
  return decoder.Open(*facts.parameters, AVRational{1, 1}, false) >= 0;
}

// Pictures as delivered: the stream's size (as the decoder makes it with
// `reduced`), turned.
bool PictureDeliveryOf(const StreamFacts& facts, const ReducedDecoding& reduced,
                       PictureDelivery* delivery) {
  const AVCodecParameters& codec = *facts.parameters;
  // The cheap checks come first, so that a decoder is opened only for a stream that otherwise
  // qualifies. On every false return `*delivery` is left as it was.
  if (codec.codec_type != AVMEDIA_TYPE_VIDEO || facts.attachedPicture || codec.width <= 0 ||
      codec.height <= 0 || !DecoderOpens(facts)) {
    return false;
  }
  PictureDelivery result;
  result.format = AV_PIX_FMT_BGR24;
  // The sides are reduced as the decoder stores them and swapped only afterwards. A 1920x1080
  // stream with lowres 1 is decoded as 960x540, and at a quarter turn it is delivered as 540x960.
  const bool quarterTurn = facts.rotation == 90 || facts.rotation == 270;
  const int width = ReducedSide(codec.width, reduced.lowres);
  const int height = ReducedSide(codec.height, reduced.lowres);
  result.width = quarterTurn ? height : width;
  result.height = quarterTurn ? width : height;
  result.decoding = reduced;
  result.bottomUp = true;
  result.rowAlignment = 4;
  result.rotation = facts.rotation;
  // The size counts the padding of each row to four bytes: a row 5 pixels wide takes 16 bytes, not
  // 15. A negative result is an FFmpeg error, for instance for sides too large.
  const int bytes =
      av_image_get_buffer_size(result.format, result.width, result.height, result.rowAlignment);
  if (bytes <= 0) return false;
  result.bytes = static_cast<size_t>(bytes);
  *delivery = result;
  return true;
}

bool SoundDecodes(const StreamFacts& facts) {
  const AVCodecParameters& codec = *facts.parameters;
  return codec.codec_type == AVMEDIA_TYPE_AUDIO && codec.sample_rate > 0 &&
         codec.ch_layout.nb_channels > 0 && DecoderOpens(facts);
}

// Pixel shapes further from square than this are taken for damage.
constexpr int kMostPixelAspect = 100;

// The shape of the stream's pixels as shown, after its turn. A picture
// decoded reduced has pixels of the same shape, each of 2^lowres x 2^lowres
// of the stream's (a side rounded up takes in the last pixels' share of the
// coded picture's margin).
PixelAspect ShapeOf(const StreamFacts& facts) {
  const PixelAspect square;
  AVRational aspect = facts.sampleAspect;
  // FFmpeg gives a zero term for an unknown shape, which is then taken as square.
  if (aspect.num <= 0 || aspect.den <= 0) return square;
  // Exact or nearest in terms below 2^16 (the result says which; either
  // will do).
  static_cast<void>(av_reduce(&aspect.num, &aspect.den, aspect.num, aspect.den, 65535));
  // The terms are checked again because the reduction can round a very lopsided ratio to a zero
  // term. With both at most 65535, the products with 100 stay well within an int.
  if (aspect.num <= 0 || aspect.den <= 0 || aspect.num > kMostPixelAspect * aspect.den ||
      aspect.den > kMostPixelAspect * aspect.num)
    return square;
  // A quarter turn lays the pixels on their side, so 4:3 becomes 3:4. A half turn leaves the shape
  // alone.
  const bool quarterTurn = facts.rotation == 90 || facts.rotation == 270;
  return PixelAspect{static_cast<uint32_t>(quarterTurn ? aspect.den : aspect.num),
                     static_cast<uint32_t>(quarterTurn ? aspect.num : aspect.den)};
}

// 24-bit pictures, turned upright.
MediaType RgbPictureType(const PictureDelivery& delivery, const StreamFacts& facts) {
  VideoInfoHeader header{};
  header.AvgTimePerFrame = facts.frameDuration;
  header.bmiHeader = Bgr24Header(delivery.width, delivery.height);
  header.bmiHeader.biSizeImage = static_cast<uint32_t>(delivery.bytes);
  PictureFormatBlock block;
  block.shape = ShapeOf(facts);
  return PictureMediaType(MEDIASUBTYPE_RGB24, header, block);
}

// The decoder's own planes, as stored, with their format; false for a
// decoded format that no subtype stands for.
bool YCbCrPictureType(const PictureDelivery& delivery, const StreamFacts& facts, MediaType* type) {
  const YCbCrFormat& planes = delivery.planesFormat;
  Guid subtype;
  // Returns before `*type` is written, so the caller must not use it after false.
  if (!PlanesSubtypeOf(delivery.format, &subtype)) return false;
  VideoInfoHeader header{};
  header.AvgTimePerFrame = facts.frameDuration;
  header.bmiHeader.biSize = sizeof(BitmapInfoHeader);
  header.bmiHeader.biWidth = delivery.width;
  header.bmiHeader.biHeight = delivery.height;
  header.bmiHeader.biPlanes = 1;
  // Bits per pixel: of luma and the share of chroma, 8 or 16 each.
  const int sampleBits = planes.storage.sampleBits > 8 ? 16 : 8;
  const ChromaLayout layout = planes.storage.layout;
  // Examples: 4:2:0 takes 12 bits at 8 bits a sample and 24 at 10 bits, since samples deeper than
  // 8 are counted as 16; 8-bit 4:2:2 takes 16 and 8-bit 4:4:4 takes 24. Any layout other than
  // 4:4:4 and 4:2:2 is counted as 4:2:0.
  header.bmiHeader.biBitCount =
      static_cast<uint16_t>(layout == ChromaLayout::yuv444   ? 3 * sampleBits
                            : layout == ChromaLayout::yuv422 ? 2 * sampleBits
                                                             : 3 * sampleBits / 2);
  header.bmiHeader.biCompression = subtype.data1;
  header.bmiHeader.biSizeImage = static_cast<uint32_t>(delivery.bytes);
  PictureFormatBlock block;
  block.shape = ShapeOf(facts);
  block.planes = planes;
  *type = PictureMediaType(subtype, header, block);
  return true;
}

MediaType SoundType() {
  WaveFormatEx wave{};
  // Format tag 1 is plain PCM. The 8 bits below are written out by hand and must agree with the
  // sample format in `kSoundDelivery`; the other values follow from it, giving 8000 bytes a
  // second.
  wave.wFormatTag = 1;
  wave.nChannels = static_cast<uint16_t>(kSoundDelivery.channels);
  wave.nSamplesPerSec = static_cast<uint32_t>(kSoundDelivery.rate);
  wave.wBitsPerSample = 8;
  wave.nBlockAlign = static_cast<uint16_t>(kSoundDelivery.blockAlign);
  wave.nAvgBytesPerSec = wave.nSamplesPerSec * wave.nBlockAlign;
  return WaveFormatType(MEDIASUBTYPE_PCM, wave);
}

// The picture types of a stream, best first: the decoder's own planes where
// they can be drawn from, then 24-bit RGB.
std::vector<MediaType> PictureTypes(const PictureDelivery& rgb, const PictureDelivery* planes,
                                    const StreamFacts& facts) {
  std::vector<MediaType> types;
  MediaType planesType;
  // Planes are optional, while the RGB type is added in any case, so the list is never empty.
  if (planes != nullptr && YCbCrPictureType(*planes, facts, &planesType))
    types.push_back(std::move(planesType));
  types.push_back(RgbPictureType(rgb, facts));
  return types;
}

}  // namespace

// An output pin for one stream, and what streaming it takes.
class SourceFilter::StreamPin final : public OutputPin {
 public:
  StreamPin(SourceFilter* owner, int streamIndex, const PictureDelivery& rgb,
            const PictureDelivery* planes, const StreamFacts& facts)
      : OutputPin(owner, "Stream " + std::to_string(streamIndex), PictureTypes(rgb, planes, facts)),
        streamIndex(streamIndex),
        pictures(true),
        rgbDelivery(rgb),
        planesDelivery(planes != nullptr ? *planes : PictureDelivery{}) {}
  StreamPin(SourceFilter* owner, int streamIndex)
      : OutputPin(owner, "Stream " + std::to_string(streamIndex), {SoundType()}),
        streamIndex(streamIndex),
        pictures(false) {}

  // The delivery of the type the pin is connected with.
  const PictureDelivery& pictureDelivery() const {
    // Goes by the connected subtype, so the answer counts only once the pin is connected; `Pause`
    // asks after it has found a peer.
    return YCbCrStorageOf(connectionType().subtype, nullptr) ? planesDelivery : rgbDelivery;
  }

  // The index into the file's streams, not the pin's place among the pins: the two part ways once
  // a stream gets no pin or the sound pins are reordered.
  const int streamIndex;
  const bool pictures;
  const PictureDelivery rgbDelivery;
  const PictureDelivery planesDelivery;
};

int SourceFilter::Create(const std::string& path, std::shared_ptr<SourceFilter>* filter,
                         const PictureCanvas& canvas) {
  // Returns 0 or a negative FFmpeg error code; on an error `*filter` is left untouched.
  if (filter == nullptr) return AVERROR(EINVAL);
  std::shared_ptr<const ProbedFile> file;
  int status = ProbeFile(path, &file);
  if (status < 0) return status;
  filter->reset(new SourceFilter(std::move(file), canvas));
  return 0;
}

SourceFilter::SourceFilter(std::shared_ptr<const ProbedFile> file, const PictureCanvas& canvas)
    : BaseFilter(kSourceClass), file_(std::move(file)) {
  for (size_t i = 0; i < file_->streams.size(); ++i) {
    const StreamFacts& facts = file_->streams[i];
    const int index = static_cast<int>(i);
    std::shared_ptr<StreamPin> pin;
    PictureDelivery pictures;
    const ReducedDecoding reduced = ReducedDecodingFor(*facts.parameters, facts.rotation, canvas);
    if (PictureDeliveryOf(facts, reduced, &pictures)) {
      PictureDelivery planes;
      const bool hasPlanes =
          DecoderPlanesOf(*facts.parameters, facts.rotation, facts.contentPeak, &planes, reduced);
      pin =
          std::make_shared<StreamPin>(this, index, pictures, hasPlanes ? &planes : nullptr, facts);
    } else if (SoundDecodes(facts)) {
      pin = std::make_shared<StreamPin>(this, index);
    } else {
      // A stream that is neither gets no pin. With pictures, subtitles and sound as streams 0, 1
      // and 2, the two pins carry stream indexes 0 and 2.
      continue;
    }
    streamPins_.push_back(std::move(pin));
  }
  // Has to come before the pins are added, since they are added in the order of `streamPins_`.
  OfferDefaultSoundFirst();
  for (const std::shared_ptr<StreamPin>& pin : streamPins_) AddPin(pin);
}

// Example: for the pins picture, sound A, sound B, sound C with only C marked, `sound` is 1, 2, 3
// and `marked` is 3. The rotation over places 1 to 3 gives picture, C, A, B. The order of the
// others among themselves is kept.
void SourceFilter::OfferDefaultSoundFirst() {
  std::vector<size_t> sound;
  std::vector<size_t> marked;
  for (size_t i = 0; i < streamPins_.size(); ++i) {
    if (streamPins_[i]->pictures) continue;
    sound.push_back(i);
    if (file_->streams[static_cast<size_t>(streamPins_[i]->streamIndex)].markedDefault) {
      marked.push_back(i);
    }
  }
  // Only a mark that singles one out says which: files that mark every
  // track, or none, keep their order.
  if (sound.size() < 2 || marked.size() != 1 || marked[0] == sound[0]) return;
  // Into the first sound pin's place; the sound pins between move one on.
  std::rotate(streamPins_.begin() + static_cast<ptrdiff_t>(sound[0]),
              streamPins_.begin() + static_cast<ptrdiff_t>(marked[0]),
              streamPins_.begin() + static_cast<ptrdiff_t>(marked[0]) + 1);
}

// Ends the workers while the members are still there.
SourceFilter::~SourceFilter() { Stop(); }

HRESULT SourceFilter::Pause() {
  // Pausing from any other state leaves the workers alone, so a stream is not started a second
  // time.
  if (state() == FilterState::Stopped) {
    for (const std::shared_ptr<StreamPin>& pin : streamPins_) {
      std::shared_ptr<Pin> peer = pin->peer();
      InputPin* target = peer ? peer->AsInput() : nullptr;
      if (target == nullptr) continue;
      // Points at the input pin but shares ownership of the peer, so the pin lives as long as the
      // worker holds it.
      std::shared_ptr<InputPin> end(peer, target);
      std::unique_ptr<StreamWorker> worker;
      if (pin->pictures) {
        worker = std::make_unique<PictureStreamWorker>(
            end, file_, pin->streamIndex, pin->pictureDelivery(), timeFormat_ == TIME_FORMAT_FRAME,
            frameRule_);
      } else {
        uint32_t blockBytes = 0;
        // The sound worker needs a positive block size, so a refusal and an answer of zero both
        // lead to the default: 4096 bytes, or 0.512 s at 8000 bytes a second.
        if (Failed(end->GetAllocatorRequirements(&blockBytes)) || blockBytes == 0) {
          blockBytes = kDefaultSoundBlockBytes;
        }
        worker = std::make_unique<SoundStreamWorker>(end, file_, pin->streamIndex, kSoundDelivery,
                                                     blockBytes);
      }
      // Short of threads, a worker ends its stream right here on the calling thread. It is kept in
      // the list all the same.
      worker->Start();
      workers_.push_back(std::move(worker));
    }
  }
  return BaseFilter::Pause();
}

HRESULT SourceFilter::Stop() {
  // Stopping again finds an empty list, as when the destructor follows an explicit stop.
  for (const std::unique_ptr<StreamWorker>& worker : workers_) worker->Stop();
  workers_.clear();
  return BaseFilter::Stop();
}

// The stream whose frames give the frame count: the first connected picture pin with a known frame
// duration, as a stream index, or -1. The result can change with the connections.
int SourceFilter::FrameCountedStream() const {
  for (const std::shared_ptr<StreamPin>& pin : streamPins_) {
    if (!pin->pictures || !pin->peer()) continue;
    if (file_->streams[static_cast<size_t>(pin->streamIndex)].frameDuration > 0) {
      return pin->streamIndex;
    }
  }
  return -1;
}

HRESULT SourceFilter::SetTimeFormat(const Guid& format) {
  // Running workers keep the format they were built with, so a change is refused until they are
  // gone.
  if (state() != FilterState::Stopped) return VFW_E_WRONG_STATE;
  if (format == TIME_FORMAT_MEDIA_TIME ||
      (format == TIME_FORMAT_FRAME && FrameCountedStream() >= 0)) {
    timeFormat_ = format;
    return S_OK;
  }
  return E_NOTIMPL;
}

HRESULT SourceFilter::GetAvailable(int64_t* earliest, int64_t* latest) const {
  if (earliest == nullptr || latest == nullptr) return E_POINTER;
  *earliest = 0;
  *latest = file_->duration;
  const int counted = FrameCountedStream();
  if (timeFormat_ == TIME_FORMAT_FRAME && counted >= 0) {
    // Rounds up, so that a last partial frame counts: a duration of 10,000,000 with frames of
    // 400,000 gives 25, and 10,000,001 gives 26. Without a counted stream the plain duration
    // stands.
    const int64_t frameDuration = file_->streams[static_cast<size_t>(counted)].frameDuration;
    *latest = (file_->duration + frameDuration - 1) / frameDuration;
  }
  return S_OK;
}

HRESULT SourceFilter::GetDeclaredLengths(int64_t* pictures, int64_t* sound) const {
  if (pictures == nullptr || sound == nullptr) return E_POINTER;
  *pictures = 0;
  *sound = 0;
  for (const std::shared_ptr<StreamPin>& pin : streamPins_) {
    if (!pin->peer()) continue;
    // A kind without a connected pin stays 0. Of several connected pins of one kind, the last in
    // pin order gives the length.
    const int64_t declared = file_->streams[static_cast<size_t>(pin->streamIndex)].declaredDuration;
    *(pin->pictures ? pictures : sound) = declared;
  }
  return S_OK;
}

}  // namespace tallowick
