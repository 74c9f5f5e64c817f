// The built-in icons as an asset source: the SVG file of every icon name
// under "icons/<stem>.svg", built into the program. The application hands it
// to `App::set_asset_source`, or chains it behind a source of its own.
#pragma once

#include <memory>

#include "fendrel/app/asset_source.h"

namespace fendrel_component::icon {

// Serves "icons/<stem>.svg" for every icon name and lists them under
// "icons/" (and under "" or "icons"). Copies of the returned pointer share
// one stateless source over constant data.
std::shared_ptr<fendrel::AssetSource> builtin_asset_source();

}  // namespace fendrel_component::icon
