// Rich text of a generated agent reply, each case against a baseline in the
// same run: building the flat-text highlight index of a 1 MB reply and
// resolving 1,000 highlights in it, against one walk of its text leaves; and
// the streamed fade's record of one append at the end of a 64 KB and of a
// 1 MB reply, against the leaves of the whole 1 MB reply. The record walks
// only the tail, so its time should not grow with the reply. And copying a
// select-all of a 1 MB reply shown in a text view, as plain text and as
// markdown, against copying its source string.
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "agent_reply.h"
#include "bench_ratio.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel_base/text/format/markdown.h"
#include "fendrel_base/text/state.h"
#include "fendrel_base/text/range_highlight.h"
#include "fendrel_base/text/stream_fade.h"

namespace {

using namespace fendrel_base::text;

constexpr std::size_t k_large = 1 << 20;
constexpr std::size_t k_small = 64 << 10;
constexpr std::size_t k_highlights = 1000;
// Where each streamed append lands: a paragraph after the reply.
constexpr std::string_view k_tail = "The stream goes on with a few words";
constexpr std::string_view k_append = " and a few more";

std::vector<BlockNode> rc_parse(std::string_view source) {
  NodeContext context;
  base::Result<ParsedDocument> document = format::markdown::parse(source, context);
  if (!document)
    throw std::runtime_error("the reply did not parse");
  return *document->blocks;
}

const std::vector<BlockNode>& rc_reply_blocks() {
  static const std::vector<BlockNode> blocks = rc_parse(bench::agent_reply(k_large));
  return blocks;
}

// Highlights over the first `k_highlights` matches of a word that every
// section holds, spread over the whole reply.
const std::vector<RangeHighlight>& rc_highlights() {
  static const std::vector<RangeHighlight> highlights = [] {
    const RenderedIndex index = RenderedIndex::build(rc_reply_blocks());
    const std::string_view flat = index.text.view();
    std::vector<std::size_t> matches;
    for (std::size_t at = flat.find("parser"); at != std::string_view::npos; at = flat.find("parser", at + 1))
      matches.push_back(at);
    if (matches.size() < k_highlights)
      throw std::runtime_error("too few matches");
    std::vector<RangeHighlight> out;
    const std::size_t step = matches.size() / k_highlights;
    for (std::size_t i = 0; i < k_highlights; ++i)
      out.push_back({{matches[i * step], matches[i * step] + 6}, fendrel::Hsla{0.15f, 1, 0.5f, 1}});
    return out;
  }();
  return highlights;
}

void rc_index_and_resolve(benchmark::State& state) {
  const std::vector<BlockNode>& blocks = rc_reply_blocks();
  const std::vector<RangeHighlight>& highlights = rc_highlights();
  std::size_t pieces = 0;
  for (auto _ : state) {
    const RenderedIndex index = RenderedIndex::build(blocks);
    pieces = 0;
    for (const RangeHighlight& highlight : highlights)
      pieces += index.resolve(highlight.range)->size();
    benchmark::DoNotOptimize(pieces);
  }
  if (pieces != k_highlights)
    state.SkipWithError("a highlight did not resolve to one piece");
}

// The baseline: every leaf of the reply with its text walked once.
void rc_leaf_walk(benchmark::State& state) {
  const std::vector<BlockNode>& blocks = rc_reply_blocks();
  for (auto _ : state) {
    std::vector<KeyedLeaf> leaves;
    for (const BlockNode& block : blocks)
      text_leaves(block, leaves);
    std::size_t bytes = 0;
    for (const KeyedLeaf& leaf : leaves)
      bytes += leaf.second.size();
    benchmark::DoNotOptimize(bytes);
  }
}

// One append to the paragraph that ends a reply of `bytes`, recorded again
// and again: the tracker cuts the last stretch back and fades it anew, so
// its work per record stays that of one append.
void rc_record(benchmark::State& state, std::size_t bytes) {
  std::string before = bench::agent_reply(bytes);
  before += k_tail;
  const std::vector<BlockNode> old_blocks = rc_parse(before);
  const std::vector<BlockNode> new_blocks = rc_parse(before + std::string(k_append));
  StreamFadeTracker tracker;
  tracker.set_motion(TextViewMotion{fendrel_base::motion::Easing::ease_out(), std::chrono::milliseconds(300),
                                    std::chrono::milliseconds(50)});
  const fendrel::Instant now = std::chrono::steady_clock::now();
  for (auto _ : state) {
    tracker.merge_appended(before.size());
    tracker.record(old_blocks, new_blocks, now);
    benchmark::DoNotOptimize(tracker.leaves().data());
  }
  if (tracker.leaves().size() != 1 || tracker.leaves().front().second.size() != 4)
    state.SkipWithError("the append did not fade as four words");
}

// A select-all of the 1 MB reply in a text view, copied again and again in
// plain or markdown mode.
void rc_copy_all(benchmark::State& state, bool markdown) {
  const std::string source = bench::agent_reply(k_large);
  fendrel::testing::TestAppContext cx;
  const fendrel::Entity<state::TextViewState> view =
      cx.update([&](fendrel::App& app) { return state::TextViewState::create(app, false, source); });
  cx.run_until_parked();
  cx.update([&](fendrel::App& app) {
    view.update(app, [&](state::TextViewState& s, fendrel::Context<state::TextViewState>& c) {
      s.set_selectable(true);
      s.set_copy_mode(markdown);
      s.select_all(c);
    });
  });
  std::size_t bytes = 0;
  cx.update([&](fendrel::App& app) {
    const state::TextViewState& s = view.read(app);
    for (auto _ : state) {
      const std::string copied = s.selected_text_in(std::nullopt);
      bytes = copied.size();
      benchmark::DoNotOptimize(copied.data());
    }
  });
  if (bytes == 0 || (markdown && bytes != source.size()))
    state.SkipWithError("the copy lost text");
}

// The baseline: the source string copied.
void rc_copy_source(benchmark::State& state) {
  const std::string source = bench::agent_reply(k_large);
  for (auto _ : state) {
    std::string copied = source;
    benchmark::DoNotOptimize(copied.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  (void)rc_highlights();
  benchmark::RegisterBenchmark("index_resolve/ours", rc_index_and_resolve)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("leaf_walk/baseline", rc_leaf_walk)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("record_64k/ours", rc_record, k_small)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("record_1m/ours", rc_record, k_large)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("copy_plain/ours", rc_copy_all, false)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("copy_markdown/ours", rc_copy_all, true)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("copy_source/baseline", rc_copy_source)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMicrosecond, bench::Per::Iteration, "µs per pass", "leaf_walk/baseline")
      .ratio("building the index of 1 MB and resolving 1,000 highlights, against one walk of its leaves",
             "index_resolve/ours", "leaf_walk/baseline")
      .ratio("the leaves of the whole 1 MB, against recording one append at 1 MB (times faster)",
             "leaf_walk/baseline", "record_1m/ours")
      .ratio("recording one append at 1 MB, against the same at 64 KB", "record_1m/ours", "record_64k/ours")
      .ratio("select-all of 1 MB copied as plain text, against copying the source", "copy_plain/ours",
             "copy_source/baseline")
      .ratio("select-all of 1 MB copied as markdown, against copying the source", "copy_markdown/ours",
             "copy_source/baseline");
  return bench::run(reporter);
}
