// The horizontal place of an offset on the last painted frame, and the
// offset one display row above or below at a horizontal place, for the
// selection actions and the added cursors of the input state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "fendrel_base/input/base/cursor.h"
#include "fendrel_base/input/base/last_layout.h"
#include "fendrel_base/input/base/rope.h"
#include "fendrel_base/input/editor/display_map/display_map.h"

namespace fendrel_base::input::state_detail {

// Where `offset` was drawn with `affinity` (x and its byte column); none
// before the first paint or when its line was not laid out.
std::optional<PreferredColumn> laid_out_column(const Rope& text, const std::optional<LastLayout>& last,
                                               std::size_t offset, bool affinity);

// An offset and its affinity; no affinity when the row gave no place.
struct RowTarget {
  std::size_t offset = 0;
  std::optional<bool> affinity;
};

// The offset `rows` visible display rows away from `offset` (held at the
// first and last visible rows; folded rows are skipped) at the horizontal
// place `preferred`, or at `offset`'s own place when absent. Before the
// first paint `offset` itself.
RowTarget row_target(const Rope& text, const DisplayMap& display_map, const std::optional<LastLayout>& last,
                     std::size_t offset, std::optional<PreferredColumn> preferred, bool affinity,
                     std::int64_t rows);

}  // namespace fendrel_base::input::state_detail
