// Prints how long a cache line takes to go from the first processor to the
// second and back (median of several rounds, ns). On the virtual machine
// these benchmarks ran on, the two processors were sometimes close (about
// 115 ns) and sometimes far apart (about 480 ns), changing from one hour to
// the next, and the reader's figures with them; bench/run.sh prints this
// beside each benchmark process.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

bool Pin(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

alignas(64) std::atomic<int> ball{0};

}  // namespace

int main() {
  constexpr int kRounds = 7, kTrips = 20000;
  if (std::thread::hardware_concurrency() < 2) {
    std::puts("one processor");
    return 0;
  }
  std::thread other([] {
    Pin(1);
    for (int i = 0; i < kRounds * kTrips; ++i) {
      while (ball.load(std::memory_order_acquire) != 1) {
      }
      ball.store(0, std::memory_order_release);
    }
  });
  Pin(0);
  std::vector<double> ns;
  for (int r = 0; r < kRounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kTrips; ++i) {
      ball.store(1, std::memory_order_release);
      while (ball.load(std::memory_order_acquire) != 0) {
      }
    }
    ns.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / kTrips);
  }
  other.join();
  std::sort(ns.begin(), ns.end());
  std::printf("%.0f ns\n", ns[ns.size() / 2]);
  return 0;
}
