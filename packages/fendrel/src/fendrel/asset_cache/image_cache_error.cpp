// Image loading errors and their debugging texts.
#include "fendrel/asset_cache/image_cache_error.h"

#include "fendrel/asset_cache/resource.h"

#include <fmt/format.h>

#include <string_view>
#include <utility>

namespace fendrel {

// Builds the one error that carries more than a kind and a message, and turns errors into text for
// logs. `debug_text` takes the leading name from `kind_name` and then picks the shape of the
// payload by kind, so a new kind needs a case in both switches. The private constructor leaves the
// URI empty and the status 0; `bad_status` fills them in afterwards.
ImageCacheError ImageCacheError::bad_status(SharedString uri, std::uint16_t status, std::string body) {
  ImageCacheError error(Kind::BadStatus, SharedString(body));
  error.m_uri = std::move(uri);
  error.m_status = status;
  return error;
}

static std::string_view kind_name(ImageCacheError::Kind kind) {
  switch (kind) {
    case ImageCacheError::Kind::Other:
      return "Other";
    case ImageCacheError::Kind::Io:
      return "Io";
    case ImageCacheError::Kind::BadStatus:
      return "BadStatus";
    case ImageCacheError::Kind::Asset:
      return "Asset";
    case ImageCacheError::Kind::Image:
      return "Image";
    case ImageCacheError::Kind::SvgParse:
      return "SvgParse";
  }
  // The switch has no default and names every enumerator; a value outside them would make reaching
  // this line undefined behaviour.
  std::unreachable();
}

std::string ImageCacheError::debug_text() const {
  const std::string_view name = kind_name(m_kind);
  switch (m_kind) {
    case Kind::BadStatus:
      return fmt::format("{} {{ uri: {}, status: {}, body: {} }}", name, debug_quoted(m_uri), m_status,
                         debug_quoted(m_message));
    case Kind::Asset:
      // The payload is a plain string, shown as strings are.
      return fmt::format("{}({})", name, debug_quoted(m_message));
    case Kind::Other:
    case Kind::Io:
    case Kind::Image:
    case Kind::SvgParse:
      // Error values show their own text.
      return fmt::format("{}({})", name, m_message.view());
  }
  std::unreachable();
}

}  // namespace fendrel
