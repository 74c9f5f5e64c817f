// The gallery view "transcript": the agent panel's transcript of one
// thread over the fake engine, in a chosen state.
#pragma once

#include <string_view>

#include "desktop/ai/ai.h"
#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace desktop::gallery {

// A reply streaming into a running turn, a thread of 10,000
// messages, a finished turn folded under its summary, work groups with a
// changes card, the rewind confirmation, an empty thread (the default), the
// skeleton of
// a thread whose first page is loading, a fork listed under its parent.
inline constexpr std::string_view k_transcript_states[] = {"streaming",      "long",  "folded",   "work-groups",
                                                           "rewind-confirm", "empty", "skeleton", "forked"};

fendrel::AnyView make_transcript(std::string_view state, fendrel::Window& window, fendrel::App& app);
// The message list of `panel` as the thread area places it, redrawn when
// the panel changes.
fendrel::AnyView message_list_view(fendrel::Entity<ai::Ai> panel, fendrel::Window& window, fendrel::App& app);

// The view "handoff-dialog": a Codex thread asked to go to Claude Code,
// the question over its transcript.
fendrel::AnyView make_handoff_dialog(fendrel::Window& window, fendrel::App& app);

}  // namespace desktop::gallery
