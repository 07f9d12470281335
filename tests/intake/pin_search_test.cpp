// The pin search over a graph of stand-in filters whose output pins offer
// fixed types, connected by the real filter graph to the real renderers.
#include "intake/pin_search.h"

#include <gtest/gtest.h>

#include "intake/audio_capture_renderer.h"
#include "intake/capture_renderer.h"
#include "intake/source/file_graph.h"
#include "recording_sinks.h"

namespace tallowick {
namespace {

using testing::RecordingPictureSink;
using testing::RecordingSoundSink;

MediaType PictureType() {
  VideoInfoHeader header{};
  header.bmiHeader.biWidth = 8;
  header.bmiHeader.biHeight = 8;
  header.bmiHeader.biBitCount = 24;
  return VideoInfoType(MEDIASUBTYPE_RGB24, header);
}

MediaType SoundType() {
  WaveFormatEx wave{};
  wave.wFormatTag = 1;
  wave.nChannels = 1;
  wave.nSamplesPerSec = 8000;
  wave.wBitsPerSample = 8;
  return WaveFormatType(MEDIASUBTYPE_PCM, wave);
}

const Guid kStandInClass = {0x11111111, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};

// Pins as listed: an input pin for each null entry, an output pin offering
// the type otherwise.
class StandInFilter : public BaseFilter {
 public:
  explicit StandInFilter(const std::vector<const MediaType*>& pins) : BaseFilter(kStandInClass) {
    for (const MediaType* type : pins) {
      if (type == nullptr) {
        AddPin(std::make_shared<StandInInput>(this));
      } else {
        AddPin(std::make_shared<OutputPin>(this, "Out", std::vector<MediaType>{*type}));
      }
    }
  }

 private:
  class StandInInput final : public InputPin {
   public:
    explicit StandInInput(BaseFilter* owner) : InputPin(owner, "In") {}
    HRESULT CheckMediaType(const MediaType&) override { return S_OK; }
  };
};

class PinSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateFilterGraph(&graph), S_OK);
    ASSERT_EQ(graph->AddFilter(pictureRenderer, "Capture Renderer"), S_OK);
    ASSERT_EQ(graph->AddFilter(soundRenderer, "Audio Renderer"), S_OK);
  }

  std::shared_ptr<StandInFilter> Add(const std::vector<const MediaType*>& pins) {
    auto filter = std::make_shared<StandInFilter>(pins);
    EXPECT_EQ(graph->AddFilter(filter, "Stand-in"), S_OK);
    return filter;
  }

  // The filter that the pin is connected to, or null.
  static BaseFilter* Behind(const BaseFilter& filter, PIN_DIRECTION direction, int index) {
    std::shared_ptr<Pin> pin = FindPinByDirection(filter, direction, index);
    std::shared_ptr<BaseFilter> downstream = pin ? GetDownstreamFilter(*pin) : nullptr;
    return downstream.get();
  }

  MediaType pictures = PictureType();
  MediaType sound = SoundType();
  RecordingPictureSink pictureSink;
  RecordingSoundSink soundSink;
  std::shared_ptr<CaptureRenderer> pictureRenderer = std::make_shared<CaptureRenderer>(pictureSink);
  std::shared_ptr<AudioCaptureRenderer> soundRenderer =
      std::make_shared<AudioCaptureRenderer>(soundSink);
  std::shared_ptr<FilterGraph> graph;
};

TEST_F(PinSearch, FindsPinsCountingOnlyThoseOfTheDirection) {
  auto filter = Add({nullptr, &sound, nullptr, &pictures});
  EXPECT_EQ(FindPinByDirection(*filter, PINDIR_OUTPUT, 1), filter->pins()[3]);
  EXPECT_EQ(FindPinByDirection(*filter, PINDIR_INPUT, 1), filter->pins()[2]);
  EXPECT_EQ(FindPinByDirection(*filter, PINDIR_OUTPUT, 2), nullptr);
  EXPECT_EQ(GetDownstreamFilter(*filter->pins()[1]), nullptr);
}

TEST_F(PinSearch, SoundFirstAndPicturesSecondEachReachTheirRenderer) {
  auto splitter = Add({nullptr, &sound, &pictures});
  EXPECT_TRUE(ConnectToRenderer(*graph, *splitter, *pictureRenderer, 0));
  EXPECT_EQ(Behind(*splitter, PINDIR_OUTPUT, 0), nullptr);
  EXPECT_EQ(Behind(*splitter, PINDIR_OUTPUT, 1), pictureRenderer.get());
  EXPECT_EQ(pictureRenderer->videoFormat.bmiHeader.biWidth, 8);

  EXPECT_TRUE(ConnectToRenderer(*graph, *splitter, *soundRenderer, 0));
  EXPECT_EQ(Behind(*splitter, PINDIR_OUTPUT, 0), soundRenderer.get());
}

