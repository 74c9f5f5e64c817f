// The built-in gallery of background pictures: 20 "ascii" pictures and four
// "painted" ones, each with a 256 × 144 thumbnail, built into the program.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "fendrel/asset_cache/render_image.h"

namespace desktop::shell::background {

// One gallery picture: its name (the file name without ".jpg"), the
// bytes of its JPEG picture and thumbnail, and what it shows in words, the
// name a reader hears for its tile.
struct Picture {
  std::string_view name;
  std::span<const std::uint8_t> full;
  std::span<const std::uint8_t> thumbnail;
  std::string_view title;
};

inline constexpr std::size_t k_gallery_size = 24;

// The gallery in its order: "ascii-01" … "ascii-20", "painted-01" …
// "painted-04".
std::span<const Picture, k_gallery_size> gallery();

// The 24 thumbnails decoded in gallery order, or nothing when one does not
// decode. Blocking.
std::optional<std::vector<std::shared_ptr<const fendrel::RenderImage>>> decode_thumbnails();

// Numbers the temporary files of gallery writes, across every window.
inline std::atomic<std::uint64_t> WRITES{0};

// The prefix of a failed gallery write's message.
inline constexpr std::string_view k_save_failed = "Could not save that picture: ";

// Writes `bytes` to `path` unless a file of that size is there already:
// the folders are made, then a ".{n}.part" file beside it is written and
// renamed over it. The error is the system's text.
base::Result<void> write_gallery_picture(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace desktop::shell::background
