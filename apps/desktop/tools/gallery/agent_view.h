// The gallery view "agent": a project window's agent mode over sample
// threads, in one of the layout's states: the thread list, an archived
// thread, the worktree card, the sign-in card, the past-chats offer, the
// engine notice after a lost connection, the image viewer, the prompts
// outline and the agent settings with their section rows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "desktop/ai/message.h"
#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace desktop::gallery {

// The states the view shows, by their --state names.
inline constexpr std::string_view k_agent_states[] = {"threads",     "archived",     "worktree-card", "sign-in",
                                                      "past-chats",  "engine-lost",  "image-viewer",  "outline",
                                                      "settings"};

// A message of `role` saying `text`, `ago` seconds before the sample
// threads' instant; an agent's reply ends five seconds after it began.
ai::Message agent_message(ai::Role role, const char* text, std::string id, std::int64_t ago);

// `state` one of the above; `scratch` a folder of the gallery's own, where
// the image viewer's picture is written.
fendrel::AnyView make_agent_view(std::string_view state, const std::filesystem::path& scratch, fendrel::Window& window,
                                 fendrel::App& app);

}  // namespace desktop::gallery
