#include "intake/pictures/field_filter.h"

#include <algorithm>
#include <exception>
#include <string>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/avconfig.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "common/threads/resource_shortage.h"

namespace tallowick {

namespace {

// bwdif looks at most five rows of a plane above and below the row it
// draws, and draws the rows within five of its picture's edge otherwise:
// each band is given this many rows of every plane beyond its own on
// either side.
constexpr int kBandMargin = 8;
// A band's own rows start on a multiple of this, so that every plane's
// band starts on a whole row of an even number, and each field keeps its
// rows.
constexpr int kBandAlignment = 16;
// No band has fewer rows of its own.
constexpr int kLeastBandRows = 64;
// Frames waiting for each band.
constexpr size_t kWaitingFrames = 2;
// Rows of the whole pictures start on multiples of this many bytes.
constexpr int kRowAlignment = 64;

// The columns of plane `plane` of a picture `width` wide.
int PlaneWidth(const AVPixFmtDescriptor& pixel, int plane, int width) {
  return plane == 1 || plane == 2 ? AV_CEIL_RSHIFT(width, pixel.log2_chroma_w) : width;
}

}  // namespace

struct FieldFilter::Band {
  // The rows of the frame given to the band's filter, and the band's own
  // ones among them, whose pictures' rows it writes.
  int top = 0;
  int rows = 0;
  int ownTop = 0;
  int ownRows = 0;
  FilterGraphOwner graph;
  AVFilterContext* source = nullptr;  // owned by graph
  AVFilterContext* sink = nullptr;    // owned by graph
  // The frames (a null one for the end) to the band's thread, and what it
  // reports of their pictures back.
  HandOverQueue<std::unique_ptr<FrameOwner>> frames{kWaitingFrames};
  HandOverQueue<std::unique_ptr<BandPicture>> pictures;
  Thread thread;
  // The band's thread's: whether each frame given, by its time stamp,
  // said it was interlaced, from the frame numbered `firstGiven` on.
  std::deque<bool> interlaced;
  int64_t firstGiven = 0;
};

std::unique_ptr<FieldFilter> FieldFilter::Open(const AVFrame& frame, int bands, const char* options,
                                               int narrowedWidth) {
  for (;;) {
    std::unique_ptr<FieldFilter> filter = Made(frame, bands, options, narrowedWidth);
    if (!filter) return nullptr;
    const size_t started = filter->StartBands();
    if (started == filter->bands_.size()) return filter;
    // As many bands as threads could be started: the same pictures.
    bands = static_cast<int>(started);
  }
}

std::unique_ptr<FieldFilter> FieldFilter::Made(const AVFrame& frame, int bands, const char* options,
                                               int narrowedWidth) {
  const AVPixFmtDescriptor* pixel = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
  if (frame.width <= 0 || frame.height <= 0 || pixel == nullptr) return nullptr;
  const int count = std::clamp(frame.height / kLeastBandRows, 1, std::max(bands, 1));
  std::unique_ptr<FieldFilter> filter(new FieldFilter(frame, count));
  const AVPixelFormat narrowedFormat = NarrowedFormat(filter->format_);
  const AVPixFmtDescriptor* narrowedPixel = av_pix_fmt_desc_get(narrowedFormat);
  if (narrowedWidth > 0 && narrowedWidth < frame.width && narrowedPixel != nullptr) {
    const int planes = av_pix_fmt_count_planes(filter->format_);
    for (int plane = 0; plane < planes; ++plane) {
      const int from = PlaneWidth(*pixel, plane, frame.width);
      const int to = PlaneWidth(*narrowedPixel, plane, narrowedWidth);
      // Every plane narrower, or none.
      if (to >= from) {
        filter->narrowings_.clear();
        break;
      }
      filter->narrowings_.emplace_back(from, to);
    }
    if (!filter->narrowings_.empty()) {
      filter->width_ = narrowedWidth;
      filter->format_ = narrowedFormat;
    }
  }
  const int bytes =
      av_image_get_buffer_size(filter->format_, filter->width_, frame.height, kRowAlignment);
  if (bytes <= 0) return nullptr;
  filter->memory_.reset(
      av_buffer_pool_init(static_cast<size_t>(bytes) + kRowAlignment, av_buffer_alloc));
  if (!filter->memory_) return nullptr;
  // The margin in rows of the frame: more where the colour planes have
  // fewer rows.
  const int margin = kBandMargin << pixel->log2_chroma_h;
  for (int band = 0; band < count; ++band) {
    auto made = std::make_unique<Band>();
    made->ownTop = band * frame.height / count / kBandAlignment * kBandAlignment;
    const int ownEnd = band + 1 == count
                           ? frame.height
                           : (band + 1) * frame.height / count / kBandAlignment * kBandAlignment;
    made->ownRows = ownEnd - made->ownTop;
    made->top = std::max(made->ownTop - margin, 0);
    made->rows = std::min(ownEnd + margin, frame.height) - made->top;
    filter->narrowedRows_ = std::max(filter->narrowedRows_, made->rows);
    made->graph.reset(avfilter_graph_alloc());
    if (!made->graph) return nullptr;
    AVFilterGraph* graph = made->graph.get();
    // The band is the thread's work, drawn by it alone.
    graph->nb_threads = 1;
    // The frames keep their own pixel format: a format the filter does not
    // take is refused, not converted.
    avfilter_graph_set_auto_convert(graph, AVFILTER_AUTO_CONVERT_NONE);
    const std::string source = "video_size=" + std::to_string(filter->width_) + "x" +
                               std::to_string(made->rows) +
                               ":pix_fmt=" + std::to_string(filter->format_) + ":time_base=1/1";
    AVFilterContext* fields = nullptr;
    const enum AVPixelFormat formats[] = {filter->format_, AV_PIX_FMT_NONE};
    if (avfilter_graph_create_filter(&made->source, avfilter_get_by_name("buffer"), "frames",
                                     source.c_str(), nullptr, graph) < 0 ||
        avfilter_graph_create_filter(&fields, avfilter_get_by_name("bwdif"), "fields", options,
                                     nullptr, graph) < 0 ||
        avfilter_graph_create_filter(&made->sink, avfilter_get_by_name("buffersink"), "pictures",
                                     nullptr, nullptr, graph) < 0 ||
        av_opt_set_int_list(made->sink, "pix_fmts", formats, AV_PIX_FMT_NONE,
                            AV_OPT_SEARCH_CHILDREN) < 0 ||
        avfilter_link(made->source, 0, fields, 0) < 0 ||
        avfilter_link(fields, 0, made->sink, 0) < 0 || avfilter_graph_config(graph, nullptr) < 0)
      return nullptr;
    filter->bands_.push_back(std::move(made));
  }
  if (!filter->narrowings_.empty()) {
    const int narrowedBytes = av_image_get_buffer_size(filter->format_, filter->width_,
                                                       filter->narrowedRows_, kRowAlignment);
    if (narrowedBytes <= 0) return nullptr;
    filter->narrowedMemory_.reset(
        av_buffer_pool_init(static_cast<size_t>(narrowedBytes) + kRowAlignment, av_buffer_alloc));
    if (!filter->narrowedMemory_) return nullptr;
  }
  return filter;
}

size_t FieldFilter::StartBands() {
  std::exception_ptr failure;
  size_t started = 0;
  for (const std::unique_ptr<Band>& band : bands_) {
    Band* own = band.get();
    try {
      // What the standard library throws fails the run; whoever collects
      // the band's pictures then finds its end.
      band->thread = Thread(ThreadStack::Library, [this, own] {
        if (!RunNotingShortage([this, own] { FilterBand(*own); })) own->pictures.Close();
      });
    } catch (const std::exception&) {
      failure = std::current_exception();
      break;
    }
    ++started;
  }
  // Not even one: the deinterlacing fails as it would on any shortage.
  if (started == 0 && failure) std::rethrow_exception(failure);
  return started;
}

AVPixelFormat FieldFilter::NarrowedFormat(AVPixelFormat format) {
  switch (format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUV440P:
      return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ440P:
      return AV_PIX_FMT_YUVJ440P;
    case AV_PIX_FMT_YUV420P10:
    case AV_PIX_FMT_YUV440P10:
      return AV_PIX_FMT_YUV440P10;
    case AV_PIX_FMT_YUV420P12:
    case AV_PIX_FMT_YUV440P12:
      return AV_PIX_FMT_YUV440P12;
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUV444P:
      return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
      return AV_PIX_FMT_YUVJ444P;
    case AV_PIX_FMT_YUV422P10:
    case AV_PIX_FMT_YUV444P10:
      return AV_PIX_FMT_YUV444P10;
    case AV_PIX_FMT_YUV422P12:
    case AV_PIX_FMT_YUV444P12:
      return AV_PIX_FMT_YUV444P12;
    case AV_PIX_FMT_GRAY8:
      return AV_PIX_FMT_GRAY8;
    default:
      return AV_PIX_FMT_NONE;
  }
}

FieldFilter::FieldFilter(const AVFrame& frame, int bands)
    : width_(frame.width),
      height_(frame.height),
      format_(static_cast<AVPixelFormat>(frame.format)) {
  bands_.reserve(static_cast<size_t>(bands));
}

FieldFilter::~FieldFilter() {
  stopping_ = true;
  for (const std::unique_ptr<Band>& band : bands_) band->frames.Close();
  for (const std::unique_ptr<Band>& band : bands_) {
    if (band->thread.joinable()) band->thread.join();
  }
}

void FieldFilter::FilterBand(Band& band) {
  while (std::unique_ptr<FrameOwner> frame = band.frames.Take()) {
    if (stopping_) break;
    bool failed = false;
    if (*frame) {
      band.interlaced.push_back((*frame)->interlaced_frame != 0);
      if (!narrowings_.empty()) {
        FrameOwner narrowed = Narrowed(**frame);
        failed = !narrowed;
        *frame = std::move(narrowed);
      }
    }
    // On success the filter takes the frame's reference.
    failed = failed || av_buffersrc_add_frame(band.source, frame->get()) < 0;
    FrameOwner piece(av_frame_alloc());
    while (!failed && piece) {
      const int received = av_buffersink_get_frame(band.sink, piece.get());
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) break;
      auto item = std::make_unique<BandPicture>();
      item->sequence = piece->pts;
      // A frame that the filter hands on as it is keeps what it says; one
      // it draws from its fields no longer says it is interlaced.
      const int64_t frameNumber = piece->pts >= 0 ? piece->pts / 2 : -1;
      while (!band.interlaced.empty() && band.firstGiven < frameNumber) {
        band.interlaced.pop_front();
        ++band.firstGiven;
      }
      item->asItIs = piece->pts % 2 == 0 && !band.interlaced.empty() &&
                     band.firstGiven == frameNumber &&
                     band.interlaced.front() == (piece->interlaced_frame != 0);
      failed = received < 0 || piece->pts < 0;
      if (!failed && !item->asItIs) {
        if (bands_.size() == 1) {
          item->whole = std::move(piece);
          piece.reset(av_frame_alloc());
        } else {
          failed = !WriteRows(band, *piece);
        }
      }
      if (piece) av_frame_unref(piece.get());
      if (!failed) band.pictures.Put(std::move(item));
    }
    auto end = std::make_unique<BandPicture>();
    end->failed = failed || !piece;
    band.pictures.Put(std::move(end));
  }
  band.pictures.Close();
}

