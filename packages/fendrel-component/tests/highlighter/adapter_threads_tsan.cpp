// The editor highlighter's background parse on real worker threads, built
// with ThreadSanitizer: while workers parse clones of the main thread's
// rope from copies of its tree (and its injection layers), the main thread
// keeps editing and re-parsing its own, drops its copies, cancels some jobs
// while they run and installs the results of the others. The rope clones
// and tree copies are dropped on the workers, so a clean run shows their
// shared counts are atomic and nothing else is shared but the flag. Part of
// the registry's threads program (its main calls this). Returns the number
// of wrong answers.
#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fendrel_component/highlighter/background_parse.h"
#include "fendrel_component/highlighter/highlighter.h"

namespace fendrel_component::highlighter {

namespace {

int g_adapter_failures = 0;

void adapter_expect(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "adapter_threads: %s\n", what);
    ++g_adapter_failures;
  }
}

// A markdown reply with fenced code, so the jobs carry injection layers.
std::string adapter_threads_text(int blocks) {
  std::string text;
  for (int i = 0; i < blocks; ++i) {
    text += "# Part " + std::to_string(i) + "\n\nSome *text* and `code`.\n\n";
    text += "```rust\nfn f" + std::to_string(i) + "() -> u32 { let s = \"x\"; 1 }\n```\n\n";
    text += "```python\ndef g():\n    return [1, 2]\n```\n\n";
  }
  return text;
}

InputEdit adapter_threads_insert(const Rope& before, std::size_t at, std::size_t length, const Rope& after) {
  InputEdit edit;
  edit.start_byte = at;
  edit.old_end_byte = at;
  edit.new_end_byte = at + length;
  edit.start_position = fendrel_base::input::offset_to_point(before, at);
  edit.old_end_position = edit.start_position;
  edit.new_end_position = fendrel_base::input::offset_to_point(after, at + length);
  return edit;
}

}  // namespace

int adapter_threads_main() {
  SyntaxHighlighter highlighter = SyntaxHighlighter::create("markdown");
  Rope text(adapter_threads_text(40));
  adapter_expect(highlighter.update_edits({}, text), "the first parse");
  adapter_expect(!highlighter.injection_layers().empty(), "the reply has injection layers");

  for (int round = 0; round < 12; ++round) {
    // Four jobs at once over the same snapshot; one of them is cancelled
    // while it may be running.
    std::vector<std::optional<BackgroundParseResult>> results(4);
    std::vector<std::shared_ptr<std::atomic<bool>>> flags;
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < results.size(); ++i) {
      BackgroundParse job;
      job.language = highlighter.language();
      job.old_tree = highlighter.copy_of_tree();
      job.injections = highlighter.injection_parse_data();
      job.text = text;
      job.folding = i % 2 == 0;
      flags.push_back(job.cancelled);
      workers.emplace_back([slot = &results[i], job = std::move(job)]() mutable {
        *slot = run_background_parse(std::move(job));
      });
    }
    flags[3]->store(true);
    // Meanwhile the main thread edits on: its rope shares chunks with the
    // workers' clones and its tree shares nodes with their copies.
    const Rope snapshot = text;
    for (int edit = 0; edit < 4; ++edit) {
      Rope after = text;
      const std::size_t at = (text.len() / 5) * static_cast<std::size_t>(edit + 1);
      const std::size_t where = after.floor_boundary(at);
      after.insert(where, "x");
      const InputEdit one = adapter_threads_insert(text, where, 1, after);
      if (edit % 2 == 0)
        highlighter.edit_tree(one, after);
      else
        adapter_expect(highlighter.update_edits(std::span<const InputEdit>(&one, 1), after), "a main-thread parse");
      text = after;
      Tree dropped = highlighter.copy_of_tree();
    }
    for (std::thread& worker : workers)
      worker.join();
    adapter_expect(!results[3].has_value(), "a cancelled job gives no result");
    for (std::size_t i = 0; i < 3; ++i) {
      adapter_expect(results[i].has_value(), "a job gives its tree");
      if (results[i])
        adapter_expect(results[i]->folds.empty() == (i % 2 != 0), "folds only with folding on");
    }
    // The results are of the snapshot, not of the text as it is now: a
    // round in three installs one anyway (as for an unchanged text).
    if (round % 3 == 0 && results[0]) {
      SyntaxHighlighter fresh = SyntaxHighlighter::create("markdown");
      fresh.edit_tree(std::nullopt, snapshot);
      fresh.install(std::move(results[0]->tree), std::move(results[0]->layers));
      adapter_expect(fresh.tree() != nullptr, "an installed tree");
    }
  }
  if (g_adapter_failures == 0)
    std::puts("adapter_threads: clean");
  return g_adapter_failures;
}

}  // namespace fendrel_component::highlighter