TEST_F(PinSearch, SearchesSeventeenOutputPinsAndNoMore) {
  std::vector<const MediaType*> seventeenSoundPins(17, &sound);
  std::vector<const MediaType*> pins = seventeenSoundPins;
  pins.push_back(&pictures);
  auto beyond = Add(pins);
  EXPECT_FALSE(ConnectToRenderer(*graph, *beyond, *pictureRenderer, 0));
  EXPECT_EQ(Behind(*beyond, PINDIR_OUTPUT, 17), nullptr);

  pins = std::vector<const MediaType*>(16, &sound);
  pins.push_back(&pictures);
  auto last = Add(pins);
  EXPECT_TRUE(ConnectToRenderer(*graph, *last, *pictureRenderer, 0));
  EXPECT_EQ(Behind(*last, PINDIR_OUTPUT, 16), pictureRenderer.get());
}

TEST_F(PinSearch, FollowsConnectedPinsDepthFirstButNeverPastARenderer) {
  // source -> middle -> picture renderer; the middle filter also has an
  // unconnected sound pin, and the source one of its own after it.
  auto source = Add({&pictures, &sound});
  auto middle = Add({nullptr, &pictures, &sound});
  ASSERT_EQ(graph->Connect(FindPinByDirection(*source, PINDIR_OUTPUT, 0),
                           FindPinByDirection(*middle, PINDIR_INPUT, 0)),
            S_OK);
  ASSERT_TRUE(ConnectToRenderer(*graph, *middle, *pictureRenderer, 0));

  // The middle filter's sound pin comes before the source's own.
  EXPECT_TRUE(ConnectToRenderer(*graph, *source, *soundRenderer, 0));
  EXPECT_EQ(Behind(*middle, PINDIR_OUTPUT, 1), soundRenderer.get());
  EXPECT_EQ(Behind(*source, PINDIR_OUTPUT, 1), nullptr);

  // Every branch from the middle filter now ends in a renderer: nothing more.
  auto otherSink = std::make_shared<AudioCaptureRenderer>(soundSink);
  ASSERT_EQ(graph->AddFilter(otherSink, "Second Audio Renderer"), S_OK);
  EXPECT_FALSE(ConnectToRenderer(*graph, *middle, *otherSink, 0));
}

// A refused connection changes nothing: neither pin is connected, and both
// can still be joined to others.
TEST_F(PinSearch, ARefusedConnectionLeavesBothPinsFree) {
  VideoInfoHeader header{};
  MediaType shortBlock = VideoInfoType(MEDIASUBTYPE_RGB24, header);
  shortBlock.format.resize(sizeof(VideoInfoHeader) - 1);
  // The sound pin is refused by its type, the short picture block when the
  // renderer is given it after accepting the type.
  auto source = Add({&sound, &shortBlock, &pictures});
  const std::shared_ptr<Pin> rendererInput = FindPinByDirection(*pictureRenderer, PINDIR_INPUT, 0);
  for (int refused : {0, 1}) {
    const std::shared_ptr<Pin> output = FindPinByDirection(*source, PINDIR_OUTPUT, refused);
    EXPECT_EQ(graph->Connect(output, rendererInput), VFW_E_CANNOT_CONNECT) << refused;
    EXPECT_EQ(output->peer(), nullptr) << refused;
    EXPECT_EQ(rendererInput->peer(), nullptr) << refused;
    std::shared_ptr<Pin> peer;
    EXPECT_EQ(rendererInput->ConnectedTo(&peer), VFW_E_NOT_CONNECTED) << refused;
  }
  EXPECT_EQ(pictureRenderer->videoFormat.bmiHeader.biWidth, 0);

  EXPECT_EQ(graph->Connect(FindPinByDirection(*source, PINDIR_OUTPUT, 2), rendererInput), S_OK);
  EXPECT_EQ(Behind(*source, PINDIR_OUTPUT, 2), pictureRenderer.get());
  EXPECT_EQ(pictureRenderer->videoFormat.bmiHeader.biWidth, 8);
  auto soundSide = Add({nullptr});
  EXPECT_EQ(graph->Connect(FindPinByDirection(*source, PINDIR_OUTPUT, 0),
                           FindPinByDirection(*soundSide, PINDIR_INPUT, 0)),
            S_OK);
}

TEST_F(PinSearch, ARendererPinIndexBeyondItsPinsConnectsNothing) {
  auto splitter = Add({nullptr, &pictures});
  EXPECT_FALSE(ConnectToRenderer(*graph, *splitter, *pictureRenderer, 1));
  EXPECT_EQ(Behind(*splitter, PINDIR_OUTPUT, 0), nullptr);
}

}  // namespace
}  // namespace tallowick
