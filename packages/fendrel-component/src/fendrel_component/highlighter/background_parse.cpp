// The background parse of the editor highlighter: the job that runs on a
// worker with a parser of its own. Kept apart from the adapter, which needs
// the application, so the job alone can be built into the threads test.
#include <limits>
#include <utility>

#include <tree_sitter/api.h>

#include "fendrel_component/highlighter/background_parse.h"
#include "fendrel_component/highlighter/registry.h"

namespace fendrel_component::highlighter {

namespace {

std::atomic<std::uint64_t> g_background_started{0};
std::atomic<std::uint64_t> g_background_finished{0};
std::atomic<std::uint64_t> g_background_comparisons{0};

}  // namespace

void detail::count_background_comparison() { g_background_comparisons.fetch_add(1, std::memory_order_relaxed); }

std::optional<BackgroundParseResult> run_background_parse(BackgroundParse job) {
  g_background_started.fetch_add(1, std::memory_order_relaxed);
  base::Result<ParserAndGrammar> made = LanguageRegistry::singleton().parser(job.language.view());
  if (!made)
    return std::nullopt;
  if (!set_language(made->parser.get(), made->grammar))
    return std::nullopt;
  Tree tree = detail::parse_rope_until(made->parser.get(), job.old_tree.get(), job.text, *job.cancelled);
  if (!tree || job.cancelled->load(std::memory_order_relaxed))
    return std::nullopt;
  BackgroundParseResult result;
  if (job.injections)
    result.layers = SyntaxHighlighter::compute_injection_layers(std::move(*job.injections), tree.get(), job.text);
  if (job.cancelled->load(std::memory_order_relaxed))
    return std::nullopt;
  if (job.folding)
    result.folds = extract_fold_ranges_in_range(tree.get(), 0, std::numeric_limits<std::size_t>::max());
  result.tree = std::move(tree);
  g_background_finished.fetch_add(1, std::memory_order_relaxed);
  return result;
}

BackgroundParseCounts background_parse_counts() {
  return {g_background_started.load(std::memory_order_relaxed), g_background_finished.load(std::memory_order_relaxed),
          g_background_comparisons.load(std::memory_order_relaxed)};
}

}  // namespace fendrel_component::highlighter
