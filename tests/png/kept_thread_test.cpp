// The thread kept from load to load for the work beside the inflating.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "png/kept_thread.h"

namespace vemora::png::test {
namespace {

constexpr auto kPatience = std::chrono::seconds(20);

// Work that notes the thread it ran on and, when told to, holds on until it
// is let go (or the patience runs out, noted as a failure).
struct Probe {
  std::mutex mutex;
  std::condition_variable changed;
  bool hold = false, started = false, let_go = false, finished = false, held_too_long = false;
  std::thread::id ran_on;

  static void Run(void* context) {
    Probe& p = *static_cast<Probe*>(context);
    std::unique_lock<std::mutex> lock(p.mutex);
    p.ran_on = std::this_thread::get_id();
    p.started = true;
    p.changed.notify_all();
    if (p.hold) p.held_too_long = !p.changed.wait_for(lock, kPatience, [&] { return p.let_go; });
    p.finished = true;
  }
  bool WaitStarted() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, kPatience, [&] { return started; });
  }
  void LetGo() {
    std::lock_guard<std::mutex> lock(mutex);
    let_go = true;
    changed.notify_all();
  }
};

TEST(KeptThread, RunsWorkOnOneOtherThreadFromRunToRun) {
  KeptThread& kept = KeptThread::Get();
  Probe first, second;
  ASSERT_TRUE(kept.Run(Probe::Run, &first));
  kept.Wait();
  EXPECT_TRUE(first.finished);  // Wait returned only once the work had
  ASSERT_TRUE(kept.Run(Probe::Run, &second));
  kept.Wait();
  EXPECT_TRUE(second.finished);
  EXPECT_NE(first.ran_on, std::this_thread::get_id());
  EXPECT_EQ(first.ran_on, second.ran_on);
}

TEST(KeptThread, IsRefusedWhileBusyAndFreeAgainAfterWait) {
  KeptThread& kept = KeptThread::Get();
  Probe busy, refused, later;
  busy.hold = true;
  ASSERT_TRUE(kept.Run(Probe::Run, &busy));
  ASSERT_TRUE(busy.WaitStarted());
  EXPECT_FALSE(kept.Run(Probe::Run, &refused));
  busy.LetGo();
  // Finished or not, it stays taken until Wait has collected the work.
  EXPECT_FALSE(kept.Run(Probe::Run, &later));
  kept.Wait();
  EXPECT_FALSE(busy.held_too_long);
  EXPECT_FALSE(refused.started);
  ASSERT_TRUE(kept.Run(Probe::Run, &later));
  kept.Wait();
  EXPECT_TRUE(later.finished);
}

}  // namespace
}  // namespace vemora::png::test
