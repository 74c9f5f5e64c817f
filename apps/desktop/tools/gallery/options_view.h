// The gallery views "options" and "branch-menu": the composer of a panel
// over the fake engine with a fixture catalogue, its options picker open
// on a page, or its branch menu open over a list of branches.
#pragma once

#include <cstddef>
#include <string_view>

#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace desktop::gallery {

inline constexpr std::string_view k_options_pages[] = {"overview", "model",  "effort", "mode",
                                                       "permission", "recent", "account"};

fendrel::AnyView make_options(std::string_view page, fendrel::Window& window, fendrel::App& app);
fendrel::AnyView make_branch_menu(std::size_t branches, bool creating, fendrel::Window& window, fendrel::App& app);

}  // namespace desktop::gallery
