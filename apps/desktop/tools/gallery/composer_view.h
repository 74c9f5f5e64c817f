// The gallery view "composer": the agent panel's composer at the bottom of
// an empty transcript, over the fake engine, in a chosen state.
#pragma once

#include <filesystem>
#include <string_view>

#include "fendrel/app/app.h"
#include "fendrel/entity/entity.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace desktop::ai {
class Ai;
}  // namespace desktop::ai

namespace desktop::gallery {

// "idle" (the default), a running turn with two queued messages, the error
// card, the slash menu open, a queued message being edited, the task list.
inline constexpr std::string_view k_composer_states[] = {"idle",  "busy-queue",     "error",
                                                         "slash", "editing-queued", "tasks"};

fendrel::AnyView make_composer(std::string_view state, fendrel::Window& window, fendrel::App& app);

// The composer of `panel` under an empty transcript, as the thread area
// places it, in the window root.
fendrel::AnyView composer_frame(fendrel::Entity<ai::Ai> panel, fendrel::Window& window, fendrel::App& app);

// A draft with a file, a folder, a skill, two image tiles and a pasted text;
// with `viewer` the image viewer over it. Its pictures go into `scratch`.
fendrel::AnyView make_attachments(bool viewer, const std::filesystem::path& scratch, fendrel::Window& window,
                                  fendrel::App& app);
// The mention picker over a small project tree made in `scratch`, and its
// panel, whose footer shows what the reading of that folder's branch found
// once it has ended.
struct MentionsHost {
  fendrel::AnyView view;
  fendrel::Entity<ai::Ai> panel;
};
MentionsHost make_mentions(const std::filesystem::path& scratch, fendrel::Window& window, fendrel::App& app);

}  // namespace desktop::gallery
