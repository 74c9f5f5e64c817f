// The agent panel's stream work: 20,000 appending text pieces and 2,000
// activity outputs of one thread decoded, carried by the event pump into the
// agent panel over the test platform and applied to its thread, against the
// same lines decoded and dropped; and file links over a 1 MB reply holding 2,000 inline-code file
// names (half of them existing files of a generated project) against a
// plain scan of the same text for its backquotes and line breaks.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "desktop/ai/file_links.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/pump.h"
#include "desktop_testing/fake_engine.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/view/view.h"

namespace {

namespace stdfs = std::filesystem;

// Times two kinds of agent panel work, each beside a baseline that runs over the same input, and
// reports each pair as a ratio. The inputs are built once, in function-local statics: reply()
// writes a project to a temporary folder and composes a text naming its files, and stream_lines()
// encodes the events. The pump benchmark queues the decoded events on a fake engine and moves the
// test clock until a fresh panel has drained them. main() pairs the benchmarks by name and removes
// the temporary folder last.
constexpr int k_spans = 2'000;
constexpr std::size_t k_reply_bytes = std::size_t{1} << 20;

// The two fields belong together: the paths named in `text` are relative to `root`.
struct Reply {
  stdfs::path root;
  std::string text;
};

const Reply& reply() {
  static Reply made = [] {
    Reply reply;
    // mkdtemp replaces the X's in place, so it needs a writable string, which afterwards holds the
    // real folder name.
    std::string templ = (stdfs::temp_directory_path() / "tavrolith-ai-bench-XXXXXX").string();
    if (!::mkdtemp(templ.data()))
      std::abort();
    reply.root = templ;
    for (int folder = 0; folder < 20; ++folder) {
      stdfs::create_directories(reply.root / "src" / std::to_string(folder));
      for (int file = 0; file < 50; ++file)
        std::ofstream(reply.root / "src" / std::to_string(folder) / ("mod_" + std::to_string(file) + ".rs")) << "x";
    }
    const std::string filler =
        "The change keeps the reader's buffer and only grows it when a line is longer than the last one. ";
    // 1,048,576 / 2,000 gives 524 bytes a span. The filler stops at 484, as five whole 96-byte
    // sentences and 4 bytes of a sixth, which leaves 40 for the file name part and its line break.
    std::size_t per_span = k_reply_bytes / k_spans;
    for (int span = 0; span < k_spans; ++span) {
      std::string line;
      while (line.size() + 40 < per_span)
        line += filler.substr(0, std::min(filler.size(), per_span - 40 - line.size()));
      // Every other name is missing, so half the candidates are refused.
      int folder = span % 20, file = (span / 20) % 50;
      // Span 42 names src/2/mod_2.rs:42, which exists; span 47 names src/7/gone_2.rs:47, which
      // does not. Even spans reach only even folders, and the names repeat after 1,000 spans, so
      // the 1,000 good links point to 500 different files.
      std::string name = span % 2 == 0 ? "mod_" + std::to_string(file) + ".rs" : "gone_" + std::to_string(file) + ".rs";
      reply.text += line + "See `src/" + std::to_string(folder) + "/" + name + ":" + std::to_string(span) + "`.\n";
    }
    return reply;
  }();
  return made;
}

void BM_LinkFileSpans(benchmark::State& state) {
  const Reply& r = reply();
  for (auto _ : state) {
    auto linked = desktop::ai::file_links::link_file_spans(r.text, r.root);
    benchmark::DoNotOptimize(linked);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(r.text.size()));
}

void BM_PlainScan(benchmark::State& state) {
  const Reply& r = reply();
  for (auto _ : state) {
    std::size_t quotes = 0, lines = 0;
    for (char c : r.text) {
      quotes += c == '`';
      lines += c == '\n';
    }
    benchmark::DoNotOptimize(quotes);
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(r.text.size()));
}

namespace protocol = engine::protocol;

// The stream as the engine writes it: JSON lines of one thread's turn (the
// panel's first thread, turn 1), its four tools announced first.
const std::vector<std::string>& stream_lines() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> out;
    // A failed encoding aborts, so a stream with missing lines is never measured.
    auto add = [&](protocol::Event event) {
      protocol::Envelope envelope{{1, 0}, 1, std::move(event)};
      std::string line;
      if (!protocol::encode_envelope(line, envelope))
        std::abort();
      out.push_back(std::move(line));
    };
    for (int tool = 0; tool < 4; ++tool) {
      protocol::Activity activity;
      activity.id = "tool-" + std::to_string(tool);
      activity.title = "Run the tests";
      add(protocol::event::Activity{activity});
    }
    // Every eleventh event is an output: i = 10, 21, 32 and 43 go to tools 2, 1, 0 and 3, so each
    // tool gets 500 of the 2,000.
    for (int i = 0; i < 22'000; ++i) {
      if (i % 11 == 10)
        add(protocol::event::ActivityOutput{"tool-" + std::to_string(i % 4), "line of output\n"});
      else
        add(protocol::event::Text{"reply", "a piece of the reply ", true});
    }
    return out;
  }();
  return lines;
}

