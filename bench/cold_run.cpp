// Times fresh processes: runs each given program on MAP, taking turns, RUNS
// times, and prints per program the median and lowest wall time and the
// largest peak resident set size.
//   cold-run [--failing] RUNS MAP PROGRAM...
// A PROGRAM with blanks is a command with its first arguments, split at the
// blanks ("wine vemora-render.exe"). Every run must exit with 0, or with
// --failing, with 1 (a map that is missing, to time a program's start).
// Output lines: "<program> median_ms <m> min_ms <n> max_rss_kb <k>".
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  const bool failing = argc > 1 && std::string(argv[1]) == "--failing";
  if (failing) {
    --argc;
    ++argv;
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: cold-run [--failing] RUNS MAP PROGRAM...\n");
    return 2;
  }
  const int want_status = failing ? 1 : 0;
  const int runs = std::atoi(argv[1]);
  const char* map = argv[2];
  const int programs = argc - 3;
  std::vector<std::vector<double>> ms(programs);
  std::vector<long> rss(programs, 0);
  std::vector<std::vector<std::string>> words(programs);
  for (int p = 0; p < programs; ++p) {
    std::istringstream line(argv[3 + p]);
    for (std::string w; line >> w;) words[p].push_back(w);
    words[p].push_back(map);
  }
  for (int r = 0; r < runs; ++r) {
    for (int p = 0; p < programs; ++p) {
      const char* prog = argv[3 + p];
      std::vector<char*> args;
      for (std::string& w : words[p]) args.push_back(w.data());
      args.push_back(nullptr);
      const auto start = std::chrono::steady_clock::now();
      const pid_t pid = fork();
      if (pid == 0) {
        if (failing) {  // the failure's message is expected
          const int null = open("/dev/null", O_WRONLY);
          if (null >= 0) dup2(null, 2);
        }
        execv(args[0], args.data());
        _exit(127);
      }
      int status = 0;
      struct rusage usage{};
      if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
        std::perror("fork/wait");
        return 1;
      }
      const auto end = std::chrono::steady_clock::now();
      if (!WIFEXITED(status) || WEXITSTATUS(status) != want_status) {
        std::fprintf(stderr, "%s %s failed (status %d)\n", prog, map, status);
        return 1;
      }
      ms[p].push_back(std::chrono::duration<double, std::milli>(end - start).count());
      rss[p] = std::max(rss[p], usage.ru_maxrss);
    }
  }
  for (int p = 0; p < programs; ++p) {
    std::vector<double>& v = ms[p];
    std::sort(v.begin(), v.end());
    const double median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    std::printf("%s median_ms %.2f min_ms %.2f max_rss_kb %ld\n", argv[3 + p], median, v.front(), rss[p]);
  }
  return 0;
}
