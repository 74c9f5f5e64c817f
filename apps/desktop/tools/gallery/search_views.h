// The gallery views "palette" and "past-chats": the search palette over a
// panel of generated threads whose older messages sit in a conversations
// file of the gallery's own, and the past-chats card and the
// outside-sessions dialog over sample sessions.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "desktop/ai/ai.h"
#include "fendrel/app/app.h"
#include "fendrel/entity/entity.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace desktop::gallery {

// The view and the panel it draws, so that a picture can wait for the
// panel's saved-message search.
struct SearchHost {
  fendrel::AnyView view;
  fendrel::Entity<ai::Ai> panel;
};

// The palette open on `query` over 24 generated threads; a query starting
// with "#" lists two sample issues. `scratch` is a folder of the gallery's
// own, where the conversations file is written.
SearchHost make_palette_view(std::string query, const std::filesystem::path& scratch, fendrel::Window& window,
                             fendrel::App& app);

// `state` "card" (an empty thread offered five recent chats) or "dialog"
// (the outside-sessions dialog listing Claude Code sessions).
fendrel::AnyView make_past_chats_view(std::string_view state, fendrel::Window& window, fendrel::App& app);

}  // namespace desktop::gallery
