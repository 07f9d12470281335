// The source filter of the input file: one output pin that offers the
// file's bytes, as probed, to a splitter.
#pragma once

#include <memory>

#include "intake/platform/base_filter.h"
#include "intake/platform/probed_file.h"

namespace tallowick {

class FileSourceFilter final : public BaseFilter {
 public:
  explicit FileSourceFilter(std::shared_ptr<const ProbedFile> file);
};

}  // namespace tallowick
