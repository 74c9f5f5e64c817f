// A console reporter that also prints, for each benchmark named "<case>/ours",
// its throughput as a ratio of "<case>/baseline" measured in the same run.
#pragma once

#include <cstdio>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

namespace bench {

// Prints the normal console report and, after it, a table that compares paired cases. ReportRuns
// stores one rate under each benchmark's name as results arrive, and Finalize searches that map
// for the partner of each name holding "/ours". The pairing waits for Finalize because a baseline
// may be reported after its counterpart.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Bytes win over items when a run reports both; a run with neither is stored with rate 0.
      auto found = run.counters.find("bytes_per_second");
      double rate = found != run.counters.end() ? double(found->second) : 0;
      if (rate == 0) {
        auto items = run.counters.find("items_per_second");
        rate = items != run.counters.end() ? double(items->second) : 0;
      }
      std::string name = run.benchmark_name();
      // Benchmarks timed by the wall clock carry this suffix, so
      // "decode_100MB_of_envelopes/ours/real_time" is stored as "decode_100MB_of_envelopes/ours".
      if (auto suffix = name.find("/real_time"); suffix != std::string::npos)
        name.erase(suffix);
      m_rates[name] = rate;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-40s %14s %14s %8s\n", "case", "ours", "baseline", "ratio");
    for (const auto& [name, rate] : m_rates) {
      auto slash = name.rfind("/ours");
      if (slash == std::string::npos)
        continue;
      std::string base = name.substr(0, slash) + "/baseline";
      auto found = m_rates.find(base);
      // Skipping a zero baseline also keeps the ratio below from dividing by zero.
      if (found == m_rates.end() || found->second == 0)
        continue;
      std::printf("%-40s %14s %14s %7.2fx\n", name.substr(0, slash).c_str(), human(rate).c_str(),
                  human(found->second).c_str(), rate / found->second);
    }
  }

 private:
  static std::string human(double rate) {
    char text[32];
    if (rate >= 1e6)
      std::snprintf(text, sizeof text, "%.1f M/s", rate / 1e6);
    else
      std::snprintf(text, sizeof text, "%.1f /s", rate);
    return text;
  }

  std::map<std::string, double> m_rates;
};

}  // namespace bench

