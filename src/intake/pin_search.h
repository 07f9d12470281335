// Finding pins and the filters behind them, and connecting a filter's
// branches to a renderer by a depth-first search.
#pragma once

#include <memory>

#include "intake/graph/base_filter.h"
#include "intake/graph/filter_graph.h"
#include "intake/graph/pin.h"

namespace tallowick {

// The `index`-th pin of `filter` in `direction` (counting only pins of that
// direction, from 0), or null.
std::shared_ptr<Pin> FindPinByDirection(const BaseFilter& filter, PIN_DIRECTION direction,
                                        int index);

// The filter owning the pin that `outputPin` is connected to, or null.
std::shared_ptr<BaseFilter> GetDownstreamFilter(const Pin& outputPin);

// Connects the first unconnected output pin of `filter`, or of the filters
// downstream of its connected ones (depth first, by pin index, output pin
// indices 0 to 16), that the graph can connect to the renderer's input pin
// `rendererPinIndex`.
bool ConnectToRenderer(FilterGraph& graph, const BaseFilter& filter, const BaseFilter& renderer,
                       int rendererPinIndex);

}  // namespace tallowick
