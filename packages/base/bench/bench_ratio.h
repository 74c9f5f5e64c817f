// The summary a benchmark program prints after Google Benchmark's own table:
// our code against a baseline measured in the same run, times per operation,
// and counters worth a line of their own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

// Which way a ratio of rates reads.
enum class Ratio {
  Throughput,  // ours ÷ the baseline: above 1 means ours gets through more
  Cost,        // the baseline ÷ ours: above 1 means ours takes longer per item
};

// What a time in the table is for.
enum class Per {
  Iteration,  // one pass of the benchmark's loop
  Item,       // one of the items the benchmark says each pass processed
};

// A console reporter whose summary is made of the parts a benchmark program
// asks for, printed in the order they were added. Cases are known by the name
// given at registration, without the suffixes the library appends
// ("/real_time", "/iterations:8"); with repetitions, the median stands for a
// case. A part whose cases did not run (filtered out, or failed) prints
// nothing, so a run of one case still ends in a readable summary.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  // A table of every "<case>/ours" next to its "<case>/baseline", by bytes
  // per second when the benchmark counts bytes, else by items per second.
  RatioReporter& pairs(Ratio ratio) {
    m_counter_added_last = false;
    m_parts.push_back([ratio](const RatioReporter& self) { self.print_pairs(ratio); });
    return *this;
  }

  // A table of every case's real time per iteration or per item, in `unit`;
  // with `baseline` naming a case, each case's time ÷ that case's too.
  RatioReporter& times(benchmark::TimeUnit unit, Per per, std::string heading, std::string baseline = {}) {
    m_counter_added_last = false;
    m_parts.push_back(
        [unit, per, heading = std::move(heading), baseline = std::move(baseline)](const RatioReporter& self) {
          self.print_times(unit, per, heading, baseline);
        });
    return *this;
  }

  // One line "<label>: <r>x", r being the real time per iteration of `ours`
  // ÷ that of `baseline`.
  RatioReporter& ratio(std::string label, std::string ours, std::string baseline) {
    m_counter_added_last = false;
    m_parts.push_back([label = std::move(label), ours = std::move(ours),
                       baseline = std::move(baseline)](const RatioReporter& self) {
      const Measure* mine = self.find(ours);
      const Measure* theirs = self.find(baseline);
      if (mine && theirs && theirs->seconds > 0)
        std::printf("\n%s: %.2fx\n", label.c_str(), mine->seconds / theirs->seconds);
    });
    return *this;
  }

  // One line "<label>: <d> ms", d being the real time per iteration of
  // `ours` less that of `baseline`: what `ours` adds to the baseline's work.
  RatioReporter& difference(std::string label, std::string ours, std::string baseline) {
    m_counter_added_last = false;
    m_parts.push_back([label = std::move(label), ours = std::move(ours),
                       baseline = std::move(baseline)](const RatioReporter& self) {
      const Measure* mine = self.find(ours);
      const Measure* theirs = self.find(baseline);
      if (mine && theirs)
        std::printf("\n%s: %.3f ms\n", label.c_str(), (mine->seconds - theirs->seconds) * 1e3);
    });
    return *this;
  }

  // One line "<label>: <value>" of a counter that `name` reported. Lines
  // added one after another print as one paragraph.
  RatioReporter& counter(std::string label, std::string name, std::string counter) {
    const char* opening = m_counter_added_last ? "" : "\n";
    m_counter_added_last = true;
    m_parts.push_back([opening, label = std::move(label), name = std::move(name),
                       counter = std::move(counter)](const RatioReporter& self) {
      const Measure* measure = self.find(name);
      if (!measure)
        return;
      auto found = measure->counters.find(counter);
      if (found == measure->counters.end())
        return;
      const double value = found->second;
      if (value == static_cast<double>(static_cast<long long>(value)))
        std::printf("%s%s: %lld\n", opening, label.c_str(), static_cast<long long>(value));
      else
        std::printf("%s%s: %.1f\n", opening, label.c_str(), value);
    });
    return *this;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Repetitions come before their aggregates, so the median replaces them.
      if (run.error_occurred || (!run.aggregate_name.empty() && run.aggregate_name != "median"))
        continue;
      m_measures[case_name(run)] = measure(run);
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const Part& part : m_parts)
      part(*this);
  }

 private:
  struct Measure {
    double seconds = 0;           // real (or manual) time per iteration
    double seconds_per_item = 0;  // 0 when the benchmark counts no items
    double rate = 0;              // bytes, else items, per second; 0 when neither
    std::map<std::string, double> counters;
  };

  static std::string case_name(const Run& run) {
    if (run.run_name.args.empty())
      return run.run_name.function_name;
    return run.run_name.function_name + "/" + run.run_name.args;
  }

  static double counter_value(const Run& run, const char* name) {
    auto found = run.counters.find(name);
    return found != run.counters.end() ? double(found->second) : 0;
  }

  static Measure measure(const Run& run) {
    Measure measure;
    measure.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    for (const auto& [name, value] : run.counters)
      measure.counters[name] = double(value);
    const double items = counter_value(run, "items_per_second");
    const double bytes = counter_value(run, "bytes_per_second");
    measure.rate = bytes != 0 ? bytes : items;
    // The library divides items by CPU time unless the case asked for real
    // or manual time; scaling by the two accumulated times turns 1 ÷ rate
    // into real time per item, as every other time here is.
    const bool rate_on_real_time = !run.run_name.time_type.empty();
    const double rate_seconds = rate_on_real_time ? run.real_accumulated_time : run.cpu_accumulated_time;
    if (items > 0 && rate_seconds > 0)
      measure.seconds_per_item = run.real_accumulated_time / rate_seconds / items;
    return measure;
  }

  const Measure* find(const std::string& name) const {
    auto found = m_measures.find(name);
    return found != m_measures.end() ? &found->second : nullptr;
  }

  void print_pairs(Ratio ratio) const {
    bool headed = false;
    for (const auto& [name, mine] : m_measures) {
      if (!name.ends_with("/ours"))
        continue;
      const std::string base = name.substr(0, name.size() - 5);
      const Measure* theirs = find(base + "/baseline");
      if (!theirs || theirs->rate == 0 || mine.rate == 0)
        continue;
      if (!headed) {
        std::printf("\n%-40s %14s %14s %14s\n", "case", "ours", "baseline",
                    ratio == Ratio::Throughput ? "ours/baseline" : "baseline/ours");
        headed = true;
      }
      const double value = ratio == Ratio::Throughput ? mine.rate / theirs->rate : theirs->rate / mine.rate;
      std::printf("%-40s %14s %14s %13.2fx\n", base.c_str(), human(mine.rate).c_str(), human(theirs->rate).c_str(),
                  value);
    }
  }

  void print_times(benchmark::TimeUnit unit, Per per, const std::string& heading, const std::string& baseline) const {
    if (m_measures.empty())
      return;
    const Measure* base = baseline.empty() ? nullptr : find(baseline);
    const double multiplier = benchmark::GetTimeUnitMultiplier(unit);
    const int decimals = unit == benchmark::kMillisecond || unit == benchmark::kSecond ? 3 : 1;
    std::printf("\n%-44s %s", "case", right_aligned(heading, 16).c_str());
    if (base)
      std::printf(" %s", right_aligned("÷ " + baseline, 16).c_str());
    std::printf("\n");
    auto time_of = [per](const Measure& measure) {
      return per == Per::Item ? measure.seconds_per_item : measure.seconds;
    };
    for (const auto& [name, measure] : m_measures) {
      const double seconds = time_of(measure);
      if (seconds == 0)
        continue;
      std::printf("%-44s %16.*f", name.c_str(), decimals, seconds * multiplier);
      if (base && time_of(*base) > 0)
        std::printf(" %15.2fx", seconds / time_of(*base));
      std::printf("\n");
    }
  }

  static std::string human(double rate) {
    char text[32];
    if (rate >= 1e6)
      std::snprintf(text, sizeof text, "%.2f M/s", rate / 1e6);
    else if (rate >= 1e3)
      std::snprintf(text, sizeof text, "%.2f k/s", rate / 1e3);
    else
      std::snprintf(text, sizeof text, "%.1f /s", rate);
    return text;
  }

  // `text` padded on the left to `width` characters; printf pads to bytes,
  // which leaves headings such as "÷ baseline" or "µs per op" one short.
  static std::string right_aligned(const std::string& text, std::size_t width) {
    std::size_t characters = 0;
    for (char byte : text)
      characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return std::string(width > characters ? width - characters : 0, ' ') + text;
  }

  using Part = std::function<void(const RatioReporter&)>;

  std::vector<Part> m_parts;
  bool m_counter_added_last = false;
  std::map<std::string, Measure> m_measures;
};

// The value below which `share` (0 to 1) of `values` lie: the nearest rank,
// 0 for no values.
inline double percentile(std::vector<double> values, double share) {
  if (values.empty())
    return 0;
  const std::size_t at =
      std::min(values.size() - 1, static_cast<std::size_t>(share * static_cast<double>(values.size())));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

// Runs the benchmarks the command line selected through `reporter`, then
// releases the library; the program's exit status.
inline int run(RatioReporter& reporter) {
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
