// Times the literal geometry walk against the fast search for totals without an exact fit
// (the walk then visits all 16.5 million triples) and prints how many times faster the fast
// search is for each total.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "GeometrySearch.h"
#include "LiteralGeometrySearch.h"

namespace {

constexpr uint32_t kTotals[] = {100003, 7744512, 8388607, 16515071};

void Literal(benchmark::State& state, uint32_t total) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(literal_geometry::Search(total));
  }
}

void Fast(benchmark::State& state, uint32_t total) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(geometry::SearchGeometry(total));
  }
}

// Keeps the processor time per iteration of every run (steadier than wall time on a
// shared machine), by name, besides printing the usual table.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      nanoseconds_[run.benchmark_name()] = run.GetAdjustedCPUTime() * ToNanoseconds(run.time_unit);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  double Nanoseconds(const std::string& name) const {
    const auto it = nanoseconds_.find(name);
    return it != nanoseconds_.end() ? it->second : 0.0;
  }

 private:
  static double ToNanoseconds(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kSecond:
        return 1e9;
      case benchmark::kMillisecond:
        return 1e6;
      case benchmark::kMicrosecond:
        return 1e3;
      default:
        return 1.0;
    }
  }

  std::map<std::string, double> nanoseconds_;
};

}  // namespace

int main(int argc, char** argv) {
  for (uint32_t total : kTotals) {
    const std::string suffix = "/" + std::to_string(total);
    benchmark::RegisterBenchmark(("Literal" + suffix).c_str(), Literal, total)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("Fast" + suffix).c_str(), Fast, total)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%10s %14s %14s %10s\n", "total", "literal (us)", "fast (us)", "ratio");
  for (uint32_t total : kTotals) {
    const std::string suffix = "/" + std::to_string(total);
    const double literal = reporter.Nanoseconds("Literal" + suffix);
    const double fast = reporter.Nanoseconds("Fast" + suffix);
    if (literal > 0 && fast > 0) {
      std::printf("%10u %14.1f %14.3f %9.0fx\n", total, literal / 1e3, fast / 1e3, literal / fast);
    }
  }
  benchmark::Shutdown();
  return 0;
}
