// The editor highlighter adapter: the synchronous path, the parse task with
// its quiet time and cancellation guard, the apply step and the factory (the
// worker's job is in background_parse.cpp).
#include "fendrel_component/highlighter/input_adapter.h"

#include <limits>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/app/async_context.h"
#include "fendrel/app/context.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_component/highlighter/registry.h"

namespace fendrel_component::highlighter {

namespace {

using EditorState = InputBaseState<EditorMode>;

// Sets the flag when it goes: when the task ends, and when the task is
// dropped while it waits, even before it first ran (the spawned callable
// holds it until the task's frame takes it). Move-only.
struct CancellationGuard {
  std::shared_ptr<std::atomic<bool>> flag;

  explicit CancellationGuard(std::shared_ptr<std::atomic<bool>> cancelled) : flag(std::move(cancelled)) {}
  CancellationGuard(CancellationGuard&& other) noexcept : flag(std::move(other.flag)) {}
  CancellationGuard& operator=(CancellationGuard&&) = delete;
  ~CancellationGuard() {
    if (flag)
      flag->store(true, std::memory_order_relaxed);
  }
};

// The same text: the same snapshot, else equal lengths and bytes.
bool adapter_same_text(const Rope& a, const Rope& b) {
  if (a.same_snapshot(b))
    return true;
  if (a.len() != b.len())
    return false;
  detail::count_background_comparison();
  return a == b;
}

fendrel::Task<std::optional<BackgroundParseResult>> adapter_background_job(BackgroundParse job) {
  co_return run_background_parse(std::move(job));
}

// The parse task, on the main thread: the quiet time, the worker's parse,
// then the result applied while the text is still the one parsed.
fendrel::Task<void> adapter_parse_task(fendrel::WeakEntity<EditorState> editor, fendrel::AsyncWindowContext async,
                                       SharedSyntaxHighlighter highlighter, BackgroundParse job, Rope parsed_text,
                                       fendrel::Duration quiet, [[maybe_unused]] CancellationGuard guard) {
  fendrel::Task<void> wait = async.app().background_executor().timer(quiet);
  co_await std::move(wait);
  fendrel::Task<std::optional<BackgroundParseResult>> parse = async.app().background_executor().spawn(
      [job = std::move(job)]() mutable { return adapter_background_job(std::move(job)); });
  std::optional<BackgroundParseResult> result = co_await std::move(parse);
  if (!result)
    co_return;
  {
    auto current = highlighter->borrow_mut();
    if (adapter_same_text(current->text(), parsed_text))
      current->install(std::move(result->tree), std::move(result->layers));
  }
  // A released editor fails the update; its fold ranges go with it.
  auto applied = async.app().update_entity(editor, [&](EditorState& state, fendrel::Context<EditorState>& cx) {
    state.apply_highlighter_fold_candidates(std::move(result->folds), cx);
  });
  static_cast<void>(applied);
}

}  // namespace

// ---------------------------------------------------------------------------
// The adapter

TreeSitterInputHighlighter::TreeSitterInputHighlighter(SyntaxHighlighter highlighter, InputHighlighterSettings settings)
    : m_highlighter(std::make_shared<fendrel::CheckedCell<SyntaxHighlighter>>(std::move(highlighter))),
      m_pending_parse(std::make_shared<fendrel::CheckedCell<std::optional<ScheduledParse>>>()),
      m_settings(settings) {}

TreeSitterInputHighlighter::~TreeSitterInputHighlighter() {
  // The task goes before the highlighter's last handle: a parse that was
  // waiting is cancelled and its guard sets the flag.
  std::optional<ScheduledParse> dropped;
  {
    auto slot = m_pending_parse->borrow_mut();
    dropped = std::exchange(*slot, std::nullopt);
  }
}

fendrel::SharedString TreeSitterInputHighlighter::language() const { return m_highlighter->borrow()->language(); }

void TreeSitterInputHighlighter::update(std::optional<InputEdit> edit, const Rope& text, bool folding,
                                        fendrel::Window& window, fendrel::Context<EditorState>& cx) {
  bool parsed = false;
  {
    auto highlighter = m_highlighter->borrow_mut();
    if (text.len() <= m_settings.sync_limit) {
      const std::span<const InputEdit> edits = edit ? std::span<const InputEdit>(&*edit, 1) : std::span<const InputEdit>();
      parsed = highlighter->update_edits(edits, text, m_settings.sync_budget);
    } else {
      highlighter->edit_tree(edit, text);
    }
  }
  finish_update(m_highlighter, m_pending_parse, m_settings, parsed, text, folding, window, cx);
}

void TreeSitterInputHighlighter::update_batch(std::span<const HighlighterEdit> edits, const Rope& text, bool folding,
                                              fendrel::Window& window, fendrel::Context<EditorState>& cx) {
  if (edits.empty())
    return;
  bool parsed = false;
  {
    auto highlighter = m_highlighter->borrow_mut();
    if (text.len() <= m_settings.sync_limit) {
      std::vector<InputEdit> list;
      list.reserve(edits.size());
      for (const HighlighterEdit& one : edits)
        list.push_back(one.edit);
      parsed = highlighter->update_edits(list, text, m_settings.sync_budget);
    } else {
      // Each edit moves the tree from the text before it to the one after
      // it: the next edit's text before, the final text for the last.
      for (std::size_t index = 0; index < edits.size(); ++index)
        highlighter->edit_tree(edits[index].edit, index + 1 < edits.size() ? edits[index + 1].before : text);
    }
  }
  finish_update(m_highlighter, m_pending_parse, m_settings, parsed, text, folding, window, cx);
}

std::vector<fendrel::HighlightedRange> TreeSitterInputHighlighter::styles(fendrel::ByteRange range,
                                                                          const HighlightStyleResolver& resolver) {
  return m_highlighter->borrow()->styles(range, resolver);
}

std::vector<FoldRange> TreeSitterInputHighlighter::fold_ranges(const Rope&) {
  auto highlighter = m_highlighter->borrow();
  if (!highlighter->tree())
    return {};
  return extract_fold_ranges_in_range(highlighter->tree(), 0, std::numeric_limits<std::size_t>::max());
}

std::vector<FoldRange> TreeSitterInputHighlighter::fold_ranges_for_edit(std::size_t start, std::size_t end,
                                                                        const Rope&) {
  auto highlighter = m_highlighter->borrow();
  if (!highlighter->tree())
    return {};
  return extract_fold_ranges_in_range(highlighter->tree(), start, end);
}

void TreeSitterInputHighlighter::finish_update(const SharedSyntaxHighlighter& highlighter,
                                               const PendingParse& pending_parse,
                                               const InputHighlighterSettings& settings, bool parsed,
                                               const Rope& text, bool folding, fendrel::Window& window,
                                               fendrel::Context<EditorState>& cx) {
  // The task that goes is dropped outside the slot's borrow.
  std::optional<ScheduledParse> dropped;
  if (parsed) {
    auto slot = pending_parse->borrow_mut();
    dropped = std::exchange(*slot, std::nullopt);
    return;
  }
  BackgroundParse job;
  {
    auto current = highlighter->borrow();
    job.language = current->language();
    job.old_tree = current->copy_of_tree();
    job.injections = current->injection_parse_data();
  }
  job.text = text;
  job.folding = folding;
  std::shared_ptr<std::atomic<bool>> flag = job.cancelled;
  fendrel::Task<void> task =
      cx.spawn_in(window, [highlighter, job = std::move(job), parsed_text = text, quiet = settings.quiet,
                           guard = CancellationGuard(flag)](fendrel::WeakEntity<EditorState> editor,
                                                            fendrel::AsyncWindowContext& async) mutable {
        return adapter_parse_task(std::move(editor), async, std::move(highlighter), std::move(job),
                                  std::move(parsed_text), quiet, std::move(guard));
      });
  auto slot = pending_parse->borrow_mut();
  dropped = std::exchange(*slot, ScheduledParse{std::move(task), std::move(flag)});
}

bool TreeSitterInputHighlighter::parse_pending() const {
  auto slot = m_pending_parse->borrow();
  return slot->has_value() && !(*slot)->task.is_ready();
}

std::shared_ptr<const std::atomic<bool>> TreeSitterInputHighlighter::last_cancellation_flag() const {
  auto slot = m_pending_parse->borrow();
  if (!slot->has_value())
    return nullptr;
  return (*slot)->cancelled;
}

// ---------------------------------------------------------------------------
// The factory

std::shared_ptr<const HighlighterFactory> input_highlighter_factory() {
  return input_highlighter_factory(InputHighlighterSettings{});
}

std::shared_ptr<const HighlighterFactory> input_highlighter_factory(InputHighlighterSettings settings) {
  return std::make_shared<const HighlighterFactory>(
      [settings](fendrel::SharedString name) -> std::unique_ptr<fendrel_base::input::InputHighlighter> {
        if (!LanguageRegistry::singleton().has_parser(name.view()))
          return nullptr;
        return std::make_unique<TreeSitterInputHighlighter>(SyntaxHighlighter::create(name.view()), settings);
      });
}

}  // namespace fendrel_component::highlighter
