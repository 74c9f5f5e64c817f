// The application's source of embedded assets (icons, pictures, fonts),
// addressed by path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace fendrel {

// Thread-safe: loads come from the main thread and from background tasks.
class AssetSource {
 public:
  virtual ~AssetSource();
  // The bytes of the asset at `path`; none when there is no such asset.
  virtual base::Result<std::optional<std::vector<std::uint8_t>>> load(std::string_view path) const = 0;
  // The asset paths under `path`.
  virtual base::Result<std::vector<std::string>> list(std::string_view path) const = 0;
};

// The source of an application that was given none: no asset anywhere.
// Thread-safe (stateless).
class EmptyAssetSource final : public AssetSource {
 public:
  base::Result<std::optional<std::vector<std::uint8_t>>> load(std::string_view path) const override;
  base::Result<std::vector<std::string>> list(std::string_view path) const override;
};

}  // namespace fendrel
