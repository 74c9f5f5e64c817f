// The transcript's frame costs, each against a baseline of the same run:
// one frame of a 10,000-message thread scrolled to its middle against the
// same view over 100 messages (only visible rows are built); one frame
// while a reply at the bottom streams 200 bytes against a frame with no new
// text; a 1 MB reply streamed in 4 KB chunks into its cached state
// against parsing the whole reply once; a hostile reply nested 10,000
// lists and 10,000 quotes deep over 10,000 items, in view, streamed and
// restored as a saved thread, each against an ordinary reply of the same
// size; and a reply of one line of two million letters without a space,
// and the same in a code block, in view at its start and scrolled into its
// middle, and restored, each against an ordinary reply of the same size;
// and the same three for a reply of a table of 5,000 rows of 50 columns and
// one of 50,000 rows of 5 (2 MB each), with a frame after each wheel step
// down them; the frames in view and the wheel steps also say the slowest;
// and the frame that first lays out the saved 2 MB line against an
// ordinary reply's.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_panel.h"
#include "bench_ratio.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/messages/messages.h"
#include "desktop_testing/hostile_replies.h"
#include "fendrel/testing/window_fixture.h"

namespace {

using desktop::ai::Ai;
using desktop::ai::Message;
using desktop::ai::Role;
using desktop::bench::BenchPanel;

constexpr std::int64_t k_time = 1767000000;

const char* const k_reply =
    "The reader keeps its buffer.\n\n```rust\nfn main() {\n    println!(\"hi\");\n}\n```\n\n"
    "| case | before | after |\n|---|---|---|\n| small | 12 ms | 4 ms |\n";

std::vector<Message> thread_of(std::size_t count) {
  std::vector<Message> messages;
  messages.reserve(count);
  for (std::uint64_t turn = 1; messages.size() < count; ++turn) {
    messages.push_back(Message{Role::User, fendrel::SharedString("Question " + std::to_string(turn)),
                               std::to_string(turn) + ":p", {}, k_time, 0});
    messages.push_back(Message{Role::Assistant, fendrel::SharedString(turn % 2 ? k_reply : "Short answer."),
                               std::to_string(turn) + ":a", {}, k_time + 1, k_time + 2});
  }
  return messages;
}

void draw(BenchPanel& bench) {
  bench.cx.run_until_parked();
  fendrel::testing::test_window(bench.cx, *bench.window)
      .simulate_request_frame({.must_present = false, .must_render = true});
  bench.cx.run_until_parked();
}

// A panel over `count` messages scrolled to the middle row, drawn once so
// that the visible rows are measured.
BenchPanel& scrolled(std::size_t count) {
  static std::map<std::size_t, std::unique_ptr<BenchPanel>> made;
  std::unique_ptr<BenchPanel>& bench = made[count];
  if (!bench) {
    bench = std::make_unique<BenchPanel>("/tmp/tavrolith-transcript-bench", std::nullopt, true);
    bench->update([&](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
      ai.threads[0].messages.mut() = thread_of(count);
      cx.notify();
    });
    draw(*bench);
    bench->update([&](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
      fendrel::ListState list = ai.threads[0].timeline.list();
      list.jump_to_item(ai.threads[0].timeline.rows().size() / 2);
      cx.notify();
    });
    draw(*bench);
  }
  return *bench;
}

void redraw(benchmark::State& state, std::size_t count) {
  BenchPanel& bench = scrolled(count);
  for (auto _ : state) {
    bench.update([](Ai&, fendrel::Window&, Ai::Cx& cx) { cx.notify(); });
    draw(bench);
  }
}

void BM_LongThread(benchmark::State& state) { redraw(state, 10'000); }
void BM_ShortThread(benchmark::State& state) { redraw(state, 100); }

// A frame of the long thread while its last reply grows by `chunk` bytes.
void stream_frames(benchmark::State& state, std::size_t chunk) {
  BenchPanel bench("/tmp/tavrolith-transcript-bench", std::nullopt, true);
  bench.update([&](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
    std::vector<Message> messages = thread_of(10'000);
    messages.back().ended = 0;
    messages.back().body = fendrel::SharedString("Streaming: ");
    ai.threads[0].messages.mut() = std::move(messages);
    ai.threads[0].busy = true;
    cx.notify();
  });
  draw(bench);
  std::string text = "Streaming: ";
  const std::string piece = std::string("word word word word word word word word word word\n").substr(0, 50);
  for (auto _ : state) {
    if (chunk > 0) {
      std::string added;
      while (added.size() < chunk)
        added += piece;
      text += added.substr(0, chunk);
    }
    bench.update([&](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
      ai.threads[0].messages.mut().back().body = fendrel::SharedString(text);
      cx.notify();
    });
    draw(bench);
  }
}

void BM_StreamingFrame(benchmark::State& state) { stream_frames(state, 200); }
void BM_QuietFrame(benchmark::State& state) { stream_frames(state, 0); }

const std::string& megabyte_reply() {
  static const std::string text = [] {
    std::string out;
    while (out.size() < (std::size_t{1} << 20))
      out += k_reply;
    return out;
  }();
  return text;
}

void BM_StreamMegabyte(benchmark::State& state) {
  BenchPanel bench("/tmp/tavrolith-transcript-bench", std::nullopt, true);
  const std::string& reply = megabyte_reply();
  std::uint64_t position = 0;
  for (auto _ : state) {
    ++position;
    for (std::size_t at = 4096; at < reply.size() + 4096; at += 4096) {
      const std::size_t end = std::min(at, reply.size());
      bench.update([&](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
        ai.markdown_state(1, position, fendrel::SharedString(reply.substr(0, end)), end < reply.size(), false, cx);
      });
      bench.cx.run_until_parked();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}

void BM_ParseMegabyteOnce(benchmark::State& state) {
  BenchPanel bench("/tmp/tavrolith-transcript-bench", std::nullopt, true);
  const std::string converted = desktop::ai::messages::hard_breaks(megabyte_reply());
  for (auto _ : state) {
    // The state is held until its parse has run: a dropped state drops its
    // parse unstarted.
    std::optional<fendrel::Entity<fendrel_base::text::state::TextViewState>> view;
    bench.cx.update([&](fendrel::App& app) { view = fendrel_base::text::state::TextViewState::create(app, false, converted); });
    bench.cx.run_until_parked();
    benchmark::DoNotOptimize(view);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * megabyte_reply().size()));
}

const std::string& hostile_reply() {
  static const std::string text = desktop::testing::deeply_nested_reply();
  return text;
}

// `size` bytes as plain paragraphs of words.
std::string ordinary_of(std::size_t size) {
  std::string out;
  for (int i = 0; out.size() < size; ++i)
    out += "Paragraph " + std::to_string(i) + " holds words that give the reply its size, as an agent writes.\n\n";
  return out;
}

// The same number of bytes as the nested reply.
const std::string& ordinary_reply() {
  static const std::string text = ordinary_of(hostile_reply().size());
  return text;
}

const std::string& long_line() {
  static const std::string text = desktop::testing::long_line_reply();
  return text;
}

const std::string& ordinary_long() {
  static const std::string text = ordinary_of(long_line().size());
  return text;
}

// A panel whose thread is one prompt and `reply`, drawn once: the reply's
// parse has landed and its first layout is the next frame.
std::unique_ptr<BenchPanel> parsed_panel(const std::string& reply) {
  auto bench = std::make_unique<BenchPanel>("/tmp/tavrolith-transcript-bench", std::nullopt, true);
  bench->update([&](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
    ai.threads[0].messages.mut() = {
        Message{Role::User, fendrel::SharedString("Question"), "1:p", {}, k_time, 0},
        Message{Role::Assistant, fendrel::SharedString(reply), "1:a", {}, k_time + 1, k_time + 2}};
    cx.notify();
  });
  draw(*bench);
  return bench;
}

// The same drawn until its parse has landed, the reply's row in view.
std::unique_ptr<BenchPanel> reply_panel(const std::string& reply) {
  std::unique_ptr<BenchPanel> bench = parsed_panel(reply);
  draw(*bench);
  return bench;
}

// The slowest of the frames timed, in ms, beside their mean: a frame that
// brings new rows into view costs more than one that redraws them.
class Slowest {
 public:
  void start() { m_started = std::chrono::steady_clock::now(); }
  void stop() {
    const std::chrono::duration<double, std::milli> taken = std::chrono::steady_clock::now() - m_started;
    m_slowest = std::max(m_slowest, taken.count());
  }
  void report(benchmark::State& state) const { state.counters["slowest_ms"] = m_slowest; }

 private:
  std::chrono::steady_clock::time_point m_started;
  double m_slowest = 0;
};

void in_view(benchmark::State& state, const std::string& reply) {
  std::unique_ptr<BenchPanel> bench = reply_panel(reply);
  Slowest slowest;
  for (auto _ : state) {
    slowest.start();
    bench->update([](Ai&, fendrel::Window&, Ai::Cx& cx) { cx.notify(); });
    draw(*bench);
    slowest.stop();
  }
  slowest.report(state);
}

void BM_HostileInView(benchmark::State& state) { in_view(state, hostile_reply()); }
void BM_OrdinaryInView(benchmark::State& state) { in_view(state, ordinary_reply()); }

// The reply streamed into a running thread in 64 KB chunks, a frame after
// each.
void streamed(benchmark::State& state, const std::string& reply) {
  for (auto _ : state) {
    BenchPanel bench("/tmp/tavrolith-transcript-bench", std::nullopt, true);
    bench.update([&](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
      ai.threads[0].messages.mut() = {Message{Role::User, fendrel::SharedString("Question"), "1:p", {}, k_time, 0},
                                      Message{Role::Assistant, fendrel::SharedString(""), "1:a", {}, k_time + 1, 0}};
      ai.threads[0].busy = true;
      cx.notify();
    });
    draw(bench);
    for (std::size_t end = 0; end < reply.size();) {
      end = std::min(reply.size(), end + 65'536);
      bench.update([&](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
        ai.threads[0].messages.mut().back().body = fendrel::SharedString(reply.substr(0, end));
        cx.notify();
      });
      draw(bench);
    }
  }
}

void BM_HostileStreamed(benchmark::State& state) { streamed(state, hostile_reply()); }
void BM_OrdinaryStreamed(benchmark::State& state) { streamed(state, ordinary_reply()); }

// A restart on a data folder whose thread holds the reply: the panel opens,
// the reply parses and its first frames are drawn.
void restored(benchmark::State& state, const std::string& reply) {
  for (auto _ : state) {
    std::unique_ptr<BenchPanel> bench = reply_panel(reply);
    benchmark::DoNotOptimize(bench);
  }
}

void BM_HostileRestored(benchmark::State& state) { restored(state, hostile_reply()); }
void BM_OrdinaryRestored(benchmark::State& state) { restored(state, ordinary_reply()); }

// A frame of the thread scrolled `pixels` down from its top, into the
// reply.
void scrolled_into(benchmark::State& state, const std::string& reply, float pixels) {
  std::unique_ptr<BenchPanel> bench = reply_panel(reply);
  bench->update([&](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
    fendrel::ListState list = ai.threads[0].timeline.list();
    list.jump_to_item(0);
    list.scroll_by(fendrel::px(pixels));
    cx.notify();
  });
  draw(*bench);
  draw(*bench);
  for (auto _ : state) {
    bench->update([](Ai&, fendrel::Window&, Ai::Cx& cx) { cx.notify(); });
    draw(*bench);
  }
}

// A frame after each wheel step down the reply from its top: the frames of
// reading a reply, each bringing new rows or lines into view, where a frame
// that only redraws finds everything drawn before. Back to the top after
// `reach` px.
void stepped(benchmark::State& state, const std::string& reply, float step, float reach) {
  std::unique_ptr<BenchPanel> bench = reply_panel(reply);
  const auto scroll = [&](float by) {
    bench->update([&](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
      fendrel::ListState list = ai.threads[0].timeline.list();
      list.scroll_by(fendrel::px(by));
      cx.notify();
    });
  };
  bench->update([](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
    fendrel::ListState list = ai.threads[0].timeline.list();
    list.jump_to_item(0);
    cx.notify();
  });
  draw(*bench);
  float moved = 0;
  Slowest slowest;
  for (auto _ : state) {
    if (moved >= reach) {
      state.PauseTiming();
      scroll(-moved);
      draw(*bench);
      moved = 0;
      state.ResumeTiming();
    }
    slowest.start();
    scroll(step);
    moved += step;
    draw(*bench);
    slowest.stop();
  }
  slowest.report(state);
}

const std::string& wide_table() {
  static const std::string text = desktop::testing::large_table_reply(5'000, 50);
  return text;
}

const std::string& long_table() {
  static const std::string text = desktop::testing::large_table_reply(50'000, 5);
  return text;
}

const std::string& ordinary_table() {
  static const std::string text = ordinary_of(wide_table().size());
  return text;
}

// The frame that first lays out a saved reply once its parse has landed,
// the reply's row in view: a line no frame could shape in time is left to
// a background thread, so the frame costs about what an ordinary reply's
// does. The background shaping is not timed.
void first_frame(benchmark::State& state, const std::string& reply) {
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<BenchPanel> bench = parsed_panel(reply);
    state.ResumeTiming();
    fendrel::testing::test_window(bench->cx, *bench->window)
        .simulate_request_frame({.must_present = false, .must_render = true});
    state.PauseTiming();
    bench->cx.run_until_parked();
    bench.reset();
    state.ResumeTiming();
  }
}

void BM_LongLineFirstFrame(benchmark::State& state) { first_frame(state, long_line()); }
void BM_OrdinaryLongFirstFrame(benchmark::State& state) { first_frame(state, ordinary_long()); }

void BM_LongLineInView(benchmark::State& state) { in_view(state, long_line()); }
void BM_OrdinaryLongInView(benchmark::State& state) { in_view(state, ordinary_long()); }
void BM_LongLineMiddle(benchmark::State& state) { scrolled_into(state, long_line(), 200'000); }
void BM_OrdinaryLongMiddle(benchmark::State& state) { scrolled_into(state, ordinary_long(), 200'000); }
void BM_LongLineRestored(benchmark::State& state) { restored(state, long_line()); }
void BM_OrdinaryLongRestored(benchmark::State& state) { restored(state, ordinary_long()); }

void BM_WideTableInView(benchmark::State& state) { in_view(state, wide_table()); }
void BM_LongTableInView(benchmark::State& state) { in_view(state, long_table()); }
void BM_OrdinaryTableInView(benchmark::State& state) { in_view(state, ordinary_table()); }
void BM_WideTableMiddle(benchmark::State& state) { scrolled_into(state, wide_table(), 100'000); }
void BM_LongTableMiddle(benchmark::State& state) { scrolled_into(state, long_table(), 100'000); }
void BM_OrdinaryTableMiddle(benchmark::State& state) { scrolled_into(state, ordinary_table(), 100'000); }
void BM_WideTableStepped(benchmark::State& state) { stepped(state, wide_table(), 120, 20'000); }
void BM_LongTableStepped(benchmark::State& state) { stepped(state, long_table(), 120, 20'000); }
void BM_OrdinaryTableStepped(benchmark::State& state) { stepped(state, ordinary_table(), 120, 20'000); }
void BM_WideTableRestored(benchmark::State& state) { restored(state, wide_table()); }
void BM_LongTableRestored(benchmark::State& state) { restored(state, long_table()); }
void BM_OrdinaryTableRestored(benchmark::State& state) { restored(state, ordinary_table()); }

BENCHMARK(BM_WideTableInView)->Name("wide-table-in-view/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LongTableInView)->Name("long-table-in-view/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrdinaryTableInView)->Name("table-in-view/ordinary")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WideTableMiddle)->Name("wide-table-middle/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LongTableMiddle)->Name("long-table-middle/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrdinaryTableMiddle)->Name("table-middle/ordinary")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WideTableStepped)->Name("wide-table-wheel-step/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LongTableStepped)->Name("long-table-wheel-step/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrdinaryTableStepped)
    ->Name("table-wheel-step/ordinary")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_WideTableRestored)->Name("wide-table-restored/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LongTableRestored)->Name("long-table-restored/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrdinaryTableRestored)
    ->Name("table-restored/ordinary")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LongLineFirstFrame)->Name("long-line-first-frame/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrdinaryLongFirstFrame)
    ->Name("long-line-first-frame/ordinary")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LongLineInView)->Name("long-line-in-view/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrdinaryLongInView)->Name("long-line-in-view/ordinary")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LongLineMiddle)->Name("long-line-middle/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrdinaryLongMiddle)->Name("long-line-middle/ordinary")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LongLineRestored)->Name("long-line-restored/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrdinaryLongRestored)
    ->Name("long-line-restored/ordinary")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LongThread)->Name("long-thread/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShortThread)->Name("long-thread/short")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamingFrame)->Name("stream-frame/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuietFrame)->Name("stream-frame/quiet")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamMegabyte)->Name("megabyte/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParseMegabyteOnce)->Name("megabyte/once")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HostileInView)->Name("deep-in-view/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrdinaryInView)->Name("deep-in-view/ordinary")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HostileStreamed)->Name("deep-streamed/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrdinaryStreamed)->Name("deep-streamed/ordinary")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HostileRestored)->Name("deep-restored/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrdinaryRestored)->Name("deep-restored/ordinary")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.ratio("10,000 messages / 100, scrolled to the middle", "long-thread/ours", "long-thread/short")
      .ratio("frame with a 200-byte chunk / frame without", "stream-frame/ours", "stream-frame/quiet")
      .ratio("1 MB in 4 KB chunks / one parse", "megabyte/ours", "megabyte/once")
      .ratio("frame with a deeply nested reply in view / an ordinary reply of its size", "deep-in-view/ours",
             "deep-in-view/ordinary")
      .ratio("deeply nested reply streamed in 64 KB chunks / an ordinary one", "deep-streamed/ours",
             "deep-streamed/ordinary")
      .ratio("thread restored with a deeply nested reply / an ordinary one", "deep-restored/ours",
             "deep-restored/ordinary")
      .ratio("first frame of a saved 2 MB line without a space / of an ordinary reply of its size",
             "long-line-first-frame/ours", "long-line-first-frame/ordinary")
      .ratio("frame with a 2 MB line without a space in view / an ordinary reply of its size",
             "long-line-in-view/ours", "long-line-in-view/ordinary")
      .ratio("the same scrolled 200,000 px into the reply / an ordinary one", "long-line-middle/ours",
             "long-line-middle/ordinary")
      .ratio("thread restored with a 2 MB line / an ordinary one", "long-line-restored/ours",
             "long-line-restored/ordinary")
      .ratio("frame with a 2 MB table of 5,000 rows of 50 in view / an ordinary reply of its size",
             "wide-table-in-view/ours", "table-in-view/ordinary")
      .ratio("frame with a 2 MB table of 50,000 rows of 5 in view / an ordinary one", "long-table-in-view/ours",
             "table-in-view/ordinary")
      .ratio("the wide table scrolled 100,000 px into the reply / an ordinary one", "wide-table-middle/ours",
             "table-middle/ordinary")
      .ratio("the long table scrolled 100,000 px into the reply / an ordinary one", "long-table-middle/ours",
             "table-middle/ordinary")
      .ratio("a wheel step down the wide table / down an ordinary reply", "wide-table-wheel-step/ours",
             "table-wheel-step/ordinary")
      .ratio("a wheel step down the long table / down an ordinary reply", "long-table-wheel-step/ours",
             "table-wheel-step/ordinary")
      .ratio("thread restored with the wide table / an ordinary one", "wide-table-restored/ours",
             "table-restored/ordinary")
      .ratio("thread restored with the long table / an ordinary one", "long-table-restored/ours",
             "table-restored/ordinary");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
