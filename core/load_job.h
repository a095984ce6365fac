// Clean's load of the map picture on a worker thread, whatever window layer
// waits for it: the progress goes out and the request to stop comes in
// through atomics, and the end is announced on the worker thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <thread>

#include "core/clean.h"

namespace vemora {

// Loads the map picture at `path`, reporting to and asking `observer`
// (core's LoadMap, or a stand-in in tests). Runs on a worker thread.
using MapLoader =
    std::function<LoadedMap(const std::string& path, png::LoadObserver* observer)>;

// How long a load runs before the box opens.
inline constexpr std::chrono::milliseconds kLoadBoxDelay{500};

struct MapLoading {
  MapLoader load = [](const std::string& path, png::LoadObserver* observer) {
    return LoadMap(path, observer);
  };
  std::chrono::milliseconds box_delay = kLoadBoxDelay;
};

// A load ended by the user's Cancel.
LoadedMap Stopped();

// The load box's text for the map at `absolute_path` (UTF-8).
std::string LoadingText(const std::string& absolute_path);

// One load on its own thread, started when the job is made. Destroying the
// job stops the load and joins the thread, so it never outlives the Clean
// that started it.
class LoadJob : public png::LoadObserver {
 public:
  // `on_end` is called on the worker thread once the load has ended (Ended()
  // is already true then); the window layer hands the news to its own thread.
  LoadJob(MapLoader load, std::string path, std::function<void()> on_end);
  ~LoadJob() override { Stop(); }
  LoadJob(const LoadJob&) = delete;
  LoadJob& operator=(const LoadJob&) = delete;

  // Called on the worker thread by the reader.
  bool Continue(std::uint64_t done, std::uint64_t total) override {
    total_.store(total, std::memory_order_relaxed);
    done_.store(done, std::memory_order_relaxed);
    return !stop_.load(std::memory_order_relaxed);
  }

  bool Ended() const { return ended_.load(std::memory_order_acquire); }
  std::uint64_t Done() const { return done_.load(std::memory_order_relaxed); }
  std::uint64_t Total() const { return total_.load(std::memory_order_relaxed); }

  // Asks the load to stop and waits until the thread is gone.
  void Stop();

  // The load's result, once the thread is gone; what the loader threw is
  // thrown here, on the waiting thread.
  LoadedMap Take();

 private:
  void Run();

  const MapLoader load_;
  const std::string path_;
  const std::function<void()> on_end_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  std::atomic<std::uint64_t> done_{0};
  std::atomic<std::uint64_t> total_{0};
  LoadedMap result_;
  std::exception_ptr error_;
  std::thread thread_;  // last: started once everything it uses exists
};

}  // namespace vemora