FrameOwner FieldFilter::Narrowed(const AVFrame& rows) const {
  const AVPixFmtDescriptor* pixel = av_pix_fmt_desc_get(format_);
  FrameOwner narrowed(av_frame_alloc());
  if (!narrowed || pixel == nullptr || rows.height > narrowedRows_) return nullptr;
  narrowed->format = format_;
  narrowed->width = width_;
  narrowed->height = rows.height;
  narrowed->buf[0] = av_buffer_pool_get(narrowedMemory_.get());
  if (narrowed->buf[0] == nullptr ||
      av_image_fill_arrays(narrowed->data, narrowed->linesize, narrowed->buf[0]->data, format_,
                           width_, rows.height, kRowAlignment) < 0 ||
      av_frame_copy_props(narrowed.get(), &rows) < 0)
    return nullptr;
  narrowed->extended_data = narrowed->data;
  for (size_t plane = 0; plane < narrowings_.size(); ++plane) {
    const RowNarrowing& narrowing = narrowings_[plane];
    const int shift = plane == 1 || plane == 2 ? pixel->log2_chroma_h : 0;
    const int planeRows = AV_CEIL_RSHIFT(rows.height, shift);
    const bool words = pixel->comp[0].depth > 8;
    narrowing.NarrowRows(rows.data[plane], rows.linesize[plane], narrowed->data[plane],
                         narrowed->linesize[plane], planeRows, words);
  }
  return narrowed;
}

