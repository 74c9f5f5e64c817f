// The code editor's highlighter: `TreeSitterInputHighlighter` keeps a
// `SyntaxHighlighter` up to date with the editor's text while the user
// types. Small texts are re-parsed at once within a short budget; larger
// ones, and parses that run out of it, only move the old tree along with the
// edit and are parsed on a worker after a quiet time, their result applied
// on the main thread while the text is still the one parsed. Also the
// factory the editor makes its highlighter with.
//
// Threading: the adapter, its highlighter and its parse task live on the
// main thread. Only `run_background_parse` runs on a worker: it owns what it
// reads (a rope clone, a tree copy, copies of the layers) and shares nothing
// with the main thread but the cancellation flag.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "fendrel/executor/instant.h"
#include "fendrel/executor/task.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/util/checked_cell.h"
#include "fendrel_base/input/base/layout_mode.h"
#include "fendrel_base/input/editor/language.h"
#include "fendrel_component/highlighter/background_parse.h"
#include "fendrel_component/highlighter/highlighter.h"

namespace fendrel_component::highlighter {

using fendrel_base::input::EditorMode;
using fendrel_base::input::HighlighterEdit;
using fendrel_base::input::HighlighterFactory;
using fendrel_base::input::InputBaseState;

// When an edit is parsed at once and how long the quiet time before a
// background parse lasts. Tests shrink them.
struct InputHighlighterSettings {
  // Texts of at most this many bytes are parsed on the main thread.
  std::size_t sync_limit = 262144;
  // The main thread's parse budget.
  std::chrono::nanoseconds sync_budget = std::chrono::milliseconds(2);
  // The quiet time before a background parse starts.
  fendrel::Duration quiet = std::chrono::milliseconds(150);
};

// ---------------------------------------------------------------------------
// The adapter

using SharedSyntaxHighlighter = std::shared_ptr<fendrel::CheckedCell<SyntaxHighlighter>>;
// The one scheduled parse: its task (dropping it cancels the parse) and the
// flag its guard sets. Move-only.
struct ScheduledParse {
  fendrel::Task<void> task;
  std::shared_ptr<std::atomic<bool>> cancelled;
};
using PendingParse = std::shared_ptr<fendrel::CheckedCell<std::optional<ScheduledParse>>>;

// Threading: main-thread-only. Dropping it drops the pending parse, which
// sets the parse's cancellation flag.
class TreeSitterInputHighlighter final : public fendrel_base::input::InputHighlighter {
 public:
  explicit TreeSitterInputHighlighter(SyntaxHighlighter highlighter, InputHighlighterSettings settings = {});
  ~TreeSitterInputHighlighter() override;

  fendrel::SharedString language() const override;
  void update(std::optional<InputEdit> edit, const Rope& text, bool folding, fendrel::Window& window,
              fendrel::Context<InputBaseState<EditorMode>>& cx) override;
  void update_batch(std::span<const HighlighterEdit> edits, const Rope& text, bool folding, fendrel::Window& window,
                    fendrel::Context<InputBaseState<EditorMode>>& cx) override;
  std::vector<fendrel::HighlightedRange> styles(fendrel::ByteRange range,
                                                const HighlightStyleResolver& resolver) override;
  std::vector<FoldRange> fold_ranges(const Rope& text) override;
  std::vector<FoldRange> fold_ranges_for_edit(std::size_t start, std::size_t end, const Rope& text) override;

  // After an update: a completed parse cancels the pending one; otherwise a
  // new parse of `text` is scheduled in place of the pending one.
  static void finish_update(const SharedSyntaxHighlighter& highlighter, const PendingParse& pending_parse,
                            const InputHighlighterSettings& settings, bool parsed, const Rope& text, bool folding,
                            fendrel::Window& window, fendrel::Context<InputBaseState<EditorMode>>& cx);

  // For tests and the gallery.
  const SharedSyntaxHighlighter& highlighter() const { return m_highlighter; }
  // A parse is scheduled or running.
  bool parse_pending() const;
  // The cancellation flag of the parse scheduled last, or none.
  std::shared_ptr<const std::atomic<bool>> last_cancellation_flag() const;

 private:
  SharedSyntaxHighlighter m_highlighter;
  PendingParse m_pending_parse;
  InputHighlighterSettings m_settings;
};

// The editors' highlighter factory: a language the registry has a parser
// for gives a new adapter, any other none.
std::shared_ptr<const HighlighterFactory> input_highlighter_factory();
std::shared_ptr<const HighlighterFactory> input_highlighter_factory(InputHighlighterSettings settings);

}  // namespace fendrel_component::highlighter
