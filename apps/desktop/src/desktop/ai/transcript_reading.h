// The transcript read without a pointer: the text of a reply as it is
// drawn, for what a screen reader says of it.
#pragma once

#include <string>

namespace fendrel_base::text::state {
struct ParsedContent;
}

namespace desktop::ai {

// The reply's text as drawn from its markdown, a line feed between blocks.
std::string drawn_text(const fendrel_base::text::state::ParsedContent& content);

}  // namespace desktop::ai