bool FieldFilter::WriteRows(const Band& band, const AVFrame& piece) {
  AVFrame* picture = nullptr;
  {
    MutexLock hold(drawingsLock_);
    picture = DrawingFor(piece.pts, piece);
  }
  if (picture == nullptr) return false;
  const AVPixFmtDescriptor* pixel = av_pix_fmt_desc_get(format_);
  const int planes = av_pix_fmt_count_planes(format_);
  if (pixel == nullptr || planes <= 0) return false;
  for (int plane = 0; plane < planes; ++plane) {
    const int rowBytes = av_image_get_linesize(format_, width_, plane);
    if (rowBytes <= 0) return false;
    // The colour planes of a YCbCr format have fewer rows; the others all.
    const int shift = (plane == 1 || plane == 2) && !(pixel->flags & AV_PIX_FMT_FLAG_RGB)
                          ? pixel->log2_chroma_h
                          : 0;
    const int ownTop = band.ownTop >> shift;
    const int ownEnd = AV_CEIL_RSHIFT(band.ownTop + band.ownRows, shift);
    const int from = (band.ownTop - band.top) >> shift;
    av_image_copy_plane(
        picture->data[plane] + static_cast<ptrdiff_t>(ownTop) * picture->linesize[plane],
        picture->linesize[plane],
        piece.data[plane] + static_cast<ptrdiff_t>(from) * piece.linesize[plane],
        piece.linesize[plane], rowBytes, ownEnd - ownTop);
  }
  return true;
}

