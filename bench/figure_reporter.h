#pragma once

// The console report of Google Benchmark, keeping each run's time (microseconds) and counters
// by name, so that a bench can print its ratios from medians at the end.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class FigureReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      std::string key = run.run_name.function_name;
      if (!run.run_name.args.empty()) key += "/" + run.run_name.args;
      figures_[key].push_back(run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e6);
      for (const auto& [name, counter] : run.counters) figures_[key + " " + name].push_back(counter.value);
    }
    ConsoleReporter::ReportRuns(runs);
  }

 protected:
  /// The median of a figure over the repetitions run; 0 when it was not run.
  double Median(const std::string& key) {
    std::vector<double>& values = figures_[key];
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  }

 private:
  std::map<std::string, std::vector<double>> figures_;
};

/// main() of a bench whose reporter prints a summary after the runs.
template <class Reporter>
int RunWithSummary(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  benchmark::Shutdown();
  return 0;
}
