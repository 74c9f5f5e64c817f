// How fast a streamed markdown reply reaches a rich-text view: three
// generated 1 MB replies (prose with lists, tables and code; one fenced code
// block; a 10,000-item list) fed to a view state's `append_text` in 10-byte
// pieces with streaming on, in an application on the production Linux
// dispatcher (worker threads parse, the main thread applies). Each case
// counts the time to the final result, the reads of the reader, and the
// median and 99th percentile from a piece's arrival to the first shown
// result that holds it. The same-run baseline reads the whole text so far
// once every 10 KB, as a view without appends would at best; both give their
// mean cost per piece. Beside them: the prose fed through `set_text` with
// the whole text so far against `append_text`, a one-shot read of the 1 MB
// prose against the markdown parser's tree alone, and one copy of the prose
// document's block list, which the pipeline makes for every append.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "agent_reply.h"
#include "bench_ratio.h"
#include "fendrel/app/app.h"
#include "fendrel/app/application.h"
#include "fendrel/headless/headless_platform.h"
#include "fendrel_base/text/document.h"
#include "fendrel_base/text/format/cmark_adapter.h"
#include "fendrel_base/text/format/markdown.h"
#include "fendrel_base/text/state.h"

namespace {

using namespace fendrel;
using namespace fendrel_base::text;
using Clock = std::chrono::steady_clock;

constexpr std::size_t k_reply_bytes = 1 << 20;
constexpr std::size_t k_piece_bytes = 10;
constexpr std::size_t k_baseline_step = 10 * 1024;
constexpr std::size_t k_list_items = 10'000;

std::string stream_bench_prose() { return bench::agent_reply(k_reply_bytes); }

// One fenced code block of numbered lines, closed at the end.
std::string stream_bench_code() {
  std::string out = "```cpp\n";
  for (std::size_t n = 0; out.size() < k_reply_bytes; ++n)
    out += fmt::format("    auto value_{0} = compute(value_{0}, \"name\", {0}); // step {0}\n", n);
  out += "```\n";
  return out;
}

// One tight list of 10,000 items of about 100 bytes each.
std::string stream_bench_list() {
  std::string out;
  for (std::size_t n = 0; n < k_list_items; ++n) {
    std::string item = fmt::format("- item {0}: read `part_{0}` and *check* it against the **previous** one", n);
    item.resize(std::max<std::size_t>(item.size(), 103), '.');
    out += item;
    out += '\n';
  }
  return out;
}

const std::string& stream_bench_reply(std::size_t which) {
  static const std::string replies[] = {stream_bench_prose(), stream_bench_code(), stream_bench_list()};
  return replies[which];
}

// An application on the headless platform, whose dispatcher is the Linux
// one: background work runs on its worker threads, and the main thread's
// queue runs when the benchmark says (as the window shell's loop would run
// it between events).
class StreamBenchApp {
 public:
  StreamBenchApp()
      : m_platform(std::make_shared<headless::HeadlessPlatform>()),
        m_application(Application::with_platform(m_platform)) {}
  ~StreamBenchApp() { m_platform->dispatcher()->drain_main_queue(); }
  StreamBenchApp(const StreamBenchApp&) = delete;
  StreamBenchApp& operator=(const StreamBenchApp&) = delete;

  template <class F>
  decltype(auto) update(F&& f) {
    AppBorrow app = m_application.cell()->borrow_mut();
    return app->update(std::forward<F>(f));
  }
  template <class F>
  decltype(auto) with_app(F&& f) {
    AppBorrow app = m_application.cell()->borrow_mut();
    return std::forward<F>(f)(*app);
  }
  std::size_t run_main_queue() { return m_platform->dispatcher()->run_main_queue(); }

