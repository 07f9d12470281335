/*
 * Searches a filter graph depth first from one filter and joins the first free output pin that the
 * graph accepts to a renderer's input. The search calls itself on the filter behind each connected
 * pin, and each pin is looked up by counting through a fresh enumerator, so no position is kept
 * between steps.
 */
#include "intake/pin_search.h"

#include "intake/graph/pin_enumerator.h"

namespace tallowick {

namespace {

// Output pin indices searched on every filter, whether or not it has that
// many pins.
constexpr int kSearchedOutputPins = 17;

}  // namespace

std::shared_ptr<Pin> FindPinByDirection(const BaseFilter& filter, PIN_DIRECTION direction,
                                        int index) {
  std::unique_ptr<PinEnumerator> pins;
  if (Failed(filter.EnumPins(&pins))) return nullptr;
  int seen = 0;
  std::shared_ptr<Pin> pin;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION pinDirection = PINDIR_INPUT;
    // A pin whose direction cannot be read is passed over uncounted, so the indices of the later
    // ones close up.
    if (Succeeded(pin->QueryDirection(&pinDirection)) && pinDirection == direction) {
      if (seen == index) return pin;
      ++seen;
    }
  }
  return nullptr;
}

std::shared_ptr<BaseFilter> GetDownstreamFilter(const Pin& outputPin) {
  std::shared_ptr<Pin> connected;
  if (Failed(outputPin.ConnectedTo(&connected))) return nullptr;
  PinInfo info;
  if (Failed(connected->QueryPinInfo(&info))) return nullptr;
  return info.filter;
}

bool ConnectToRenderer(FilterGraph& graph, const BaseFilter& filter, const BaseFilter& renderer,
                       int rendererPinIndex) {
  for (int index = 0; index < kSearchedOutputPins; ++index) {
    std::shared_ptr<Pin> output = FindPinByDirection(filter, PINDIR_OUTPUT, index);
    if (!output) continue;
    if (std::shared_ptr<BaseFilter> downstream = GetDownstreamFilter(*output)) {
      // A connected pin is searched through, never offered to the renderer.
      if (ConnectToRenderer(graph, *downstream, renderer, rendererPinIndex)) return true;
      continue;
    }
    std::shared_ptr<Pin> input = FindPinByDirection(renderer, PINDIR_INPUT, rendererPinIndex);
    if (!input) continue;
    // A refusal moves the search on to the next output pin: with pin 0 refused and pin 1 accepted,
    // pin 1 is joined.
    if (Succeeded(graph.Connect(output, input))) return true;
  }
  return false;
}

}  // namespace tallowick
