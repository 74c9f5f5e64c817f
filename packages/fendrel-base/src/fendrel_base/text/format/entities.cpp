// TEMPORARY: the few common names, until the generated table replaces this
// file.
#include "fendrel_base/text/format/entities.h"

namespace fendrel_base::text::format::entities {

std::optional<std::string_view> lookup(std::string_view name) {
  if (name == "amp;")
    return "&";
  if (name == "lt;")
    return "<";
  if (name == "gt;")
    return ">";
  if (name == "quot;")
    return "\"";
  if (name == "nbsp;")
    return "\xC2\xA0";
  return std::nullopt;
}

}  // namespace fendrel_base::text::format::entities