AVFrame* FieldFilter::DrawingFor(int64_t sequence, const AVFrame& piece) {
  for (Drawing& drawing : drawings_) {
    if (drawing.sequence == sequence) return drawing.picture.get();
  }
  FrameOwner picture(av_frame_alloc());
  if (!picture) return nullptr;
  picture->format = format_;
  picture->width = width_;
  picture->height = height_;
  picture->buf[0] = av_buffer_pool_get(memory_.get());
  if (picture->buf[0] == nullptr) return nullptr;
  // The block is aligned as FFmpeg's own allocations are.
  if (av_image_fill_arrays(picture->data, picture->linesize, picture->buf[0]->data, format_, width_,
                           height_, kRowAlignment) < 0 ||
      av_frame_copy_props(picture.get(), &piece) < 0)
    return nullptr;
  picture->extended_data = picture->data;
  drawings_.push_back({sequence, std::move(picture)});
  return drawings_.back().picture.get();
}

FieldFilter::Result FieldFilter::Send(const AVFrame& frame, const PictureHandler& onPicture) {
  FrameOwner kept(av_frame_clone(&frame));
  if (!kept) return Result::failed;
  for (const std::unique_ptr<Band>& band : bands_) {
    auto piece = std::make_unique<FrameOwner>(av_frame_clone(&frame));
    if (!*piece) return Result::failed;
    AVFrame& rows = **piece;
    rows.crop_top = static_cast<size_t>(band->top);
    rows.crop_bottom = static_cast<size_t>(height_ - band->top - band->rows);
    rows.crop_left = 0;
    rows.crop_right = 0;
    if (av_frame_apply_cropping(&rows, AV_FRAME_CROP_UNALIGNED) < 0 ||
        !band->frames.Put(std::move(piece)))
      return Result::failed;
  }
  given_.push_back(std::move(kept));
  ++uncollected_;
  // The pictures of the frame before, while the bands draw this one's.
  return uncollected_ > 1 ? Collect(onPicture) : Result::done;
}

FieldFilter::Result FieldFilter::Finish(const PictureHandler& onPicture) {
  for (const std::unique_ptr<Band>& band : bands_) {
    if (!band->frames.Put(std::make_unique<FrameOwner>())) return Result::failed;
  }
  ++uncollected_;
  while (uncollected_ > 0) {
    const Result collected = Collect(onPicture);
    if (collected != Result::done) return collected;
  }
  return Result::done;
}

FieldFilter::Result FieldFilter::Collect(const PictureHandler& onPicture) {
  --uncollected_;
  for (;;) {
    // One report from each band: the same picture from every one, or the
    // end of the frame's pictures from every one.
    int64_t sequence = -1;
    bool asItIs = false;
    FrameOwner picture;
    for (size_t band = 0; band < bands_.size(); ++band) {
      std::unique_ptr<BandPicture> item = bands_[band]->pictures.Take();
      if (!item || item->failed) return Result::failed;
      if (band == 0) {
        sequence = item->sequence;
        asItIs = item->asItIs;
        picture = std::move(item->whole);
      } else if (item->sequence != sequence || item->asItIs != asItIs) {
        return Result::failed;
      }
    }
    if (sequence < 0) return Result::done;
    // The frames before this picture's have given all their pictures.
    const int64_t frameNumber = sequence / 2;
    while (!given_.empty() && given_.front()->pts < frameNumber) given_.pop_front();
    if (asItIs) {
      if (given_.empty() || given_.front()->pts != frameNumber) return Result::failed;
      picture.reset(av_frame_clone(given_.front().get()));
      if (!picture) return Result::failed;
      picture->pts = sequence;
    } else if (!picture) {
      // Every band has written its rows of it.
      MutexLock hold(drawingsLock_);
      for (auto drawing = drawings_.begin(); drawing != drawings_.end(); ++drawing) {
        if (drawing->sequence != sequence) continue;
        picture = std::move(drawing->picture);
        drawings_.erase(drawing);
        break;
      }
      if (!picture) return Result::failed;
    }
    if (!onPicture(*picture)) return Result::stopped;
  }
}

}  // namespace tallowick
