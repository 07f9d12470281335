#include "pipeline/audio_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "support/finish_within.h"

namespace tallowick {
namespace {

using namespace std::chrono_literals;
using testing::FinishWithin;

constexpr uint32_t chunkBytes = 4000;

// Byte i of the test's sound stream; 251 is prime, so sound from another
// chunk never matches.
uint8_t RampByte(uint32_t i) { return static_cast<uint8_t>(i % 251); }

std::vector<uint8_t> Ramp(uint32_t from, uint32_t to) {
  std::vector<uint8_t> bytes;
  for (uint32_t i = from; i < to; ++i) bytes.push_back(RampByte(i));
  return bytes;
}

// Sound bytes [from, to) of the stream, then silence up to the chunk's end.
std::vector<uint8_t> ChunkOf(uint32_t from, uint32_t to, uint32_t chunkEnd) {
  std::vector<uint8_t> bytes = Ramp(from, to);
  bytes.resize(chunkEnd - from, 128);
  return bytes;
}

class AudioRingTest : public ::testing::Test {
 protected:
  void SetUp() override { ring.Make(chunkBytes); }

  void Push(uint32_t from, uint32_t to) {
    const std::vector<uint8_t> bytes = Ramp(from, to);
    ring.PushAudioData(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }

  std::vector<uint8_t> Take(uint32_t k) {
    const ByteBuffer& sound = ring.TakeChunk(k);
    return std::vector<uint8_t>(sound.data(), sound.data() + sound.size());
  }

  AudioRing ring;
};

TEST_F(AudioRingTest, BytesLandInStreamOrderAcrossTheRingEnd) {
  Push(0, 4000);
  EXPECT_EQ(Take(0), Ramp(0, 4000));
  Push(4000, 8000);   // ends exactly at the ring's end
  Push(8000, 10000);  // so this one starts at its beginning
  EXPECT_EQ(ring.bytesArrived(), 10000u);
  EXPECT_EQ(Take(1), Ramp(4000, 8000));
  Push(10000, 12000);
  EXPECT_EQ(Take(2), Ramp(8000, 12000));
  Push(12000, 15000);
  Push(15000, 18000);  // runs past the ring's end
  EXPECT_EQ(Take(3), Ramp(12000, 16000));
  Push(18000, 20000);
  EXPECT_EQ(Take(4), Ramp(16000, 20000));
  EXPECT_EQ(ring.bytesTaken(), 20000u);
  EXPECT_EQ(ring.bytesArrived(), 20000u);
}

TEST_F(AudioRingTest, EmptyBlockChangesNothingAndReleasesTheLock) {
  Push(0, 1000);
  const uint8_t byte = 7;
  ring.PushAudioData(&byte, 0);
  EXPECT_EQ(ring.bytesArrived(), 1000u);
  // The ring's lock is free again for the other side.
  std::thread other([this] { Push(1000, 4000); });
  FinishWithin(10s, "a push after the empty block", [&] { other.join(); });
  EXPECT_EQ(Take(0), Ramp(0, 4000));
}

TEST_F(AudioRingTest, ChunksWhoseSoundNeverArrivedAreSilence) {
  Push(0, 8000);
  EXPECT_EQ(Take(0), Ramp(0, 4000));
  Push(8000, 11000);
  ring.PushAudioData(nullptr, 0);
  EXPECT_TRUE(ring.SoundEnded());
  EXPECT_EQ(ring.bytesArrived(), 11000u);
  EXPECT_TRUE(ring.ChunkReady());
  EXPECT_EQ(Take(1), Ramp(4000, 8000));
  // The halves still hold sound of chunks 0 and 1; none of it may reappear.
  EXPECT_EQ(Take(2), ChunkOf(8000, 11000, 12000));
  EXPECT_EQ(Take(3), ChunkOf(12000, 12000, 16000));
}

TEST_F(AudioRingTest, WithoutSoundEveryChunkIsSilence) {
  ring.PushAudioData(nullptr, 0);
  ring.WaitForChunk();
  for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(Take(k), ChunkOf(0, 0, 4000));
}

TEST_F(AudioRingTest, PictureSideWaitsForAWholeChunkOnly) {
  std::atomic<bool> returned{false};
  std::thread pictures([&] {
    ring.WaitForChunk();
    returned = true;
  });
  Push(0, 3999);
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(returned.load());
  Push(3999, 4000);
  FinishWithin(10s, "the wait for chunk 0", [&] { pictures.join(); });
  EXPECT_TRUE(returned.load());
}

TEST_F(AudioRingTest, SoundSideWaitsForRoomUntilAChunkIsTaken) {
  Push(0, 8000);
  std::atomic<bool> returned{false};
  std::thread sound([&] {
    Push(8000, 9000);
    returned = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(returned.load());
  ring.WaitForChunk();
  EXPECT_EQ(Take(0), Ramp(0, 4000));
  FinishWithin(10s, "the sound side", [&] { sound.join(); });
  EXPECT_EQ(Take(1), Ramp(4000, 8000));
  EXPECT_EQ(ring.bytesArrived(), 9000u);
}

TEST_F(AudioRingTest, SoundIsAcceptedWithoutWaitingOncePicturesEnded) {
  Push(0, 8000);
  ring.MarkPicturesEnded();
  FinishWithin(10s, "sound after the pictures", [&] {
    Push(8000, 12000);
    Push(12000, 30000);
  });
  EXPECT_EQ(ring.bytesArrived(), 30000u);
}

// A side already asleep in its wait is woken by the other side's end
// marker alone, nothing else changing.
TEST_F(AudioRingTest, EndMarkersReleaseASideAlreadyWaiting) {
  struct Case {
    const char* what;
    uint32_t soundBefore;  // bytes in the ring before the wait
    std::function<void()> wait;
    std::function<void()> end;
  };
  const Case cases[] = {
      {"pictures waiting for sound that ends", 3000, [&] { ring.WaitForChunk(); },
       [&] { ring.PushAudioData(nullptr, 0); }},
      {"sound waiting for room when the pictures end", 8000, [&] { Push(8000, 9000); },
       [&] { ring.MarkPicturesEnded(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ring.Make(chunkBytes);
    Push(0, c.soundBefore);
    std::atomic<bool> returned{false};
    std::thread waiting([&] {
      c.wait();
      returned = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(returned.load());
    c.end();
    FinishWithin(10s, c.what, [&] { waiting.join(); });
    EXPECT_TRUE(returned.load());
  }
}

// A block longer than the ring, taken out by a picture thread chunk by chunk.
TEST_F(AudioRingTest, BlocksLongerThanTheRingArriveInOrder) {
  std::vector<std::vector<uint8_t>> chunks;
  std::thread pictures([&] {
    for (uint32_t k = 0; k < 6; ++k) {
      ring.WaitForChunk();
      chunks.push_back(Take(k));
    }
  });
  FinishWithin(20s, "a block of five chunks", [&] {
    Push(0, 1000);
    Push(1000, 21000);
    ring.PushAudioData(nullptr, 0);
    pictures.join();
  });
  ASSERT_EQ(chunks.size(), 6u);
  for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(chunks[k], Ramp(k * 4000, (k + 1) * 4000)) << k;
  EXPECT_EQ(chunks[5], ChunkOf(20000, 21000, 24000));
}

}  // namespace
}  // namespace tallowick
