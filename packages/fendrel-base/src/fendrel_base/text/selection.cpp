#include "fendrel_base/text/selection.h"

#include "fendrel_base/text_boundary.h"

namespace fendrel_base::text {

std::optional<fendrel::ByteRange> word_range_at(std::string_view text, std::size_t index) {
  if (text.empty())
    return std::nullopt;
  // The plain string's rule moves an index inside a character back to its
  // start, so the last byte stands for the last character.
  return text_boundary::word_range_at(text, index < text.size() ? index : text.size() - 1);
}

}  // namespace fendrel_base::text
