// Layouts of an input and the code editor's language attachment
// (layout_mode.h).
#include "fendrel_base/input/base/layout_mode.h"

#include <algorithm>
#include <utility>

#include "fendrel_base/input/base/rope_ext.h"

namespace fendrel_base::input {

// The count starts at the lower bound, so make(5, 2) gives 2 rows held between 2 and 5.
AutoGrowLayout AutoGrowLayout::make(std::size_t min_rows, std::size_t max_rows) {
  if (min_rows > max_rows)
    std::swap(min_rows, max_rows);
  return {min_rows, min_rows, max_rows};
}

std::size_t AutoGrowLayout::clamp(std::size_t count) const {
  // The bounds are public fields and may be set the wrong way round after make; std::clamp is
  // undefined when the low bound exceeds the high one, so they are ordered again here.
  return std::clamp(count, std::min(min_rows, max_rows), std::max(min_rows, max_rows));
}

LayoutMode LayoutMode::code_editor(EditorLanguage language) {
  LayoutMode mode;
  CodeEditorLayout layout;
  layout.language = std::make_unique<EditorLanguage>(std::move(language));
  mode.m_variant = std::move(layout);
  return mode;
}

std::size_t LayoutMode::rows() const {
  return std::visit([](const auto& layout) { return layout.rows; }, m_variant);
}

// Only the auto-growing layout bounds the count: with bounds 2 and 5, a count of 9 is stored as 5.
// The other two layouts store whatever they are given, zero included.
void LayoutMode::set_rows(std::size_t count) {
  if (AutoGrowLayout* grow = auto_grow())
    grow->rows = grow->clamp(count);
  else
    std::visit([&](auto& layout) { layout.rows = count; }, m_variant);
}

std::optional<TabSize> LayoutMode::tab_size() const {
  if (const auto* plain = std::get_if<PlainLayout>(&m_variant))
    return plain->tab;
  if (const CodeEditorLayout* editor = code_editor())
    return editor->tab;
  return std::nullopt;
}

const AutoClosedPairs& LayoutMode::auto_closed_pairs() const {
  const CodeEditorLayout* editor = code_editor();
  return editor ? editor->auto_closed_pairs : AutoClosedPairs::empty();
}

AutoClosedPairs* LayoutMode::mutable_auto_closed_pairs() {
  CodeEditorLayout* editor = code_editor();
  return editor ? &editor->auto_closed_pairs : nullptr;
}

void LayoutMode::track_auto_closed_pair(fendrel::ByteRange open, fendrel::ByteRange close) {
  // Outside a code editor the pair is dropped without a word, so callers need not check the layout
  // first.
  if (CodeEditorLayout* editor = code_editor())
    editor->auto_closed_pairs.push({open, close});
}

std::shared_ptr<const LanguageConfig> LayoutMode::language_config() const {
  const CodeEditorLayout* editor = code_editor();
  // A moved-from or default-built editor layout has no language, so the pointer is tested as well
  // as the layout.
  if (!editor || !editor->language)
    return nullptr;
  return editor->language->config();
}

SyntaxContext LayoutMode::syntax_context_at(const Rope& text, std::size_t offset) const {
  const CodeEditorLayout* editor = code_editor();
  if (!editor || !editor->language)
    return SyntaxContext::Code;
  return editor->language->syntax_context_at(text, offset);
}

DiagnosticSet* LayoutMode::diagnostics() {
  CodeEditorLayout* editor = code_editor();
  return editor ? &editor->diagnostics : nullptr;
}

bool LayoutMode::folding() const {
  const CodeEditorLayout* editor = code_editor();
  return editor && editor->folding;
}

bool ensure_highlighter(HighlighterCell& cell, const HighlighterFactory* factory, const fendrel::SharedString& name) {
  // The borrow lasts until the return, through the factory call, so a factory must not borrow this
  // same cell.
  auto slot = cell.borrow_mut();
  // Both the pointer and the function are tested, since calling an empty std::function throws.
  if (!*slot && factory && *factory)
    *slot = (*factory)(name);
  return *slot != nullptr;
}

InputEdit highlighter_edit(const HighlighterUpdate& update) {
  const std::size_t start = std::min(update.range.start, update.before.len());
  // Raising the end to the start turns a reversed range into an empty one. With 10 bytes before,
  // 12 after, a range of 8 to 15 and 4 bytes inserted, the edit runs from 8, ends at 10 in the old
  // text and at 12 in the new.
  const std::size_t old_end = std::max(std::min(update.range.end, update.before.len()), start);
  const std::size_t new_end = std::min(start + update.inserted.size(), update.after.len());
  // Each point is looked up in the text its offset belongs to: the start and old end before the
  // edit, the new end after it.
  return InputEdit{start,
                   old_end,
                   new_end,
                   offset_to_point(update.before, start),
                   offset_to_point(update.before, old_end),
                   offset_to_point(update.after, new_end)};
}

}  // namespace fendrel_base::input
