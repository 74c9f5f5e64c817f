// The indentation and pair rules (indent.h). Every query walks the rope's
// chunks or characters from its offset and stops as soon as it knows; only
// the new-line indentation copies text, and only the line around the caret.
#include "fendrel_base/input/editor/indent.h"

#include <algorithm>

#include "base/text.h"
#include "fendrel_base/input/base/auto_close.h"
#include "fendrel_base/input/base/layout_mode.h"
#include "fendrel_base/input/base/rope_ext.h"
#include "fendrel_base/input/editor/language.h"

namespace fendrel_base::input {

using fendrel::ByteRange;

// Offsets from callers are clamped onto the text: the rope aborts on an
// offset past its end or inside a character.
static std::size_t clamp_to_text(const Rope& text, std::size_t offset) {
  return clip_offset(text, offset, Bias::Left);
}

// Whether the bytes of `text` from `from` begin with `s`, compared chunk by
// chunk without copying.
static bool bytes_match_at(const Rope& text, std::size_t from, std::string_view s) {
  Rope::Chunks chunks = text.chunks_from(from);
  while (!s.empty()) {
    const std::optional<std::string_view> chunk = chunks.next();
    if (!chunk)
      return false;
    const std::size_t n = std::min(chunk->size(), s.size());
    if (chunk->substr(0, n) != s.substr(0, n))
      return false;
    s.remove_prefix(n);
  }
  return true;
}

bool text_before_matches(const Rope& text, std::size_t offset, std::string_view s) {
  if (offset < s.size() || !text.is_char_boundary(offset))
    return false;
  const std::size_t from = offset - s.size();
  return text.is_char_boundary(from) && bytes_match_at(text, from, s);
}

bool text_after_matches(const Rope& text, std::size_t offset, std::string_view s) {
  if (offset > text.len() || s.size() > text.len() - offset)
    return false;
  if (!text.is_char_boundary(offset) || !text.is_char_boundary(offset + s.size()))
    return false;
  return bytes_match_at(text, offset, s);
}

bool is_escaped_at(const Rope& text, std::size_t offset) {
  Rope::Chars before = text.reversed_chars_to(clamp_to_text(text, offset));
  std::size_t backslashes = 0;
  while (before.next() == U'\\')
    ++backslashes;
  return backslashes % 2 == 1;
}

bool is_white_space(char32_t c) { return base::unicode::is_white_space(static_cast<std::uint32_t>(c)); }

std::string indent_unit(const TabSize& tab) {
  return tab.hard_tabs ? std::string("\t") : std::string(tab.tab_size, ' ');
}

// ---------------------------------------------------------------------------
// Indent and outdent

// The edits (ascending, as the selection mapping wants them) in the plan's
// form.
static IndentPlan make_plan(const std::vector<BlockIndentEdit>& edits, const Selections& after) {
  IndentPlan plan;
  plan.edits.reserve(edits.size());
  for (const BlockIndentEdit& edit : edits)
    plan.edits.emplace_back(ByteRange{edit.start, edit.end}, edit.text);
  plan.selections = after.list();
  return plan;
}

// The edit that indents or outdents by `unit` at `at`; none for an outdent
// where no whole unit begins (the comparison reads on past the line's end,
// so a shorter line never matches).
static std::optional<BlockIndentEdit> unit_edit(const Rope& text, std::size_t at, std::string_view unit,
                                                bool outdent) {
  if (!outdent)
    return BlockIndentEdit{at, at, std::string(unit)};
  if (!text_after_matches(text, at, unit))
    return std::nullopt;
  return BlockIndentEdit{at, at + unit.size(), {}};
}

static IndentPlan plan_inline(const Rope& text, const Selections& selections, std::string_view unit, bool outdent) {
  std::vector<BlockIndentEdit> edits;
  std::vector<CursorSelection> carets;
  carets.reserve(selections.size());
  for (const CursorSelection& selection : selections) {
    const std::size_t head = clamp_to_text(text, selection.head());
    const std::size_t at = outdent ? text.line_start(text.line_of_offset(head)) : head;
    if (std::optional<BlockIndentEdit> edit = unit_edit(text, at, unit, outdent))
      edits.push_back(std::move(*edit));
    carets.push_back(CursorSelection{head, head, false, selection.id, std::nullopt});
  }
  std::ranges::stable_sort(edits, {}, &BlockIndentEdit::start);
  // Two carets on one line outdent it once.
  std::vector<BlockIndentEdit> kept;
  kept.reserve(edits.size());
  for (BlockIndentEdit& edit : edits) {
    if (!kept.empty() && edit.start < kept.back().end)
      continue;
    kept.push_back(std::move(edit));
  }
  // Carets move as block ends do: by one unit per edit at or before them,
  // and from inside a removed unit to its start.
  return make_plan(kept, compute_block_indent(Selections(std::move(carets)), outdent, kept, unit.size()));
}

static IndentPlan plan_block(const Rope& text, const Selections& selections, std::string_view unit, bool outdent) {
  struct Rows {
    std::size_t first;
    std::size_t last;
  };
  std::vector<Rows> spans;
  std::vector<CursorSelection> clamped;
  spans.reserve(selections.size());
  clamped.reserve(selections.size());
  for (CursorSelection selection : selections) {
    selection.start = clamp_to_text(text, selection.start);
    selection.end = std::max(clamp_to_text(text, selection.end), selection.start);
    spans.push_back({text.line_of_offset(selection.start), text.line_of_offset(selection.end)});
    clamped.push_back(std::move(selection));
  }
  std::ranges::sort(spans, {}, &Rows::first);

  std::vector<BlockIndentEdit> edits;
  std::size_t next_row = 0;  // rows below it are done
  for (const Rows& span : spans) {
    for (std::size_t row = std::max(span.first, next_row); row <= span.last; ++row) {
      if (std::optional<BlockIndentEdit> edit = unit_edit(text, text.line_start(row), unit, outdent))
        edits.push_back(std::move(*edit));
    }
    next_row = std::max(next_row, span.last + 1);
  }
  return make_plan(edits, compute_block_indent(Selections(std::move(clamped)), outdent, edits, unit.size()));
}

IndentPlan plan_indent(const Rope& text, const Selections& selections, std::string_view unit, bool outdent,
                       bool block) {
  if (unit.empty())
    return IndentPlan{{}, selections.list()};
  const bool any_selected = std::ranges::any_of(selections, [](const CursorSelection& s) { return !s.is_empty(); });
  IndentPlan plan = block || any_selected ? plan_block(text, selections, unit, outdent)
                                          : plan_inline(text, selections, unit, outdent);
  if (plan.edits.empty())
    plan.selections = selections.list();
  return plan;
}

// ---------------------------------------------------------------------------
// New lines

std::size_t white_run_end(const Rope& text, std::size_t from) {
  from = clamp_to_text(text, from);
  Rope::Chars chars = text.chars_from(from);
  std::size_t end = from;
  while (const std::optional<char32_t> c = chars.next()) {
    if (*c == U'\n' || *c == U'\r' || !is_white_space(*c))
      break;
    end = chars.offset();
  }
  return end;
}

// Where `start..end` ends once its trailing white space is left out.
static std::size_t trimmed_end(const Rope& text, std::size_t start, std::size_t end) {
  Rope::Chars chars = text.reversed_chars_to(end);
  while (end > start) {
    const std::optional<char32_t> c = chars.next();
    if (!c || !is_white_space(*c))
      break;
    end = chars.offset();
  }
  return end;
}

// One level off the end of `indent`: a tab, else up to `width` spaces.
static void remove_level(std::string& indent, std::size_t width) {
  if (!indent.empty() && indent.back() == '\t') {
    indent.pop_back();
    return;
  }
  for (std::size_t i = 0; i < width && !indent.empty() && indent.back() == ' '; ++i)
    indent.pop_back();
}

std::string indent_of_next_line_at(const Rope& text, const LayoutMode& layout, std::size_t offset,
                                   std::size_t line_start, std::size_t line_end) {
  offset = clamp_to_text(text, offset);
  line_start = std::min(clamp_to_text(text, line_start), offset);
  line_end = std::max(clamp_to_text(text, line_end), offset);

  std::string indent = text.text_in(line_start, white_run_end(text, line_start));
  // Only where a wrap ends a display line in front of white space is there
  // any after the line's end.
  std::string trailing = text.text_in(line_end, white_run_end(text, line_end));
  if (trailing.size() > indent.size())
    return trailing;

  const CodeEditorLayout* editor = layout.code_editor();
  if (!editor || !editor->auto_indent)
    return indent;
  const std::shared_ptr<const LanguageConfig> config = layout.language_config();
  if (!config || layout.syntax_context_at(text, offset) != SyntaxContext::Code)
    return indent;

  if (config->opens_indent(text.text_in(line_start, trimmed_end(text, line_start, offset)))) {
    indent += indent_unit(editor->tab);
    return indent;
  }
  if (config->closes_indent(text.text_in(offset, line_end)))
    remove_level(indent, editor->tab.tab_size);
  return indent;
}

bool is_between_brackets(const Rope& text, const LanguageConfig& config, std::size_t offset) {
  return std::ranges::any_of(config.brackets(), [&](const BracketPair& pair) {
    const std::string_view open = pair.open;
    const std::string_view close = pair.close;
    return !open.empty() && !close.empty() && open != close && text_before_matches(text, offset, open) &&
           text_after_matches(text, offset, close);
  });
}

// ---------------------------------------------------------------------------
// Pairs

static bool is_excluded(const ClosingPair& pair, SyntaxContext context) {
  return std::ranges::find(pair.excluded_contexts, context) != pair.excluded_contexts.end();
}

// The language a typed text is checked against for pairs: only one
// character typed into a code editor with auto-closing on and a language.
static std::shared_ptr<const LanguageConfig> typing_config(const LayoutMode& layout, std::string_view typed) {
  const std::optional<base::unicode::CodePoint> first = base::unicode::decode(typed, 0);
  if (!first || first->length != typed.size())
    return nullptr;
  const CodeEditorLayout* editor = layout.code_editor();
  if (!editor || !editor->auto_close)
    return nullptr;
  return layout.language_config();
}

static bool has_record(const AutoClosedPairs& records, std::optional<ByteRange> open, ByteRange close) {
  return std::ranges::any_of(records.pairs(), [&](const AutoClosedPair& pair) {
    return pair.close == close && (!open || pair.open == *open);
  });
}

std::optional<std::size_t> skip_over_target(const Rope& text, const LayoutMode& layout, std::size_t caret,
                                            std::string_view typed) {
  const std::shared_ptr<const LanguageConfig> config = typing_config(layout, typed);
  if (!config)
    return std::nullopt;
  const std::size_t c = clamp_to_text(text, caret);
  std::optional<SyntaxContext> context;
  for (const ClosingPair& pair : config->closing_pairs()) {
    const std::string_view close = pair.close;
    // Every place inside the closer where the typed character comes next.
    for (std::size_t k = 0; k < close.size(); k += utf8::sequence_length(static_cast<unsigned char>(close[k]))) {
      if (close.substr(k, typed.size()) != typed)
        continue;
      if (!text_before_matches(text, c, close.substr(0, k)) || !text_after_matches(text, c, close.substr(k)))
        continue;
      if (!context)
        context = layout.syntax_context_at(text, c);
      const ByteRange closer{c - k, c - k + close.size()};
      const bool recorded = has_record(layout.auto_closed_pairs(), std::nullopt, closer);
      // A quote typed inside the string it ends steps over its closer even
      // though strings are excluded.
      const bool allowed = recorded || !is_excluded(pair, *context) ||
                           (pair.open == pair.close && *context == SyntaxContext::String);
      if (allowed && !is_escaped_at(text, c - k))
        return c + typed.size();
    }
  }
  return std::nullopt;
}

std::optional<AutoCloseTarget> auto_close_target(const Rope& text, const LayoutMode& layout, std::size_t caret,
                                                 std::string_view typed, PairContext context) {
  const std::shared_ptr<const LanguageConfig> config = typing_config(layout, typed);
  if (!config)
    return std::nullopt;
  const std::size_t c = clamp_to_text(text, caret);
  if (const std::optional<char32_t> next = text.char_at(c); next && !is_white_space(*next)) {
    const std::string_view next_chars = config->auto_close_next_chars();
    // A whole character found in valid UTF-8 always starts on a boundary.
    if (next_chars.find(text.text_in(c, text.ceil_boundary(c + 1))) == std::string_view::npos)
      return std::nullopt;
  }
  for (const ClosingPair& pair : config->closing_pairs()) {
    if (!pair.open.ends_with(typed))
      continue;
    const std::string_view rest = pair.open.substr(0, pair.open.size() - typed.size());
    if (!text_before_matches(text, c, rest))
      continue;
    const std::size_t s = c - rest.size();
    if (pair.open == pair.close) {
      // A quote after a word character ends or abbreviates it ("don't").
      const std::optional<char32_t> before = text.reversed_chars_to(s).next();
      if (is_escaped_at(text, s) || (before && is_word_char(*before)))
        continue;
    }
    const SyntaxContext at = context == PairContext::Layout ? layout.syntax_context_at(text, s) : SyntaxContext::Code;
    if (is_excluded(pair, at))
      continue;
    return AutoCloseTarget{s, std::string(pair.close)};
  }
  return std::nullopt;
}

std::optional<ByteRange> pair_deletion_range(const Rope& text, const LayoutMode& layout, std::size_t caret,
                                             PairContext context) {
  const std::shared_ptr<const LanguageConfig> config = layout.language_config();
  if (!config)
    return std::nullopt;
  const AutoClosedPairs& records =
      context == PairContext::Layout ? layout.auto_closed_pairs() : AutoClosedPairs::empty();
  const std::size_t c = clamp_to_text(text, caret);
  for (const ClosingPair& pair : config->closing_pairs()) {
    if (!text_before_matches(text, c, pair.open) || !text_after_matches(text, c, pair.close))
      continue;
    const std::size_t s = c - pair.open.size();
    const ByteRange whole{s, c + pair.close.size()};
    if (is_escaped_at(text, s))
      continue;
    // A pair the editor closed itself goes whatever the place's context.
    if (has_record(records, ByteRange{s, c}, ByteRange{c, whole.end}))
      return whole;
    const SyntaxContext at = context == PairContext::Layout ? layout.syntax_context_at(text, s) : SyntaxContext::Code;
    if (!is_excluded(pair, at))
      return whole;
  }
  return std::nullopt;
}

}  // namespace fendrel_base::input
