// Loading SVG files for the asset cache.
#include "fendrel/asset_cache/svg_asset.h"

#include "fendrel/asset_cache/resource.h"
#include "base/siphash.h"

#include <filesystem>
#include <utility>

namespace fendrel {

// Nothing normalizes the path, so "a.svg" and "./a.svg" are hashed as different texts.
std::uint64_t SvgAsset::source_hash(const SharedString& path) {
  base::SipHasher13 hasher;
  hasher.write_text(path);
  return hasher.finish();
}

// Takes the path by value so the coroutine frame owns it; a reference could dangle once `load`
// returns. With no co_await, the read blocks whichever thread runs the body.
static Task<SvgAsset::Output> read_svg(SharedString path) {
  base::Result<std::vector<std::uint8_t>> bytes = read_file_bytes(std::filesystem::path(path.str()));
  if (!bytes)
    co_return std::unexpected(std::move(bytes).error());
  co_return std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
}

Task<SvgAsset::Output> SvgAsset::load(const SharedString& path, App&) { return read_svg(path); }

}  // namespace fendrel
