#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "fendrel/style/highlight.h"

namespace fendrel_base::text {

// The word that a double click selects in rich text: the run of characters
// of one class around the index, as a plain string's word
// (text_boundary::word_range_at), except that an index at or past the end
// takes the last character, so that a press just past the last word of a
// paragraph still selects that word. None only for an empty text.
std::optional<fendrel::ByteRange> word_range_at(std::string_view text, std::size_t index);

}  // namespace fendrel_base::text
