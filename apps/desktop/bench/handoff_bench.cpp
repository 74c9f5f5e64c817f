// The hand-over record of a long thread: 5,000 messages of about 2 KB and
// four tool steps a turn holding 20 MB of output, against one copy of the
// bytes the record reads (the messages' texts and the steps' titles) in the
// same run. The record renders each message once, so it should stay within
// a small factor of that copy.
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_panel.h"
#include "bench_ratio.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/handoff/record.h"

namespace {

namespace protocol = engine::protocol;
using desktop::ai::Ai;
using desktop::ai::Thread;

constexpr int k_messages = 5'000;
constexpr int k_steps_per_turn = 4;
constexpr std::size_t k_tool_output = 20u << 20;

// Writes each turn in the order prompt, four tool steps, reply. 5,000 messages make 2,500 turns
// and 10,000 steps.
void handoff_bench_thread(Thread& thread) {
  auto& messages = thread.messages.mut();
  auto& activities = thread.activities.mut();
  const int turns = k_messages / 2;
  // Spreads the total over all steps: 20,971,520 bytes over 10,000 steps is 2,097 bytes each, the
  // division dropping the last 1,520 bytes.
  const std::size_t output = k_tool_output / (static_cast<std::size_t>(turns) * k_steps_per_turn);
  std::string text;
  // Whole lines are added until the text reaches 2,000 bytes, so it ends slightly over: 38 lines,
  // 2,042 bytes in UTF-8. The é and € take two and three bytes, so byte and character counts
  // differ.
  for (int line = 0; text.size() < 2'000; ++line)
    text += "Line " + std::to_string(line) + " of the answer, with a word or two é€ more. ";
  for (int turn = 1; turn <= turns; ++turn) {
    desktop::ai::Message prompt;
    prompt.role = desktop::ai::Role::User;
    prompt.body = fendrel::SharedString("Please look at module " + std::to_string(turn) + ". " + text);
    prompt.provider_id = std::to_string(turn) + ":prompt:ref-" + std::to_string(turn);
    messages.push_back(std::move(prompt));
    for (int step = 0; step < k_steps_per_turn; ++step) {
      desktop::ai::ActivityEntry entry;
      entry.turn = static_cast<std::uint64_t>(turn);
      // Taken after the prompt is pushed and before the reply, so all four steps of a turn share
      // one position between the two: 1 in turn 1, 3 in turn 2.
      entry.position = messages.size();
      entry.item.kind = protocol::ActivityKind::Command;
      entry.item.title = "cargo test -p module" + std::to_string(turn);
      entry.item.output = std::string(output, 'o');
      entry.item.state = protocol::ActivityState::Completed;
      activities.push_back(std::move(entry));
    }
    desktop::ai::Message reply;
    reply.role = desktop::ai::Role::Assistant;
    reply.body = fendrel::SharedString(text);
    reply.provider_id = std::to_string(turn) + ":reply";
    messages.push_back(std::move(reply));
  }
  thread.turn = static_cast<std::uint64_t>(turns);
}

struct HandoffBench {
  desktop::bench::BenchPanel panel{"/tmp/tavrolith-handoff-bench"};
  HandoffBench() {
    panel.update([](Ai& ai, fendrel::Window&, fendrel::Context<Ai>&) { handoff_bench_thread(ai.threads[0]); });
  }
  template <class F>
  void read(F&& f) {
    // The benchmarks run their whole loop inside f, so looking up the thread is not timed and the
    // reference is used only while this update lasts.
    panel.cx.update([&](fendrel::App& app) { f(panel.panel->read(app).threads[0]); });
  }
};

// Built on the first call and shared by both benchmarks, which get the thread as const, so they
// measure the same data and the fill happens once, outside either loop.
HandoffBench& bench_thread() {
  static HandoffBench made;
  return made;
}

void BM_Record(benchmark::State& state) {
  std::size_t length = 0;
  std::size_t left_out = 0;
  bench_thread().read([&](const Thread& thread) {
    for (auto _ : state) {
      desktop::ai::handoff::Transcript made =
          desktop::ai::handoff::record(thread, thread.messages->size(), thread.turn);
      length = made.text.size();
      left_out = made.left_out;
      benchmark::DoNotOptimize(made);
    }
  });
  // Checked once after the loop, on the last record made, so the comparison stays out of the
  // timing. An empty or over-budget record marks the run as failed.
  if (length == 0 || length > desktop::ai::handoff::k_budget)
    state.SkipWithError("the record is empty or over its budget");
  state.counters["left_out"] = static_cast<double>(left_out);
}

void BM_CopyTheBytes(benchmark::State& state) {
  bench_thread().read([&](const Thread& thread) {
    for (auto _ : state) {
      std::string copy;
      for (const desktop::ai::Message& message : *thread.messages)
        copy += message.body.view();
      // Only the titles are appended. The 20 MB of output stays out of the baseline, so a record
      // that copied it would show up in the ratio.
      for (const desktop::ai::ActivityEntry& entry : *thread.activities)
        copy += entry.item.title;
      benchmark::DoNotOptimize(copy);
    }
  });
}

BENCHMARK(BM_Record)->Name("handoff/record-5000-messages")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyTheBytes)->Name("handoff/copy-the-same-bytes")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("%d messages, %d tool steps a turn, %zu MB of tool output\n", k_messages, k_steps_per_turn,
              k_tool_output >> 20);
  bench::RatioReporter reporter;
  reporter.ratio("record ÷ one copy of the bytes it reads (aim: within 3x)", "handoff/record-5000-messages",
                 "handoff/copy-the-same-bytes");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
