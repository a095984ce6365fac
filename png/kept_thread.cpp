/*
 * Hands one piece of work at a time to a detached thread through work_, under mutex_. Run sets it,
 * Loop runs and clears it, and Wait frees the thread, so each successful Run needs a Wait before
 * the next.
 */
#include "kept_thread.h"

#include <system_error>
#include <thread>

namespace vemora::png {

KeptThread& KeptThread::Get() {
  static KeptThread* const kept = new KeptThread;
  return *kept;
}

bool KeptThread::Run(Work work, void* context) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (busy_) return false;
    if (!started_) {
      try {
        std::thread([this] { Loop(); }).detach();
      } catch (const std::system_error&) {
        return false;
      }
      started_ = true;
    }
    busy_ = true;
    work_ = work;
    context_ = context;
  }
  handed_.notify_all();
  return true;
}

void KeptThread::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  returned_.wait(lock, [&] { return work_ == nullptr; });
  busy_ = false;
}

void KeptThread::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    handed_.wait(lock, [&] { return work_ != nullptr; });
    const Work work = work_;
    void* const context = context_;
    lock.unlock();
    // Runs unlocked, so another Run meanwhile returns false at once instead of blocking.
    work(context);
    lock.lock();
    // Cleared only now, since Wait takes the null as proof that the work has returned.
    work_ = nullptr;
    returned_.notify_all();
  }
}

}  // namespace vemora::png
