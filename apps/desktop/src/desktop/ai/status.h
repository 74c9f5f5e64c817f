// The short texts of thread rows: a time span ("5m", "3h", "2mo") and a
// one-line excerpt of a longer text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace desktop::ai::status {

// A span of `seconds` in its largest whole unit: m, h, d, w, mo, y. Spans
// under an hour, negative ones too, count minutes truncated toward zero.
std::string span(std::int64_t seconds);

// `text` on one line: white-space runs become single blanks, the ends are
// trimmed, and more than 80 characters are cut to 80 followed by "…".
// Ill-formed UTF-8 counts one character a byte and is kept as it is.
std::string excerpt(std::string_view text);

}  // namespace desktop::ai::status
