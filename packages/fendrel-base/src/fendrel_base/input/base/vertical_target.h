// The horizontal place of an offset on the last painted frame, for the
// moves, the selection actions and the added cursors of the input state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "fendrel_base/input/base/cursor.h"
#include "fendrel_base/input/base/last_layout.h"
#include "fendrel_base/input/base/rope.h"
#include "fendrel_base/input/editor/display_map/display_map.h"

namespace fendrel_base::input::state_detail {

// The index of buffer row `row` among the laid-out lines of `last`; none
// when that frame did not lay it out.
std::optional<std::size_t> laid_out_row_index(const LastLayout& last, std::size_t row);

// Where `offset` was drawn with `affinity` (x and its byte column in the
// text); none before the first paint or when its line was not laid out. A
// `masked` text was drawn as bullets.
std::optional<PreferredColumn> laid_out_column(const Rope& text, bool masked, const std::optional<LastLayout>& last,
                                               std::size_t offset, bool affinity);

}  // namespace fendrel_base::input::state_detail
