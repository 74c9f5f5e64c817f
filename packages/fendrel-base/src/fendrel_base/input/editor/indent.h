// Placeholder until the indentation rules land.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fendrel_base/input/base/cursor.h"
#include "fendrel_base/input/base/indent.h"
#include "fendrel_base/input/base/layout_mode.h"
#include "fendrel_base/input/base/rope.h"

namespace fendrel_base::input {

bool text_before_matches(const Rope& text, std::size_t offset, std::string_view s);
bool text_after_matches(const Rope& text, std::size_t offset, std::string_view s);
bool is_escaped_at(const Rope& text, std::size_t offset);
std::optional<std::size_t> skip_over_target(const Rope& text, const LayoutMode& layout, std::size_t caret,
                                            std::string_view typed);
struct AutoCloseTarget {
  std::size_t open_start;
  std::string close;
};
std::optional<AutoCloseTarget> auto_close_target(const Rope& text, const LayoutMode& layout, std::size_t caret,
                                                 std::string_view typed);

}  // namespace fendrel_base::input
