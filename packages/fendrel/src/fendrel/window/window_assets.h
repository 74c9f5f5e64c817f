// Loaded assets in a view's render: the window's front to the application's
// asset cache.
#pragma once

#include <optional>

#include "fendrel/app/app.h"
#include "fendrel/asset_cache/asset_cache.h"
#include "fendrel/window/window.h"

namespace fendrel {

template <class A>
std::optional<typename A::Output> Window::use_asset(const typename A::Source& source, App& app) {
  return fendrel::use_asset<A>(app, source, expect_current_view());
}

}  // namespace fendrel
