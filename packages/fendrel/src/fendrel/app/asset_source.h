// Where the application's embedded assets (icons, images) come from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace fendrel {

// Threading: thread-safe (assets load on worker threads).
class AssetSource {
 public:
  virtual ~AssetSource();
  // The bytes of the asset at `path`; none when there is no such asset.
  virtual base::Result<std::optional<std::vector<std::uint8_t>>> load(std::string_view path) const = 0;
  // The asset paths under `path`.
  virtual base::Result<std::vector<std::string>> list(std::string_view path) const = 0;
};

// The source the application starts with: no asset, no error.
// Threading: thread-safe (stateless).
class EmptyAssetSource final : public AssetSource {
 public:
  base::Result<std::optional<std::vector<std::uint8_t>>> load(std::string_view) const override {
    return std::nullopt;
  }
  base::Result<std::vector<std::string>> list(std::string_view) const override {
    return std::vector<std::string>{};
  }
};

}  // namespace fendrel
