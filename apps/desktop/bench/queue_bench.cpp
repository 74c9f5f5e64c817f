// The queue's cost per message: a queue of 20 messages drained behind a
// thread that already holds 1,000 finished turns (each turn's end lets the
// next message go), against one message typed and sent on an empty thread
// and its turn's end, in the same run. Both over the fake engine, on the
// test platform, with the engine's events carried by the panel's pump.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_panel.h"
#include "bench_ratio.h"
#include "desktop/ai/ai.h"
#include "desktop_testing/fake_engine.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace {

namespace protocol = engine::protocol;
using desktop::ai::Ai;
using desktop::ai::Thread;

constexpr int k_finished_turns = 1'000;
constexpr int k_queued = 20;
// Tool steps of each finished turn.
constexpr int k_steps_per_turn = 3;

// One panel over the fake engine in a window of the test platform.
struct QueueBenchPanel : desktop::bench::BenchPanel {
  QueueBenchPanel() : BenchPanel("/tmp/tavrolith-queue-bench") {}

  // Ends the running turn of the first thread, as the engine reports it.
  void end_turn() {
    std::uint64_t turn = 0;
    std::uint64_t id = 0;
    cx.update([&](fendrel::App& app) {
      const Thread& thread = panel->read(app).threads[0];
      turn = thread.turn;
      id = thread.id;
    });
    engine->push_event(1, id, turn, protocol::event::Done{protocol::TurnStatus::Completed, std::nullopt});
    cx.run_until_parked();
  }
  // Forgets the commands sent.
  void forget() {
    engine->clear_sent();
  }
};

desktop::ai::queue::Draft queue_bench_draft(std::string text) {
  desktop::ai::queue::Draft draft;
  draft.text = std::move(text);
  return draft;
}

// The finished turns: a prompt and a reply each, and their tool steps.
void queue_bench_history(Thread& thread) {
  auto& messages = thread.messages.mut();
  auto& activities = thread.activities.mut();
  for (int turn = 1; turn <= k_finished_turns; ++turn) {
    desktop::ai::Message prompt;
    prompt.role = desktop::ai::Role::User;
    prompt.body = fendrel::SharedString("Please look at module " + std::to_string(turn) + " and tidy it");
    prompt.provider_id = std::to_string(turn) + ":prompt";
    messages.push_back(std::move(prompt));
    for (int step = 0; step < k_steps_per_turn; ++step) {
      desktop::ai::ActivityEntry entry;
      entry.turn = static_cast<std::uint64_t>(turn);
      entry.position = messages.size();
      entry.item.id = "tool-" + std::to_string(turn) + "-" + std::to_string(step);
      entry.item.title = "Run the tests";
      entry.item.state = protocol::ActivityState::Completed;
      activities.push_back(std::move(entry));
    }
    desktop::ai::Message reply;
    reply.role = desktop::ai::Role::Assistant;
    reply.body = fendrel::SharedString("Done: the module reads better and its tests pass.");
    reply.provider_id = std::to_string(turn) + ":reply";
    reply.ended = 1;
    messages.push_back(std::move(reply));
  }
  thread.turn = k_finished_turns;
  thread.session_id = "bench-session";
  thread.last_outcome = protocol::TurnStatus::Completed;
}

void BM_DrainBehindLongThread(benchmark::State& state) {
  QueueBenchPanel bench;
  std::size_t kept = 0;
  bench.update([&](Ai& ai, fendrel::Window&, fendrel::Context<Ai>&) {
    queue_bench_history(ai.threads[0]);
    kept = ai.threads[0].messages->size();
  });
  std::size_t sent = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A running turn with 20 messages behind it, on 1,000 finished turns.
    bench.update([&](Ai& ai, fendrel::Window&, fendrel::Context<Ai>&) {
      Thread& thread = ai.threads[0];
      thread.messages.mut().resize(kept);
      thread.busy = true;
      thread.turn += 1;
      thread.queue.clear();
      for (int i = 0; i < k_queued; ++i)
        thread.queue.push_back({thread.next_queued++, queue_bench_draft("Next, module " + std::to_string(i))});
    });
    bench.forget();
    state.ResumeTiming();
    for (int i = 0; i < k_queued; ++i)
      bench.end_turn();
    state.PauseTiming();
    sent = bench.engine->sent_by(1).size();
    bench.end_turn();
    state.ResumeTiming();
  }
  if (sent != static_cast<std::size_t>(k_queued))
    state.SkipWithError("the queue did not drain one message per turn");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * k_queued);
}

void BM_SendOnEmptyThread(benchmark::State& state) {
  QueueBenchPanel bench;
  std::size_t sent = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bench.update([&](Ai& ai, fendrel::Window&, fendrel::Context<Ai>&) {
      Thread& thread = ai.threads[0];
      thread.messages.mut().clear();
      thread.named = false;
    });
    bench.forget();
    state.ResumeTiming();
    bench.update([&](Ai& ai, fendrel::Window& window, fendrel::Context<Ai>& cx) {
      ai.threads[0].composer.update(cx.app(), [&](desktop::ai::Composer& composer, fendrel::Context<desktop::ai::Composer>& icx) {
        composer.set_value(std::string_view("Please look at the parser and tidy it"), window, icx);
      });
      ai.send(window, cx);
    });
    bench.end_turn();
    state.PauseTiming();
    sent = bench.engine->sent_by(1).size();
    state.ResumeTiming();
  }
  if (sent != 1)
    state.SkipWithError("the message was not sent");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

BENCHMARK(BM_DrainBehindLongThread)->Name("queue/drain-20-behind-1000-turns")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SendOnEmptyThread)->Name("queue/send-one-on-empty-thread")->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("%d queued messages behind %d finished turns of %d tool steps each\n", k_queued, k_finished_turns,
              k_steps_per_turn);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMicrosecond, bench::Per::Item, "time per message", "queue/send-one-on-empty-thread");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
