// Pictures that can make no frame of the movie are left out of decoding, and
// only those: a decoding with the movie's frame rule hands over a part of
// the pictures of a full decoding, in their order and each with the same
// bytes and times, and among them every picture from which the interleaver
// makes frames. Left out only where the source has more pictures than the
// movie frames, its stamps are there, and it is H.264.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/frame_slot.h"
#include "intake/decoded_file.h"
#include "intake/recording_sinks.h"
#include "intake/test_media.h"

namespace tallowick::testing {
namespace {

struct Picture {
  int64_t start;
  int64_t duration;
  uint64_t digest;
};

std::vector<Picture> PicturesOf(const RecordingPictureSink& sink) {
  std::vector<Picture> pictures;
  for (size_t i = 0; i < sink.startTimes.size(); ++i)
    pictures.push_back({sink.startTimes[i], sink.durations[i], sink.digests[i]});
  return pictures;
}

// The pictures of `all` (in their order) that the interleaver makes frames
// from, as it meets them: it holds one picture at a time; a later one of the
// held one's slot takes its place only when it starts strictly nearer the
// slot's frame (n x 10,000,000 / fps, truncated), one of a later slot ends
// the held one's turn, and one of an earlier slot is dropped.
std::vector<int64_t> KeptStarts(const std::vector<Picture>& all, int32_t fps) {
  const auto distance = [fps](int64_t start, int64_t slot) {
    const WideTime apart = WideTime{start} - WideTime{slot} * 10000000 / fps;
    return apart < 0 ? -apart : apart;
  };
  std::vector<int64_t> kept;
  bool holding = false;
  int64_t held = 0;
  int64_t heldSlot = 0;
  for (const Picture& picture : all) {
    const int64_t slot = FrameSlot(picture.start, fps);
    if (holding && slot < heldSlot) continue;
    if (holding && slot == heldSlot && distance(picture.start, slot) >= distance(held, heldSlot))
      continue;
    if (holding && slot > heldSlot) kept.push_back(held);
    holding = true;
    held = picture.start;
    heldSlot = slot;
  }
  if (holding) kept.push_back(held);
  return kept;
}

TEST(UnshownPicturesTest, LeavesOutOnlyPicturesThatMakeNoFrame) {
  struct Case {
    const char* name;
    std::string file;
    std::string arguments;
    int32_t fps;
    // The most pictures, as a part of all, handed over: x264's B-frames
    // that no picture refers to are about one in two, and into 30 fps half
    // of the pictures of 60 and two in five of 50 make no frame.
    double mostHandedOver;
  };
  const std::string bFrames = " -c:v libx264 -preset veryfast -bf 3 -pix_fmt yuv420p";
  const Case cases[] = {
      {"60 fps into 30", "h60.mp4", "-f lavfi -i testsrc2=s=320x240:r=60:d=3" + bFrames, 30, 0.75},
      {"50 fps into 30", "h50.mp4", "-f lavfi -i testsrc2=s=320x240:r=50:d=3" + bFrames, 30, 0.9},
      {"60 fps into 25", "h60.mkv", "-f lavfi -i testsrc2=s=320x240:r=60:d=3" + bFrames, 25, 0.75},
      // No time stamps in the stream itself.
      {"60 fps without stamps", "h60.h264", "-f lavfi -i testsrc2=s=320x240:r=60:d=3" + bFrames, 30,
       1.0},
      // No more pictures than frames.
      {"30 fps into 30", "h30.mp4", "-f lavfi -i testsrc2=s=320x240:r=30:d=3" + bFrames, 30, 1.0},
      // A decoder that is not H.264's.
      {"MPEG-4 60 fps into 30", "m60.mp4",
       "-f lavfi -i testsrc2=s=320x240:r=60:d=3 -c:v mpeg4 -bf 2 -q:v 4", 30, 1.0},
  };
  TemporaryFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = MakeFileWithFfmpeg(folder, c.file, c.arguments);
    ASSERT_FALSE(path.empty());
    RecordingPictureSink full;
    RecordingSoundSink fullSound;
    ASSERT_TRUE(DecodeFile(path, false, full, fullSound).opened);
    RecordingPictureSink ruled;
    RecordingSoundSink ruledSound;
    ASSERT_TRUE(DecodeFile(path, false, ruled, ruledSound, 0, FrameRule{c.fps}).opened);
    const std::vector<Picture> all = PicturesOf(full);
    const std::vector<Picture> some = PicturesOf(ruled);
    ASSERT_GE(all.size(), 90u);
    EXPECT_EQ(ruled.ends, 1);
    // A part of the full decoding, in its order, picture for picture alike.
    size_t next = 0;
    for (const Picture& picture : some) {
      while (next < all.size() && all[next].start != picture.start) ++next;
      ASSERT_LT(next, all.size()) << "a picture at " << picture.start << " out of place";
      EXPECT_EQ(picture.digest, all[next].digest) << "at " << picture.start;
      EXPECT_EQ(picture.duration, all[next].duration) << "at " << picture.start;
      ++next;
    }
    // Every picture that makes frames is there.
    std::vector<int64_t> kept = KeptStarts(all, c.fps);
    std::vector<int64_t> ruledKept;
    for (const Picture& picture : some) ruledKept.push_back(picture.start);
    for (int64_t start : kept) {
      EXPECT_NE(std::find(ruledKept.begin(), ruledKept.end(), start), ruledKept.end())
          << "the picture at " << start << " was left out";
    }
    if (c.mostHandedOver < 1) {
      EXPECT_LT(static_cast<double>(some.size()),
                c.mostHandedOver * static_cast<double>(all.size()));
    } else {
      EXPECT_EQ(some.size(), all.size());
    }
  }
}

}  // namespace
}  // namespace tallowick::testing
