/*
 * Runs one load on a worker thread: Run keeps the result or the exception, and Take joins before
 * it hands over either.
 */
#include "load_job.h"

#include <utility>

namespace vemora {

LoadedMap Stopped() {
  LoadedMap stopped;
  stopped.outcome.load = png::Error::kStopped;
  return stopped;
}

std::string LoadingText(const std::string& absolute_path) {
  return "Loading \"" + absolute_path + "\"";
}

LoadJob::LoadJob(MapLoader load, std::string path, std::function<void()> on_end)
    : load_(std::move(load)), path_(std::move(path)), on_end_(std::move(on_end)) {
  thread_ = std::thread([this] { Run(); });
}

void LoadJob::Stop() {
  stop_.store(true, std::memory_order_relaxed);
  if (thread_.joinable()) thread_.join();
}

LoadedMap LoadJob::Take() {
  if (thread_.joinable()) thread_.join();
  if (error_) std::rethrow_exception(error_);
  return std::move(result_);
}

void LoadJob::Run() {
  try {
    result_ = load_(path_, this);
  } catch (...) {
    error_ = std::current_exception();
  }
  // Set after result_ or error_ is written; the release pairs with the acquire in Ended().
  ended_.store(true, std::memory_order_release);
  // Outside the try, so on_end_ must not throw: an exception leaving the thread ends the program.
  if (on_end_) on_end_();
}

}  // namespace vemora
