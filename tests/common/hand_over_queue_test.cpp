// The hand-over between two threads: first in, first out within its
// capacity, and a close that releases both sides for good.
#include "common/threads/hand_over_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "support/finish_within.h"

namespace tallowick {
namespace {

using Item = std::unique_ptr<int>;

TEST(HandOverQueueTest, HandsItemsOnInOrderAndMakesAFullQueueWait) {
  testing::FinishWithin(std::chrono::seconds(30), "the hand-over", [] {
    HandOverQueue<Item> queue(2);
    std::thread producer([&] {
      for (int i = 0; i < 100; ++i) ASSERT_TRUE(queue.Put(std::make_unique<int>(i)));
    });
    for (int i = 0; i < 100; ++i) {
      Item item = queue.Take();
      ASSERT_TRUE(item);
      EXPECT_EQ(*item, i);
    }
    producer.join();
  });
}

TEST(HandOverQueueTest, ClosingReleasesAWaitingPutAndGivesWhatIsLeftThenNothing) {
  testing::FinishWithin(std::chrono::seconds(30), "the close", [] {
    HandOverQueue<Item> queue(1);
    ASSERT_TRUE(queue.Put(std::make_unique<int>(1)));
    std::atomic<bool> refused{false};
    // Waits for room that never comes until the close.
    std::thread producer([&] { refused = !queue.Put(std::make_unique<int>(2)); });
    // The close comes while the put waits: it must be refused and leave
    // nothing in the queue.
    while (queue.Waiting() == 0) std::this_thread::yield();
    queue.Close();
    producer.join();
    EXPECT_TRUE(refused);
    Item left = queue.Take();
    ASSERT_TRUE(left);
    EXPECT_EQ(*left, 1);
    EXPECT_FALSE(queue.Take());
    EXPECT_FALSE(queue.Put(std::make_unique<int>(3)));
    EXPECT_FALSE(queue.Take());
  });
}

TEST(HandOverQueueTest, ClosingReleasesAWaitingTake) {
  testing::FinishWithin(std::chrono::seconds(30), "the close", [] {
    HandOverQueue<Item> queue;
    std::atomic<bool> gotNothing{false};
    std::thread consumer([&] { gotNothing = !queue.Take(); });
    while (queue.Waiting() == 0) std::this_thread::yield();
    queue.Close();
    consumer.join();
    EXPECT_TRUE(gotNothing);
  });
}

}  // namespace
}  // namespace tallowick
