// Streamed text from Codex to the desktop: the fake Codex application server
// writes 200,000 item/agentMessage/delta notifications as fast as it can, and
// the real engine carries them from the agent's pipe to its own standard
// output, next to `jq -c .` reading the very same lines in the same run.
#include <benchmark/benchmark.h>

#include "agent_stream.h"
#include "bench_ratio.h"

namespace {

constexpr long k_deltas = 200000;

void stream_ours(benchmark::State& state) {
  agent_stream::engine_turns(state, "TAVROLITH_CODEX", TAVROLITH_FAKE_CODEX, "codex", k_deltas);
}

void stream_baseline(benchmark::State& state) { agent_stream::jq_over_lines(state, TAVROLITH_FAKE_CODEX, k_deltas); }

// A turn of ours takes a fraction of a second and varies with where the
// system puts the engine's threads, so eight are averaged; jq's run takes
// seconds and is steady.
BENCHMARK(stream_ours)->Name("codex_stream/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(stream_baseline)->Name("codex_stream/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.pairs(bench::Ratio::Throughput);
  return bench::run(reporter);
}
