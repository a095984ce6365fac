// Load-and-draw of generated maps, side by side in one run:
//   ours          Clean's work (LoadMap): a fresh map surface, the reader drawing the file onto it
//   ours_premade  the reader drawing onto a surface made once (refilled white each time)
//   floor         ISA-L alone: chunks walked, every CRC checked, IDAT raw-inflated, output dropped
//   zlib_floor    the same with zlib's inflate and CRC
//   libpng        libpng, 8-bit rows, same compositing, onto a reused white surface
//   libspng       libspng, the same
// The huge pictures (one row repeated; see bench_maps.h) run only ours and the
// floors, once each unless --reps-huge says otherwise, and not at all with --no-huge.
// After the runs a table gives the medians and the ratios against the targets.
//   vemora-bench [--maps=DIR] [--no-check] [--no-huge] [--reps=N] [--reps-big=N] [--reps-huge=N] [benchmark flags]
//   vemora-bench [--maps=DIR] --map-path=NAME   (makes the maps, prints NAME's file)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_maps.h"
#include "clean.h"
#include "map_surface.h"
#include "png/png_reader.h"
#include "reference_decoders.h"

namespace {

constexpr int kSurface = 3000;

const char* const kVariants[] = {"ours", "ours_premade", "floor", "zlib_floor", "libpng", "libspng"};
const char* const kHugeVariants[] = {"ours", "floor", "zlib_floor"};

// A reused white surface for the reference decoders, as a program that keeps
// its bitmap would have.
struct PlainSurface {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(std::size_t{kSurface} * kSurface * 3, 0xFF);
  bench::Rgb8Surface view() { return {pixels.data(), std::size_t{kSurface} * 3, kSurface, kSurface}; }
  void FillWhite() { std::memset(pixels.data(), 0xFF, pixels.size()); }
};

vemora::png::Canvas CanvasOf(vemora::MapSurface& s) {
  return {s.Data(), s.Stride(), s.Width(), s.Height()};
}

void Ours(benchmark::State& state, std::string path) {
  for (auto _ : state) {
    // Clean's load: a new surface, made white row by row as it is drawn on.
    const vemora::LoadedMap loaded = vemora::LoadMap(path);
    if (!loaded.outcome.ok() || !loaded.surface) {
      state.SkipWithError(("reader: " + vemora::png::Message(loaded.outcome)).c_str());
      break;
    }
    benchmark::DoNotOptimize(loaded.surface->Data());
  }
}

void OursPremade(benchmark::State& state, std::string path) {
  std::unique_ptr<vemora::MapSurface> surface = vemora::MapSurface::Create(kSurface, kSurface);
  const vemora::png::Canvas canvas = CanvasOf(*surface);
  for (auto _ : state) {
    surface->FillWhite();
    const vemora::png::Outcome out = vemora::png::LoadAndDraw(path.c_str(), &canvas);
    if (!out.ok()) {
      state.SkipWithError(("reader: " + vemora::png::Message(out)).c_str());
      break;
    }
    benchmark::DoNotOptimize(surface->Data());
  }
}

template <bench::Floor::Engine kEngine>
void FloorBench(benchmark::State& state, std::string path) {
  bench::Floor floor(kEngine);
  for (auto _ : state) {
    const long long n = floor.Run(path.c_str());
    if (n < 0) {
      state.SkipWithError("floor: bad file");
      break;
    }
    benchmark::DoNotOptimize(n);
  }
}

template <bool (*Draw)(const char*, const bench::Rgb8Surface&, std::string*)>
void Reference(benchmark::State& state, std::string path) {
  PlainSurface surface;
  std::string error;
  for (auto _ : state) {
    surface.FillWhite();
    if (!Draw(path.c_str(), surface.view(), &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(surface.pixels.data());
  }
}

// Draws each map once with every decoder and says where the surfaces
// differ, so the timings are known to compare the same work.
void CrossCheck(const std::string& dir, bool huge) {
  for (const bench::MapSpec& m : bench::Maps()) {
    const std::string path = bench::MapPath(dir, m);
    if (m.Huge()) {
      // Too big for the reference decoders: the reader must stay on its fast
      // path and draw the colour every row has.
      if (!huge) continue;
      const vemora::LoadedMap loaded = vemora::LoadMap(path);
      const vemora::png::Outcome& out = loaded.outcome;
      const vemora::MapSurface* s = loaded.surface.get();
      const std::uint8_t* want = m.kind == bench::MapSpec::Kind::kZero ? nullptr : bench::kPatternRgb;
      long wrong = 0;
      for (int y = 0; y < kSurface; ++y)
        for (int x = 0; x < kSurface; ++x) {
          const vemora::Rgb p = s->Pixel(x, y);
          wrong += want ? !(p.r == want[0] && p.g == want[1] && p.b == want[2]) : !(p.r == 255 && p.g == 255 && p.b == 255);
        }
      std::printf("check %-14s %s; %s path; %ld pixels wrong\n", m.name.c_str(),
                  out.ok() ? "loaded" : vemora::png::Message(out).c_str(), out.zlib_rerun ? "zlib (SLOW)" : "fast",
                  wrong);
      continue;
    }
    PlainSurface a, b;
    std::string error;
    if (!bench::LibpngDraw(path.c_str(), a.view(), &error)) {
      std::printf("check %-14s libpng failed: %s\n", m.name.c_str(), error.c_str());
      continue;
    }
    if (!bench::LibspngDraw(path.c_str(), b.view(), &error)) {
      std::printf("check %-14s libspng failed: %s\n", m.name.c_str(), error.c_str());
      continue;
    }
    auto differing = [&](const std::uint8_t* x, std::size_t stride) {
      long n = 0;
      for (int y = 0; y < kSurface; ++y)
        for (int i = 0; i < kSurface * 3; i += 3)
          n += std::memcmp(x + stride * y + i, a.pixels.data() + std::size_t{kSurface} * 3 * y + i, 3) != 0;
      return n;
    };
    std::printf("check %-14s libspng vs libpng: %ld pixels differ", m.name.c_str(),
                differing(b.pixels.data(), std::size_t{kSurface} * 3));
    const vemora::LoadedMap loaded = vemora::LoadMap(path);
    if (loaded.outcome.ok()) {
      std::printf("; ours vs libpng: %ld pixels differ\n",
                  differing(loaded.surface->Data(), loaded.surface->Stride()));
    } else {
      std::printf("; ours failed: %s\n", vemora::png::Message(loaded.outcome).c_str());
    }
  }
  std::fflush(stdout);
}

// Keeps the medians as they are reported, for the table at the end.
class Reporter : public benchmark::ConsoleReporter {
 public:
  Reporter() : ConsoleReporter(OO_Tabular) {}  // plain text: the output is often kept in a file
  struct Median {
    double cpu = NAN, real = NAN;
  };
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Aggregate || r.aggregate_name != "median") continue;
      medians[r.run_name.function_name] = {r.GetAdjustedCPUTime(), r.GetAdjustedRealTime()};
    }
  }
  std::map<std::string, Median> medians;  // by "map/variant", in ms
};

