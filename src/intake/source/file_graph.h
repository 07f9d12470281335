// The filter graph of an input file: a graph manager whose source filter
// for a file is the SourceFilter that reads it through FFmpeg.
#pragma once

#include <memory>

#include "intake/graph/filter_graph.h"

namespace tallowick {

// Makes an empty filter graph manager, with FFmpeg's libraries kept quiet
// from now on.
HRESULT CreateFilterGraph(std::shared_ptr<FilterGraph>* graph);

}  // namespace tallowick
