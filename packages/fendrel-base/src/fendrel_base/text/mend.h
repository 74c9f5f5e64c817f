// Mending the unfinished tail of a markdown reply that is still streaming in,
// so that half-written emphasis, code and links read as if they were finished.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fendrel_base::text::mend {

// Closes what `tail` leaves open, as the markdown reader would read it once
// the rest arrived:
// - an open code span or fence gets its backtick run again, right after its
//   last character that is not white space;
// - open emphasis (`*`, `_`) and strikethrough (`~~`) get their delimiters,
//   the innermost first;
// - an open `[` gets "]()", and a link whose destination is still arriving
//   loses that partial destination to "]()";
// - a last line of one or two `-` or `=` under a line of text, which would
//   turn that line into a heading for a moment, is followed by U+200B.
// Closers go before trailing white space so that they touch the text they
// close. An opener with nothing after it is left alone.
//
// Returns nothing when the tail needs no mending. Any bytes are accepted:
// each byte of an invalid UTF-8 sequence counts as one character that is
// neither white space nor alphanumeric, and is copied through unchanged.
// One pass over the tail, plus the closers.
//
// Threading: a pure function; call it from any thread.
[[nodiscard]] std::optional<std::string> close_hanging(std::string_view tail);

}  // namespace fendrel_base::text::mend
