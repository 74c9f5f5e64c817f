#include "fendrel_base/input/editor/indent.h"
namespace fendrel_base::input {
bool text_before_matches(const Rope&, std::size_t, std::string_view) { return false; }
bool text_after_matches(const Rope&, std::size_t, std::string_view) { return false; }
bool is_escaped_at(const Rope&, std::size_t) { return false; }
std::optional<std::size_t> skip_over_target(const Rope&, const LayoutMode&, std::size_t, std::string_view) { return std::nullopt; }
std::optional<AutoCloseTarget> auto_close_target(const Rope&, const LayoutMode&, std::size_t, std::string_view) { return std::nullopt; }
}
