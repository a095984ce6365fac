// A thread kept for the work that runs beside a load: started by the first
// load that needs it, then parked between loads. Starting a thread costs
// about 0.2 ms on some machines before it runs (about 6 % of a whole
// 3000 x 3000 palette map's load); waking a parked one costs a tenth of that.
#pragma once

#include <condition_variable>
#include <mutex>

namespace vemora::png {

class KeptThread {
 public:
  using Work = void (*)(void* context);

  // The process's one kept thread. Never destroyed: it stays parked at exit.
  static KeptThread& Get();

  // Runs work(context) on the kept thread, starting it the first time.
  // False when it is busy with other work or cannot be started: the caller
  // then makes other arrangements.
  bool Run(Work work, void* context);
  // After a Run that returned true: until the work has returned.
  void Wait();

 private:
  KeptThread() = default;
  void Loop();

  std::mutex mutex_;
  std::condition_variable handed_, returned_;
  bool started_ = false;
  bool busy_ = false;     // from Run to the end of Wait
  Work work_ = nullptr;   // set by Run, cleared once it has returned
  void* context_ = nullptr;
};

}  // namespace vemora::png
