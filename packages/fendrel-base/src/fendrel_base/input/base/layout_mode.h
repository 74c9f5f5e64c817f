// How an input is laid out vertically, and for a code editor everything that
// ties it to a language: the language with its settings and syntax cache, the
// highlighter and the factory that makes it, the diagnostics, the open
// auto-closed pairs, the tab setting and the editor's feature switches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

#include "fendrel/style/highlight.h"
#include "fendrel/util/checked_cell.h"
#include "fendrel_base/input/base/auto_close.h"
#include "fendrel_base/input/base/indent.h"
#include "fendrel_base/input/base/rope.h"
#include "fendrel_base/input/editor/diagnostics.h"
#include "fendrel_base/input/editor/language.h"

namespace fendrel_base::input {

// One visible row or more, as last measured. Every input starts here.
struct PlainLayout {
  std::size_t rows = 1;
  TabSize tab;
};

// A text area that grows with its text between two row counts.
struct AutoGrowLayout {
  std::size_t rows = 1;
  std::size_t min_rows = 1;
  std::size_t max_rows = 1;

  // Bounds given the wrong way round are swapped, so the minimum never
  // exceeds the maximum.
  static AutoGrowLayout make(std::size_t min_rows, std::size_t max_rows);
  std::size_t clamp(std::size_t rows) const;
};

using HighlighterCell = fendrel::CheckedCell<std::unique_ptr<InputHighlighter>>;
using HighlighterFactory = std::function<std::unique_ptr<InputHighlighter>(fendrel::SharedString language)>;

// A code editor's layout. Move-only: it owns its language.
struct CodeEditorLayout {
  DiagnosticSet diagnostics;
  AutoClosedPairs auto_closed_pairs;
  TabSize tab;
  std::unique_ptr<EditorLanguage> language;
  std::shared_ptr<HighlighterCell> highlighter = std::make_shared<HighlighterCell>();
  std::size_t rows = 2;
  std::shared_ptr<const HighlighterFactory> highlighter_factory;
  bool line_numbers = true;
  bool indent_guides = true;
  bool folding = true;
  bool auto_close = true;
  bool auto_indent = true;
};

// What an edit did, for the highlighter's incremental update.
struct HighlighterUpdate {
  fendrel::ByteRange range;
  const Rope& before;
  const Rope& after;
  std::string_view inserted;
  // Update even a highlighter that already exists; without it only a
  // missing highlighter is made and fed the whole text.
  bool force = true;
};

// Main-thread-only. Move-only.
class LayoutMode {
 public:
  using Variant = std::variant<PlainLayout, AutoGrowLayout, CodeEditorLayout>;

  LayoutMode() = default;
  LayoutMode(PlainLayout layout) : m_variant(layout) {}         // NOLINT(google-explicit-constructor)
  LayoutMode(AutoGrowLayout layout) : m_variant(layout) {}      // NOLINT(google-explicit-constructor)
  static LayoutMode code_editor(EditorLanguage language);

  const Variant& variant() const { return m_variant; }
  PlainLayout* plain() { return std::get_if<PlainLayout>(&m_variant); }
  AutoGrowLayout* auto_grow() { return std::get_if<AutoGrowLayout>(&m_variant); }
  CodeEditorLayout* code_editor() { return std::get_if<CodeEditorLayout>(&m_variant); }
  const CodeEditorLayout* code_editor() const { return std::get_if<CodeEditorLayout>(&m_variant); }
  bool is_code_editor() const { return code_editor() != nullptr; }

  // The number of visible rows the input asks for.
  std::size_t rows() const;
  // Takes `rows` display rows: stored as they are, or held between the
  // auto-growing layout's bounds.
  void set_rows(std::size_t rows);

  // The tab setting; none for an auto-growing layout.
  std::optional<TabSize> tab_size() const;
  // The open auto-closed pairs; the shared empty list outside a code editor.
  const AutoClosedPairs& auto_closed_pairs() const;
  AutoClosedPairs* mutable_auto_closed_pairs();
  void track_auto_closed_pair(fendrel::ByteRange open, fendrel::ByteRange close);

  // The code editor's language rules; none in other layouts.
  std::shared_ptr<const LanguageConfig> language_config() const;
  // `Code` outside a code editor or without a syntax source.
  SyntaxContext syntax_context_at(const Rope& text, std::size_t offset) const;

  // The code editor's diagnostics, none elsewhere.
  DiagnosticSet* diagnostics();
  bool folding() const;

 private:
  Variant m_variant;
};

// Makes the highlighter when the cell is empty and a factory is given, and
// answers whether the cell holds one. A factory that gives nothing is asked
// again next time. The cell must not be borrowed already.
bool ensure_highlighter(HighlighterCell& cell, const HighlighterFactory* factory, const fendrel::SharedString& name);

// The edit of an update clamped to both texts, with its points.
InputEdit highlighter_edit(const HighlighterUpdate& update);

}  // namespace fendrel_base::input