void PrintTable(const Reporter& rep, bool cpu) {
  auto get = [&](const std::string& map, const char* variant) -> double {
    const auto it = rep.medians.find(map + "/" + variant);
    if (it == rep.medians.end()) return NAN;
    return cpu ? it->second.cpu : it->second.real;
  };
  std::printf("\nMedians (%s time, ms) and ratios; ours = fresh surface + load-and-draw\n", cpu ? "CPU" : "wall");
  std::printf("%-14s %8s %8s %8s %8s %8s %8s | %9s %9s %9s %9s | %s\n", "map", "ours", "premade", "floor", "zfloor",
              "libpng", "libspng", "ours/png", "ours/spng", "ours/floor", "ours/zfl", "targets");
  for (const bench::MapSpec& m : bench::Maps()) {
    const double ours = get(m.name, "ours"), pre = get(m.name, "ours_premade"), floor = get(m.name, "floor"),
                 png = get(m.name, "libpng"), spng = get(m.name, "libspng");
    std::string verdict;
    const double zfloor = get(m.name, "zlib_floor");
    auto holds = [](bool ok) { return ok ? std::string("holds") : std::string("MISSED"); };
    if (std::isnan(ours)) {
      verdict = "ours not measured";
    } else if (m.kind == bench::MapSpec::Kind::kZero) {
      verdict = "<=0.2x zlib_floor: " + holds(ours <= 0.2 * zfloor);
    } else if (m.Huge()) {
      verdict = "ours/floor " + std::to_string(ours / floor);
    } else if (m.size == kSurface) {
      verdict = "<=0.5x libpng: " + holds(ours <= 0.5 * png) + ", <=1.3x floor: " + holds(ours <= 1.3 * floor);
    } else {
      verdict = "<=1.15x floor: " + holds(ours <= 1.15 * floor);
    }
    std::printf("%-14s %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f | %9.3f %9.3f %9.3f %9.3f | %s\n", m.name.c_str(), ours,
                pre, floor, zfloor, png, spng, ours / png, ours / spng, ours / floor, ours / zfloor, verdict.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = "maps";
  std::vector<char*> args;
  bool check = true;
  const char* print_path = nullptr;
  int reps = 15, reps_big = 5, reps_huge = 1;
  bool huge = true;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--reps=", 7) == 0) {
      reps = std::max(1, std::atoi(argv[i] + 7));
      continue;
    }
    if (std::strncmp(argv[i], "--reps-big=", 11) == 0) {
      reps_big = std::max(1, std::atoi(argv[i] + 11));
      continue;
    }
    if (std::strncmp(argv[i], "--reps-huge=", 12) == 0) {
      reps_huge = std::max(1, std::atoi(argv[i] + 12));
      continue;
    }
    if (std::strcmp(argv[i], "--no-huge") == 0) {
      huge = false;
      continue;
    }
    if (std::strncmp(argv[i], "--maps=", 7) == 0) {
      dir = argv[i] + 7;
    } else if (std::strncmp(argv[i], "--map-path=", 11) == 0) {
      print_path = argv[i] + 11;
    } else if (std::strcmp(argv[i], "--no-check") == 0) {
      check = false;
    } else {
      args.push_back(argv[i]);
    }
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  if (!bench::EnsureMaps(dir)) return 1;
  if (print_path) {
    for (const bench::MapSpec& m : bench::Maps())
      if (m.name == print_path) return std::printf("%s\n", bench::MapPath(dir, m).c_str()) < 0;
    std::fprintf(stderr, "no map named %s\n", print_path);
    return 1;
  }
  if (check) CrossCheck(dir, huge);

  for (const bench::MapSpec& m : bench::Maps()) {
    if (m.Huge() && !huge) continue;
    const std::string path = bench::MapPath(dir, m);
    const bool big = m.size > kSurface;
    for (const char* v : kVariants) {
      if (m.Huge() && std::find_if(std::begin(kHugeVariants), std::end(kHugeVariants),
                                   [&](const char* h) { return !std::strcmp(h, v); }) == std::end(kHugeVariants))
        continue;
      const std::string name = m.name + "/" + v;
      benchmark::internal::Benchmark* b;
      if (!std::strcmp(v, "ours")) b = benchmark::RegisterBenchmark(name.c_str(), Ours, path);
      else if (!std::strcmp(v, "ours_premade")) b = benchmark::RegisterBenchmark(name.c_str(), OursPremade, path);
      else if (!std::strcmp(v, "floor"))
        b = benchmark::RegisterBenchmark(name.c_str(), FloorBench<bench::Floor::Engine::kIsal>, path);
      else if (!std::strcmp(v, "zlib_floor"))
        b = benchmark::RegisterBenchmark(name.c_str(), FloorBench<bench::Floor::Engine::kZlib>, path);
      else if (!std::strcmp(v, "libpng")) b = benchmark::RegisterBenchmark(name.c_str(), Reference<bench::LibpngDraw>, path);
      else b = benchmark::RegisterBenchmark(name.c_str(), Reference<bench::LibspngDraw>, path);
      // Only the aggregates on the console; every repetition goes to the
      // --benchmark_out file, so runs of several processes can be pooled.
      b->Unit(benchmark::kMillisecond)->Repetitions(m.Huge() ? reps_huge : big ? reps_big : reps)->DisplayAggregatesOnly(true);
      if (big) b->Iterations(1);
      else b->MinTime(0.2);
    }
  }
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintTable(reporter, true);
  PrintTable(reporter, false);
  benchmark::Shutdown();
  return 0;
}
