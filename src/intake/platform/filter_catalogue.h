// The filters that the graph can make by itself: the source filter for a
// file, and the splitter, decoder and converters that it inserts while
// connecting pins.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "intake/platform/hresult.h"
#include "intake/platform/media_type.h"

namespace tallowick {

class BaseFilter;

struct CandidateFilter {
  std::shared_ptr<BaseFilter> filter;
  std::string name;
};

// A source filter for the file at `path`, which is opened and probed:
// VFW_E_NOT_FOUND when it cannot be opened as a regular file,
// VFW_E_INVALID_FILE_FORMAT when it holds no media that FFmpeg knows.
HRESULT MakeFileSource(const std::string& path, std::shared_ptr<BaseFilter>* filter);

// New filters whose input pin takes `type`, in the order they are tried.
std::vector<CandidateFilter> FiltersTaking(const MediaType& type);

}  // namespace tallowick
