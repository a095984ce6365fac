// The load job: the loader runs on its own thread, its progress and the
// request to stop pass through the job, the end is announced on that thread,
// and the result or what the loader threw comes back through Take().
#include "core/load_job.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "core/failure.h"

namespace vemora {
namespace {

constexpr std::chrono::seconds kDeadline{20};

// Waits (bounded) for `ready`.
template <class T>
bool ArrivesInTime(std::future<T>& ready) {
  return ready.wait_for(kDeadline) == std::future_status::ready;
}

TEST(LoadJobTest, ResultComesBackAndTheEndIsAnnouncedOnTheWorkerAfterEnded) {
  std::promise<std::thread::id> loaded_on;
  std::promise<bool> ended_at_notice;
  std::future<bool> noticed = ended_at_notice.get_future();
  std::future<std::thread::id> loader_thread = loaded_on.get_future();
  std::thread::id notice_thread;
  LoadJob* job_seen = nullptr;
  std::promise<void> go;
  std::future<void> may_load = go.get_future();
  LoadJob job(
      [&](const std::string& path, png::LoadObserver* observer) {
        // Held until the test knows the job, which the notice reads.
        EXPECT_TRUE(ArrivesInTime(may_load));
        loaded_on.set_value(std::this_thread::get_id());
        EXPECT_EQ(path, "maps/Map.png");
        EXPECT_TRUE(observer->Continue(3, 8));
        LoadedMap map;
        map.surface = MapSurface::Create(4, 2);
        map.outcome.width = 4;
        return map;
      },
      "maps/Map.png",
      [&] {
        notice_thread = std::this_thread::get_id();
        ended_at_notice.set_value(job_seen->Ended());
      });
  job_seen = &job;
  go.set_value();
  ASSERT_TRUE(ArrivesInTime(noticed));
  EXPECT_TRUE(noticed.get());
  EXPECT_TRUE(job.Ended());
  EXPECT_EQ(job.Done(), 3u);
  EXPECT_EQ(job.Total(), 8u);
  const LoadedMap map = job.Take();
  EXPECT_EQ(notice_thread, loader_thread.get());
  EXPECT_NE(notice_thread, std::this_thread::get_id());
  ASSERT_NE(map.surface, nullptr);
  EXPECT_EQ(map.surface->Width(), 4);
  EXPECT_EQ(map.outcome.width, 4u);
}

TEST(LoadJobTest, WhatTheLoaderThrewIsThrownByTake) {
  std::promise<void> ended;
  std::future<void> end = ended.get_future();
  LoadJob job([](const std::string&, png::LoadObserver*) -> LoadedMap {
        throw Failure("Out of memory");
      },
      "Map.png", [&] { ended.set_value(); });
  ASSERT_TRUE(ArrivesInTime(end));
  EXPECT_TRUE(job.Ended());
  try {
    job.Take();
    FAIL() << "nothing thrown";
  } catch (const Failure& f) {
    EXPECT_STREQ(f.what(), "Out of memory");
  }
}

TEST(LoadJobTest, StopEndsALoadThatAsksAndJoinsItsThread) {
  std::promise<void> started;
  std::future<void> running = started.get_future();
  bool told_to_stop = false;
  LoadJob job(
      [&](const std::string&, png::LoadObserver* observer) {
        started.set_value();
        // As the reader does: ask after each block until told to stop
        // (bounded, so a broken Stop fails the test instead of hanging it).
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (std::chrono::steady_clock::now() < deadline) {
          if (!observer->Continue(1, 2)) {
            told_to_stop = true;
            break;
          }
          std::this_thread::yield();
        }
        return Stopped();
      },
      "Map.png", nullptr);
  ASSERT_TRUE(ArrivesInTime(running));
  EXPECT_FALSE(job.Ended());
  job.Stop();
  // Joined: the load is over and what it set is seen here.
  EXPECT_TRUE(job.Ended());
  EXPECT_TRUE(told_to_stop);
  EXPECT_EQ(job.Take().outcome.load, png::Error::kStopped);
}

TEST(LoadJobTest, DestroyingTheJobStopsAndJoinsTheLoad) {
  std::promise<void> started;
  std::future<void> running = started.get_future();
  std::promise<void> ended;
  std::future<void> end = ended.get_future();
  {
    LoadJob job(
        [&](const std::string&, png::LoadObserver* observer) {
          started.set_value();
          const auto deadline = std::chrono::steady_clock::now() + kDeadline;
          while (observer->Continue(0, 0) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
          return LoadedMap{};
        },
        "Map.png", [&] { ended.set_value(); });
    ASSERT_TRUE(ArrivesInTime(running));
  }
  // The notice came before the destructor returned.
  EXPECT_EQ(end.wait_for(std::chrono::seconds(0)), std::future_status::ready);
}

TEST(LoadJobTest, StoppedLoadAndTheBoxText) {
  const LoadedMap stopped = Stopped();
  EXPECT_EQ(stopped.surface, nullptr);
  EXPECT_EQ(stopped.outcome.load, png::Error::kStopped);
  EXPECT_EQ(stopped.outcome.draw, png::Error::kNone);
  // UTF-8 passes through untouched.
  EXPECT_EQ(LoadingText("/home/m\xc3\xa4p/Map.png"), "Loading \"/home/m\xc3\xa4p/Map.png\"");
  EXPECT_EQ(LoadingText("C:\\Maps\\Map.png"), "Loading \"C:\\Maps\\Map.png\"");
}

}  // namespace
}  // namespace vemora
