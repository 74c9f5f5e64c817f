// The checks on an image that a user attached to a message: a file read with a
// hard size bound, and a proof that its bytes are one complete, decodable PNG,
// JPEG, GIF or WebP picture of a size an agent can take.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "engine/base_names.h"

namespace engine::attachments {

// The largest image, in bytes, that an agent is sent (5 MiB).
inline constexpr std::uint64_t k_max_image_bytes = 5242880;

// Bounds of decoding: pixels per side, and bytes of memory that the decoder
// and the decoded picture may take together (128 MiB).
inline constexpr std::uint32_t k_max_image_side = 8000;
inline constexpr std::uint64_t k_max_decode_bytes = 134217728;

// What the user is told of a picture that breaks those bounds or its format.
inline constexpr std::string_view k_invalid_image =
    "This image is invalid or exceeds 8000 pixels per side / 128 MiB decoded memory.";

// The whole content of the file at `path` (symbolic links are followed), or a
// text for the user: "Could not read <path>: <reason>" when it cannot be
// opened, "Only regular files can be attached." for a folder, device or pipe,
// "<path> exceeds the <limit in whole MiB> MiB attachment limit." when it holds
// more than `limit` bytes. Never reads more than `limit` + 1 bytes, and never
// waits on a pipe or device. Blocking; keeps no state; any thread.
Result<std::string> read_bounded(const std::filesystem::path& path, std::uint64_t limit);

// The media type of `bytes` ("image/png", "image/jpeg", "image/gif" or
// "image/webp") once the whole picture has decoded within the bounds above,
// or a text for the user. Refuses a picture whose header claims too many
// pixels before it allocates memory for them. The decoded pixels are thrown
// away. Never prints, never throws; keeps no state; any thread.
Result<std::string> image_type(std::string_view bytes);

}  // namespace engine::attachments
