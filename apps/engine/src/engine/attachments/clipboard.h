// Images pasted from the clipboard: accepted as they are when they are an
// image an agent takes, and a Windows bitmap converted to PNG first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "engine/base_names.h"

namespace engine::attachments {

// The most clipboard bytes looked at, before any conversion (20 MiB).
inline constexpr std::uint64_t k_max_clipboard_bytes = 20971520;

// The file extension of an accepted media type: "png", "jpg", "gif" or
// "webp"; empty for any other.
std::string_view image_extension(std::string_view media_type);

struct ClipboardImage {
  std::string bytes;
  std::string extension;
};

// The bytes to attach (named "Screenshot." and the extension) for pasted
// `bytes`: a PNG, JPEG, GIF or WebP unchanged, a bitmap as PNG, each checked
// by image_type (so a converted bitmap must fit 5 MiB as well). Messages:
// "Clipboard images must be 20 MiB or smaller before conversion.", the
// decoding message for a bitmap that does not decode within the bounds, the
// PNG encoder's text, or image_type's. Blocking; keeps no state; any thread.
Result<ClipboardImage> clipboard_image(std::string bytes);

}  // namespace engine::attachments
