// The cursors of an input: `CursorSelection`, a byte range with a direction
// (an empty one is a caret), and `Selections`, their never-empty list whose
// first element is the primary selection. Overlapping and touching
// selections merge; the texts of the selections are gathered for copying;
// selections follow a block indent or outdent.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fendrel_base/input/base/rope.h"

namespace fendrel_base::input {

// The horizontal place that vertical moves keep: x in pixels and the head's
// column in bytes. Plain value.
struct PreferredColumn {
  float x = 0;
  std::size_t column = 0;

  friend constexpr bool operator==(const PreferredColumn&, const PreferredColumn&) = default;
};

// One cursor: `start` ≤ `end`, both on character boundaries. Not reversed,
// the head (where the caret is drawn) is `end` and the anchor `start`;
// reversed, the other way round. `id` is unique within the input and
// follows the selection through sorting and merging. Plain value.
struct CursorSelection {
  std::size_t start = 0;
  std::size_t end = 0;
  bool reversed = false;
  std::size_t id = 0;
  std::optional<PreferredColumn> preferred_column;

  std::size_t head() const { return reversed ? start : end; }
  std::size_t anchor() const { return reversed ? end : start; }
  bool is_empty() const { return start == end; }

  friend bool operator==(const CursorSelection&, const CursorSelection&) = default;
};

// The selections of one input, the primary first. Not kept in document
// order: after `merge_overlapping` it is sorted by start except that the
// primary was exchanged with the first element.
//
// Threading: plain value.
class Selections {
 public:
  // One caret at 0 with id 0, as an input starts.
  Selections() : m_list{CursorSelection{}} {}
  explicit Selections(std::vector<CursorSelection> list) : m_list(std::move(list)) {}

  // The first selection; an empty list is a broken invariant.
  const CursorSelection& primary() const;
  CursorSelection& primary();

  const std::vector<CursorSelection>& list() const { return m_list; }
  std::vector<CursorSelection>& list() { return m_list; }
  std::size_t size() const { return m_list.size(); }
  auto begin() const { return m_list.begin(); }
  auto end() const { return m_list.end(); }

  // Sorts by start (stable) and merges each selection that starts inside
  // the one before or at its end into it (so touching selections and a
  // caret at either edge merge). The primary's id and direction survive in
  // the selection it merged into, which is then exchanged with the first.
  // A merge that changes a selection's extent drops its preferred column.
  void merge_overlapping();

  friend bool operator==(const Selections&, const Selections&) = default;

 private:
  std::vector<CursorSelection> m_list;
};

// The text of every selection, in document order; a caret gives an empty
// string (copying leaves those out before it joins the rest with line
// feeds). Every selection must lie on boundaries within `text`.
std::vector<std::string> selected_texts(const Selections& selections, const Rope& text);

// One line's edit of a block indent or outdent: a byte range of the old text
// and what replaces it.
struct BlockIndentEdit {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string text;
};

// The selections after the block indent (`outdent` false) or outdent given
// by `edits` (ascending), each end mapped alone: an indent moves an end by
// one `unit` for each edit that starts at or before it; an outdent moves it
// back one unit for each edit that ends at or before it, and an end inside
// removed indentation to where that indentation began. Ids and directions
// stay; preferred columns go.
Selections compute_block_indent(const Selections& selections, bool outdent, const std::vector<BlockIndentEdit>& edits,
                                std::size_t unit);

}  // namespace fendrel_base::input
