/*
 * Supplies the filter graph with the function that opens a path as a SourceFilter, and sorts
 * FFmpeg's failures into two DirectShow results.
 */
#include "intake/source/file_graph.h"

#include <string>
#include <utility>

#include "intake/reading/ffmpeg_logging.h"
#include "intake/source/source_filter.h"

namespace tallowick {

namespace {

// Where the file cannot be opened at all rather than read as media.
bool OpeningFailed(int error) {
  // These are system errors about the path; FFmpeg's own codes, such as AVERROR_INVALIDDATA, are
  // reported as an invalid format instead.
  return error == AVERROR(ENOENT) || error == AVERROR(EACCES) || error == AVERROR(EPERM) ||
         error == AVERROR(EISDIR) || error == AVERROR(EINVAL) || error == AVERROR(ENOTDIR) ||
         error == AVERROR(ENAMETOOLONG) || error == AVERROR(ELOOP);
}

HRESULT MakeSourceFilter(const std::string& path, const PictureCanvas& canvas,
                         std::shared_ptr<BaseFilter>* filter, int* cause) {
  std::shared_ptr<SourceFilter> source;
  *cause = SourceFilter::Create(path, &source, canvas);
  // `cause` keeps the exact FFmpeg code, and `filter` is not touched on failure.
  if (*cause < 0) return OpeningFailed(*cause) ? VFW_E_NOT_FOUND : VFW_E_INVALID_FILE_FORMAT;
  *filter = std::move(source);
  return S_OK;
}

}  // namespace

HRESULT CreateFilterGraph(std::shared_ptr<FilterGraph>* graph) {
  if (graph == nullptr) return E_POINTER;
  KeepFfmpegQuiet();
  *graph = std::make_shared<FilterGraph>(MakeSourceFilter);
  return S_OK;
}

}  // namespace tallowick
