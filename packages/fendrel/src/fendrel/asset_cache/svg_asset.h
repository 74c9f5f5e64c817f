// The bytes of an SVG file, loaded once through the asset cache for every
// SVG element that draws it.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

#include "base/result.h"
#include "fendrel/executor/task.h"
#include "fendrel/shared_string/shared_string.h"

namespace fendrel {

class App;

// Reads the whole file at the path (at most 512 MiB); the output is the
// shared bytes or the read error. Entries are keyed by the path's text.
// Stateless.
struct SvgAsset {
  using Source = SharedString;
  using Output = std::expected<std::shared_ptr<const std::vector<std::uint8_t>>, base::Error>;

  static std::uint64_t source_hash(const SharedString& path);
  static Task<Output> load(const SharedString& path, App& app);
};

}  // namespace fendrel