void BM_StreamPump(benchmark::State& state) {
  // These outlive the loop because the counters are set after it; they hold the last iteration's
  // figures.
  std::size_t updates = 0;
  std::size_t reply_bytes = 0;
  for (auto _ : state) {
    // Each iteration starts with an empty thread. The context is declared first, so it is
    // destroyed last, after the entity handle and the subscription made from it.
    fendrel::testing::TestAppContext cx;
    auto engine = desktop::testing::FakeEngine::make();
    std::optional<fendrel::Entity<desktop::ai::Ai>> panel;
    std::size_t notified = 0;
    std::optional<fendrel::Subscription> watch;
    cx.update([&](fendrel::App& app) {
      auto opened = app.open_window(fendrel::WindowOptions{}, [&](fendrel::Window& w, fendrel::App& app) {
        auto entity = app.new_entity<desktop::ai::Ai>([&](fendrel::Context<desktop::ai::Ai>& c) {
          desktop::ai::Ai made = desktop::ai::Ai::make("/tmp/tavrolith-bench-project", engine, std::nullopt, w, c);
          made.sidebar_visible = false;
          made.threads[0].busy = true;
          // The lines are encoded for turn 1, so the thread is put in that turn before any event
          // arrives.
          made.threads[0].turn = 1;
          return made;
        });
        panel = entity;
        return fendrel::AnyView(entity);
      });
      if (!opened)
        std::abort();
      watch.emplace(app.observe(*panel, [&](fendrel::Entity<desktop::ai::Ai>, fendrel::App&) { ++notified; }));
    });
    cx.run_until_parked();
    // Drops the notifications caused by opening the window, so that only those of the stream are
    // counted.
    notified = 0;
    for (const std::string& line : stream_lines()) {
      auto envelope = protocol::decode_envelope(line);
      if (!envelope)
        std::abort();
      engine->push(1, std::move(*envelope));
    }
    // The pump pauses between batches on the test clock, so each round runs what is ready and then
    // moves the clock past one pause.
    while (engine->queued(1) > 0) {
      cx.run_until_parked();
      cx.advance_clock(desktop::ai::k_batch_pause);
    }
    cx.run_until_parked();
    updates = notified;
    // 20,000 pieces of 21 bytes come to 420,000, the figure to hold this counter against.
    reply_bytes = cx.update([&](fendrel::App& app) { return panel->read(app).threads[0].messages->front().body.view().size(); });
  }
  state.counters["updates"] = static_cast<double>(updates);
  // Rounds up to whole batches of 256: 22,004 lines need 86. It stands next to `updates` to show
  // how closely notifications follow batches.
  state.counters["batches_needed"] = static_cast<double>((stream_lines().size() + 255) / 256);
  state.counters["reply_bytes"] = static_cast<double>(reply_bytes);
}

void BM_StreamDecodeOnly(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& line : stream_lines()) {
      auto envelope = protocol::decode_envelope(line);
      benchmark::DoNotOptimize(envelope);
    }
  }
}

// main() refers to these names when it asks for ratios, so a rename has to be made in both places.
BENCHMARK(BM_StreamPump)->Name("stream/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamDecodeOnly)->Name("stream/decode")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LinkFileSpans)->Name("file-links/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainScan)->Name("file-links/scan")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // This first call to reply() creates the folder and the text, before any benchmark is timed.
  std::printf("reply: %zu bytes, %d spans\n", reply().text.size(), k_spans);
  bench::RatioReporter reporter;
  reporter.ratio("stream: pump / decode and drop", "stream/ours", "stream/decode")
      .ratio("file links: ours / plain scan", "file-links/ours", "file-links/scan");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code error;
  // The error code overload keeps a failed removal from throwing; the result is ignored.
  stdfs::remove_all(reply().root, error);
  return 0;
}
