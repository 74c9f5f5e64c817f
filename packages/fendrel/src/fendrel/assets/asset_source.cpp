// The empty asset source, and the anchor of the interface's vtable.
#include "fendrel/assets/asset_source.h"

namespace fendrel {

AssetSource::~AssetSource() = default;

base::Result<std::optional<std::vector<std::uint8_t>>> EmptyAssetSource::load(std::string_view /*path*/) const {
  return std::nullopt;
}

base::Result<std::vector<std::string>> EmptyAssetSource::list(std::string_view /*path*/) const {
  return std::vector<std::string>{};
}

}  // namespace fendrel
