// The console report of Google Benchmark, keeping each benchmark's CPU time per iteration (the
// median when repeated) for the ratios a benchmark program prints after its runs.
#pragma once
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.run_type != Run::RT_Iteration && r.aggregate_name != "median") continue;
            // "BM_Name" or "BM_Name/argument".
            std::string name = r.run_name.function_name;
            if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
            if (r.run_type == Run::RT_Iteration && times.count(name)) continue;
            // CPU time, in the benchmark's unit: on a shared machine the wall time also counts
            // the time other programs had the core.
            times[name] = r.GetAdjustedCPUTime();
        }
    }
    std::map<std::string, double> times;
};

}  // namespace bench
