// What an inline renderer of a markdown extension gives for one custom node:
// the element the inline flow lays out and draws in a line of text.
#pragma once

#include <optional>

#include "fendrel/element/any_element.h"
#include "fendrel/geometry/pixels.h"

namespace fendrel_base::text {

// Move-only, as its element.
struct InlineElement {
  // From the element's top edge to its text baseline; absent puts the
  // element's bottom on the bottom of the text line.
  std::optional<fendrel::Pixels> baseline;
  fendrel::AnyElement element;
};

}  // namespace fendrel_base::text