 private:
  std::shared_ptr<headless::HeadlessPlatform> m_platform;
  Application m_application;
};

// How the pieces reach the view.
enum class StreamFeed : std::uint8_t { Append, WholeText };

// What one stream measured.
struct StreamRun {
  double seconds = 0;
  std::size_t reads = 0;
  double p50_seconds = 0;
  double p99_seconds = 0;
  std::size_t pieces = 0;
};

std::atomic<std::size_t> g_stream_bench_reads{0};

// Streams `reply` into a new view, streaming on, one piece after another
// as fast as the main thread takes them, its queue run after each piece;
// then runs the queue until the view shows the whole reply.
StreamRun stream_bench_run(std::string_view reply, StreamFeed feed) {
  StreamBenchApp app;
  Entity<state::TextViewState> view =
      app.update([](App& a) { return state::TextViewState::create(a, false, std::string_view()); });
  auto act = [&](auto&& f) {
    app.update([&](App& a) {
      a.update_entity(view, [&](state::TextViewState& s, Context<state::TextViewState>& cx) { f(s, cx); });
    });
  };
  auto shown_bytes = [&] {
    return app.with_app([&](App& a) { return view.read(a).content().document.source.size(); });
  };
  auto settled = [&] {
    return app.with_app([&](App& a) {
      const state::TextViewState& s = view.read(a);
      return s.shown_generation() == s.generation();
    });
  };
  act([](state::TextViewState& s, Context<state::TextViewState>& cx) { s.set_streaming(true, cx); });
  while (!settled()) {
    if (app.run_main_queue() == 0)
      std::this_thread::sleep_for(std::chrono::microseconds(20));
  }

  const std::size_t pieces = (reply.size() + k_piece_bytes - 1) / k_piece_bytes;
  std::vector<Clock::time_point> sent(pieces);
  std::vector<double> latencies;
  latencies.reserve(pieces);
  std::size_t stamped = 0;
  auto stamp = [&](std::size_t fed) {
    const std::size_t shown = shown_bytes();
    const Clock::time_point now = Clock::now();
    while (stamped < fed && std::min(reply.size(), (stamped + 1) * k_piece_bytes) <= shown) {
      latencies.push_back(std::chrono::duration<double>(now - sent[stamped]).count());
      ++stamped;
    }
  };

  g_stream_bench_reads = 0;
  state::testing::set_reader_hook(
      [](std::string_view) { g_stream_bench_reads.fetch_add(1, std::memory_order_relaxed); });
  const Clock::time_point start = Clock::now();
  for (std::size_t i = 0; i < pieces; ++i) {
    const std::size_t at = i * k_piece_bytes;
    sent[i] = Clock::now();
    if (feed == StreamFeed::Append) {
      const std::string_view piece = reply.substr(at, k_piece_bytes);
      act([&](state::TextViewState& s, Context<state::TextViewState>& cx) { s.append_text(piece, cx); });
    } else {
      const std::string_view whole = reply.substr(0, at + k_piece_bytes);
      act([&](state::TextViewState& s, Context<state::TextViewState>& cx) { s.set_text(whole, cx); });
    }
    if (app.run_main_queue() > 0)
      stamp(i + 1);
  }
  // A view that never catches up ends the wait after a minute; its
  // percentiles then leave out the pieces never shown.
  const Clock::time_point give_up = Clock::now() + std::chrono::minutes(1);
  while (stamped < pieces && Clock::now() < give_up) {
    if (app.run_main_queue() > 0)
      stamp(pieces);
    else
      std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  const Clock::time_point end = Clock::now();
  state::testing::set_reader_hook(nullptr);

  StreamRun run;
  run.seconds = std::chrono::duration<double>(end - start).count();
  run.reads = g_stream_bench_reads.load();
  run.p50_seconds = bench::percentile(latencies, 0.5);
  run.p99_seconds = bench::percentile(latencies, 0.99);
  run.pieces = pieces;
  return run;
}

void stream_bench_counters(benchmark::State& state, const StreamRun& run) {
  state.counters["total_ms"] = run.seconds * 1e3;
  state.counters["parses"] = static_cast<double>(run.reads);
  state.counters["p50_ms"] = run.p50_seconds * 1e3;
  state.counters["p99_ms"] = run.p99_seconds * 1e3;
  state.counters["per_piece_us"] = run.seconds * 1e6 / static_cast<double>(run.pieces);
}

void stream_ours(benchmark::State& state, std::size_t which, StreamFeed feed) {
  const std::string& reply = stream_bench_reply(which);
  StreamRun last;
  for (auto _ : state) {
    last = stream_bench_run(reply, feed);
    state.SetIterationTime(last.seconds);
  }
  stream_bench_counters(state, last);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}

// A whole read of the text so far once every 10 KB, and of the whole text
// at the end.
void stream_baseline(benchmark::State& state, std::size_t which) {
  const std::string& reply = stream_bench_reply(which);
  StreamRun run;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    std::size_t reads = 0;
    for (std::size_t end = k_baseline_step;; end += k_baseline_step) {
      NodeContext context;
      auto read = format::markdown::parse(std::string_view(reply).substr(0, std::min(end, reply.size())), context);
      benchmark::DoNotOptimize(read);
      ++reads;
      if (end >= reply.size())
        break;
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.reads = reads;
    run.pieces = (reply.size() + k_piece_bytes - 1) / k_piece_bytes;
    state.SetIterationTime(run.seconds);
  }
  state.counters["total_ms"] = run.seconds * 1e3;
  state.counters["parses"] = static_cast<double>(run.reads);
  state.counters["per_piece_us"] = run.seconds * 1e6 / static_cast<double>(run.pieces);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}

void parse_ours(benchmark::State& state) {
  const std::string& reply = stream_bench_reply(0);
  for (auto _ : state) {
    NodeContext context;
    auto read = format::markdown::parse(reply, context);
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}

void parse_baseline(benchmark::State& state) {
  const std::string& reply = stream_bench_reply(0);
  for (auto _ : state) {
    auto tree = format::cmark::parse(reply);
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}

// What the pipeline pays on each append before it reads: a copy of the
// document's block list, here the prose reply's.
void block_list_copy(benchmark::State& state) {
  NodeContext context;
  auto read = format::markdown::parse(stream_bench_reply(0), context);
  if (!read) {
    state.SkipWithError("the prose reply was not read");
    return;
  }
  const std::shared_ptr<const std::vector<BlockNode>> blocks = read->blocks;
  for (auto _ : state) {
    auto copy = std::make_shared<std::vector<BlockNode>>(*blocks);
    benchmark::DoNotOptimize(copy);
  }
  state.counters["blocks"] = static_cast<double>(blocks->size());
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* names[] = {"prose", "code_block", "list_10000"};
  for (std::size_t which = 0; which < 3; ++which) {
    benchmark::RegisterBenchmark(fmt::format("stream_{}/ours", names[which]).c_str(),
                                 [which](benchmark::State& s) { stream_ours(s, which, StreamFeed::Append); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark(fmt::format("stream_{}/baseline", names[which]).c_str(),
                                 [which](benchmark::State& s) { stream_baseline(s, which); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
  }
  benchmark::RegisterBenchmark("feed_prose/set_text",
                               [](benchmark::State& s) { stream_ours(s, 0, StreamFeed::WholeText); })
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(1);
  benchmark::RegisterBenchmark("parse_1mb/ours", parse_ours)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("parse_1mb/baseline", parse_baseline)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("block_list_copy", block_list_copy)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::Initialize(&argc, argv);

  bench::RatioReporter reporter;
  reporter.times(benchmark::kMillisecond, bench::Per::Iteration, "milliseconds per pass");
  for (const char* name : names) {
    const std::string ours = fmt::format("stream_{}/ours", name);
    const std::string baseline = fmt::format("stream_{}/baseline", name);
    reporter
        .ratio(fmt::format("{}: streamed in 10-byte pieces against a whole read every 10 KB, per piece", name), ours,
               baseline)
        .counter(fmt::format("{}: time to the final result (ms)", name), ours, "total_ms")
        .counter(fmt::format("{}: reads while streaming", name), ours, "parses")
        .counter(fmt::format("{}: piece to a shown result holding it, p50 (ms)", name), ours, "p50_ms")
        .counter(fmt::format("{}: piece to a shown result holding it, p99 (ms)", name), ours, "p99_ms")
        .counter(fmt::format("{}: mean cost per piece streamed (us)", name), ours, "per_piece_us")
        .counter(fmt::format("{}: mean cost per piece, whole read every 10 KB (us)", name), baseline, "per_piece_us");
  }
  reporter
      .ratio("prose fed through set_text with the whole text against append_text", "feed_prose/set_text",
             "stream_prose/ours")
      .ratio("1 MB of markdown read into a document against the parser's tree alone", "parse_1mb/ours",
             "parse_1mb/baseline")
      .counter("blocks in the 1 MB prose document", "block_list_copy", "blocks");
  return bench::run(reporter);
}
