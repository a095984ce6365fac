// Times fresh processes: runs each given program on MAP, taking turns, RUNS
// times, and prints per program the median and lowest wall time and the
// largest peak resident set size.
//   cold-run [--start=MISSING] RUNS MAP PROGRAM...
// A PROGRAM with blanks is a command with its first arguments, split at the
// blanks ("wine vemora-render.exe"). Every run on MAP must exit with 0.
// With --start, each run of a program on MAP is followed by one on the file
// MISSING, which must not exist (the run must exit with 1): the program's
// start and end without the map, timed in the same turns as the map.
// Output lines: "<program> median_ms <m> min_ms <n> max_rss_kb <k>", and with
// --start after each one "<program> start median_ms <m> min_ms <n> max_rss_kb <k>".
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

namespace {

struct Times {
  std::vector<double> ms;
  long rss = 0;
};

// Runs `words` + `file` once; false when it could not run or ended otherwise
// than with `want_status`.
bool RunOnce(std::vector<std::string> words, const char* file, int want_status, Times& t) {
  words.push_back(file);
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (want_status != 0) {  // the failure's message is expected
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
    return false;
  }
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != want_status) {
    std::fprintf(stderr, "%s %s failed (status %d)\n", words.front().c_str(), file, status);
    return false;
  }
  t.ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  t.rss = std::max(t.rss, usage.ru_maxrss);
  return true;
}

void Print(const std::string& name, Times& t) {
  std::vector<double>& v = t.ms;
  std::sort(v.begin(), v.end());
  const double median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  std::printf("%s median_ms %.2f min_ms %.2f max_rss_kb %ld\n", name.c_str(), median, v.front(), t.rss);
}

}  // namespace

int main(int argc, char** argv) {
  const char* missing = nullptr;
  if (argc > 1 && std::string(argv[1]).rfind("--start=", 0) == 0) {
    missing = argv[1] + 8;
    --argc;
    ++argv;
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: cold-run [--start=MISSING] RUNS MAP PROGRAM...\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  const char* map = argv[2];
  const int programs = argc - 3;
  std::vector<std::vector<std::string>> words(programs);
  for (int p = 0; p < programs; ++p) {
    std::istringstream line(argv[3 + p]);
    for (std::string w; line >> w;) words[p].push_back(w);
  }
  std::vector<Times> on_map(programs), on_missing(programs);
  for (int r = 0; r < runs; ++r) {
    for (int p = 0; p < programs; ++p) {
      if (!RunOnce(words[p], map, 0, on_map[p])) return 1;
      if (missing && !RunOnce(words[p], missing, 1, on_missing[p])) return 1;
    }
  }
  for (int p = 0; p < programs; ++p) {
    Print(argv[3 + p], on_map[p]);
    if (missing) Print(std::string(argv[3 + p]) + " start", on_missing[p]);
  }
  return 0;
}
