// The gallery view "accounts-card": Claude Code's accounts card drawn alone
// over a sample registry, in one of its states.
#pragma once

#include <string_view>

#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace desktop::gallery {

// The states, by their --state names; the first is the default.
inline constexpr std::string_view k_accounts_card_states[] = {"three-accounts", "cli-only", "signing-in",
                                                              "needs-code",     "removing", "error"};
bool is_accounts_card_state(std::string_view name);

fendrel::AnyView make_accounts_card_view(std::string_view state, fendrel::Window& window, fendrel::App& app);

}  // namespace desktop::gallery
