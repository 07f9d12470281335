#include "pipeline/row_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "deadline.h"

namespace tallowick {
namespace {

using namespace std::chrono_literals;
using testing::FinishWithin;

// Every drawing calls each worker once, and returns only when all calls have
// returned, however the team is resized between drawings.
TEST(RowWorkersTest, EachDrawingCallsEveryWorkerOnceAndWaitsForAll) {
  RowWorkers workers;
  FinishWithin(60s, "the drawings", [&] {
    for (const unsigned count : {1u, 3u, 8u, 2u, 8u}) {
      workers.Resize(count);
      ASSERT_EQ(workers.count(), count);
      std::vector<std::atomic<int>> calls(count);
      for (int drawing = 1; drawing <= 200; ++drawing) {
        std::atomic<unsigned> finished{0};
        workers.Run([&](unsigned worker) {
          ASSERT_LT(worker, count);
          // A slow worker now and then, so that returning early would show.
          if (worker == static_cast<unsigned>(drawing) % count) std::this_thread::sleep_for(50us);
          ++calls[worker];
          ++finished;
        });
        ASSERT_EQ(finished.load(), count) << "drawing " << drawing;
      }
      for (unsigned worker = 0; worker < count; ++worker) EXPECT_EQ(calls[worker].load(), 200);
    }
    workers.Stop();
    EXPECT_EQ(workers.count(), 1u);
  });
}

}  // namespace
}  // namespace tallowick
