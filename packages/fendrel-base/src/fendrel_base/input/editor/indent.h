// The code editor's indentation and pair rules as pure functions of the
// text, the selections and the layout: what the indent and outdent commands
// change, which indentation a new line gets, whether Enter stands between a
// bracket pair, when a typed closer steps over the one already there, which
// closer a typed opener gets, and which pair one backspace deletes whole.
// Each reads only the few characters or the line around its offset.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fendrel/style/highlight.h"
#include "fendrel_base/input/base/cursor.h"
#include "fendrel_base/input/base/indent.h"
#include "fendrel_base/input/base/rope.h"

namespace fendrel_base::input {

class LanguageConfig;
class LayoutMode;

// Whether `s` stands directly before (after) `offset`: false when `offset`
// or the other end of `s` lies inside a character or past the text. An
// empty `s` matches at every character boundary.
bool text_before_matches(const Rope& text, std::size_t offset, std::string_view s);
bool text_after_matches(const Rope& text, std::size_t offset, std::string_view s);

// Whether an odd number of backslashes stands directly before `offset` (so
// the character there is escaped). An offset past the text or inside a
// character counts from the boundary before it.
bool is_escaped_at(const Rope& text, std::size_t offset);

// Unicode's White_Space property (space, tab, the line breaks and the other
// Unicode spaces).
bool is_white_space(char32_t c);

// One indentation level: a tab with hard tabs, else `tab_size` spaces.
std::string indent_unit(const TabSize& tab);

// The end of the run of white space that begins at `from`; a line feed or
// carriage return ends it too. An offset past the text or inside a
// character counts from the boundary before it.
std::size_t white_run_end(const Rope& text, std::size_t from);

// What an indent or outdent command does: the edits, sorted by start and
// disjoint, each a byte range of the old text and its replacement, and the
// selections after them.
struct IndentPlan {
  std::vector<std::pair<fendrel::ByteRange, std::string>> edits;
  std::vector<CursorSelection> selections;
};

// The indent (`outdent` false) or outdent of `unit` at the selections. The
// block form, taken when `block` is set or any selection is non-empty,
// indents every line a selection touches (one that ends at a line's start
// touches that line) and outdents those of them that begin with a whole
// unit; selections keep their ids and directions and both ends move. The
// inline form inserts the unit at each caret, or removes it once from the
// start of each caret's line, and leaves collapsed carets. With no edits
// (nothing to outdent, an empty unit) the selections are given back as they
// were.
IndentPlan plan_indent(const Rope& text, const Selections& selections, std::string_view unit, bool outdent, bool block);

// The indentation a line break at `offset` gives the new line: the leading
// white space of the line `line_start`..`line_end` around it (the display
// line when soft wrap is on), or the white space after `line_end` when a
// wrap put more of it there. In a code editor with automatic indentation
// and a language, at a place of code, one level is added after an opener
// or removed before what the language's decrease pattern matches.
std::string indent_of_next_line_at(const Rope& text, const LayoutMode& layout, std::size_t offset,
                                   std::size_t line_start, std::size_t line_end);

// Whether `offset` stands directly between the open and close texts of one
// of the config's bracket pairs whose two texts differ (quote-like pairs
// never count).
bool is_between_brackets(const Rope& text, const LanguageConfig& config, std::size_t offset);

// Whose syntax context the pair rules consult: the code editor asks its
// layout; a text area counts every place as code.
enum class PairContext { Layout, AlwaysCode };

// Where the caret goes when the one character `typed` at `caret` only steps
// over a closer that already surrounds it (caret + the length of `typed`);
// none when it must be inserted, and always none unless the layout is a
// code editor with auto-closing on and a language.
std::optional<std::size_t> skip_over_target(const Rope& text, const LayoutMode& layout, std::size_t caret,
                                            std::string_view typed);

// The pair a typed character opens: where its opener starts (the opener may
// be longer than the typed character and partly stand before the caret)
// and the closer to insert after the typed character.
struct AutoCloseTarget {
  std::size_t open_start = 0;
  std::string close;

  friend bool operator==(const AutoCloseTarget&, const AutoCloseTarget&) = default;
};

// The pair that typing the one character `typed` at `caret` closes; none
// unless the layout is a code editor with auto-closing on and a language,
// the caret stands at the end, before white space or before one of the
// language's next characters, and the pair is allowed there.
std::optional<AutoCloseTarget> auto_close_target(const Rope& text, const LayoutMode& layout, std::size_t caret,
                                                 std::string_view typed,
                                                 PairContext context = PairContext::Layout);

// The whole pair a backspace at `caret` deletes, from the opener's start to
// the closer's end; none without a language or when no pair surrounds the
// caret. A pair the editor closed itself goes unless its opener is escaped;
// another only when its opener is not escaped and not in an excluded place.
std::optional<fendrel::ByteRange> pair_deletion_range(const Rope& text, const LayoutMode& layout, std::size_t caret,
                                                      PairContext context = PairContext::Layout);

}  // namespace fendrel_base::input
