// The editor highlighter's background parse (input_adapter.h): what the
// main thread hands a worker, the job itself and what it gives back.
//
// Threading: the job runs on any thread. It owns everything it reads (a
// rope clone, a tree copy, copies of the injection layers, a parser of its
// own) and drops them where it runs, so their reference counts are atomic;
// it shares only the cancellation flag with the thread that made it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "fendrel/shared_string/shared_string.h"
#include "fendrel_component/highlighter/highlighter.h"

namespace fendrel_component::highlighter {

// Everything a background parse reads; the main thread gathers it before
// the parse is scheduled, so the worker never touches the highlighter.
// Move-only.
struct BackgroundParse {
  fendrel::SharedString language;
  // The highlighter's tree as adjusted to the edits, or none.
  Tree old_tree;
  std::optional<InjectionParseData> injections;
  Rope text;
  std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
  bool folding = false;
};

// The new tree of a background parse, its layers and (with folding on) its
// fold candidates. Move-only.
struct BackgroundParseResult {
  Tree tree;
  std::vector<InjectionLayer> layers;
  std::vector<FoldRange> folds;
};

// Parses `job.text` incrementally from the old tree with a parser of its
// own from the registry; stops as soon as the flag is set. None when the
// registry has no usable parser, the parse stopped, or the flag was set by
// the time it ended. Runs on any thread; drops the job's rope and tree
// where it runs.
std::optional<BackgroundParseResult> run_background_parse(BackgroundParse job);

// Background parses that ran so far, process-wide, how many of them yielded
// a result, and how many applied results had to compare the bytes of the
// parsed text with the highlighter's (other snapshots of equal length).
struct BackgroundParseCounts {
  std::uint64_t started = 0;
  std::uint64_t finished = 0;
  std::uint64_t content_comparisons = 0;
};
BackgroundParseCounts background_parse_counts();

namespace detail {
// Counts one comparison of two texts' bytes in `background_parse_counts`.
void count_background_comparison();
}  // namespace detail

}  // namespace fendrel_component::highlighter
