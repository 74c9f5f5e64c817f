// The desktop program's asset source: every icon, agent mark, mascot and
// brand image that an element asks for by path, and the SVG renderer's two
// fonts, served from data built into the program. Paths match exactly, byte
// for byte.
//
// Threading: thread-safe (stateless over constant data).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fendrel/app/asset_source.h"

namespace tavrolith_ui::assets {

// One entry of the table: its path and its bytes (static data). Plain value.
struct AssetEntry {
  std::string_view path;
  std::span<const std::uint8_t> bytes;
};

// The 172 entries in table order: 162 icons, 8 mascots, 2 brand images.
// Names that serve one picture share its bytes.
std::span<const AssetEntry> asset_table();

// The bytes of the entry at exactly `path`, or nothing.
std::optional<std::span<const std::uint8_t>> asset_bytes(std::string_view path);

// The bytes of one of the two fonts the SVG renderer draws text with
// ("fonts/ibm-plex-sans/IBMPlexSans-Regular.ttf", "fonts/lilex/Lilex-Regular.ttf"),
// which are served beside the table; nothing for any other path.
std::optional<std::span<const std::uint8_t>> renderer_font_bytes(std::string_view path);

class Assets final : public fendrel::AssetSource {
 public:
  // A copy of the entry's bytes, else of the renderer's font at exactly
  // `path`, or nothing; never an error. Listing shows the table alone.
  base::Result<std::optional<std::vector<std::uint8_t>>> load(std::string_view path) const override;
  // The paths that begin with `prefix`, in table order ("" lists all).
  base::Result<std::vector<std::string>> list(std::string_view prefix) const override;
};

}  // namespace tavrolith_ui::assets
