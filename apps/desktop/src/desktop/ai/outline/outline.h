// The outline of a thread's prompts: the rail of marks beside the
// transcript and the one-line title of each prompt its panel lists.
//
// Threading: main-thread-only.
#pragma once

#include <cstddef>
#include <optional>

#include "desktop/ai/message.h"
#include "fendrel/app/context.h"
#include "fendrel/element/any_element.h"
#include "fendrel/shared_string/shared_string.h"

namespace desktop::ai {
class Ai;
}

namespace desktop::ai::outline {

// The rail shows at most this many marks; more prompts share them.
inline constexpr std::size_t k_rail_marks = 24;
// A thread shows its outline from this many prompts on.
inline constexpr std::size_t k_least_prompts = 3;
// The panel's rows, and the most it shows before it scrolls.
inline constexpr float k_row_height = 30.0f;
inline constexpr std::size_t k_panel_rows = 12;
inline constexpr float k_panel_width = 280.0f;
// A prompt's detail holds its whole text up to this many characters.
inline constexpr std::size_t k_detail_chars = 280;
// A text of up to this many characters needs no detail.
inline constexpr std::size_t k_plain_chars = 32;

// A prompt's title (its first non-blank line, trimmed) and, for a longer
// prompt, its whole text on one line as the detail. Plain value.
struct PromptTitle {
  fendrel::SharedString title;
  std::optional<fendrel::SharedString> detail;
};
PromptTitle prompt_title(const Message& message);

// Which of the `marks` marks is highlighted for prompt `active` of `count`.
std::size_t highlighted_mark(std::size_t count, std::size_t active);

// The rail button "ai-outline-toggle" of `count` prompts (at least 1) with
// prompt `active` marked; a click opens the outline.
fendrel::AnyElement outline_rail(std::size_t count, std::size_t active, fendrel::Context<Ai>& cx);

}  // namespace desktop::ai::outline
