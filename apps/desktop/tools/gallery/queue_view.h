// The gallery view "queue": the agent panel's queue panel, stash panel and
// the notice of a turn that ended badly with its retry button, over a
// sample thread in a chosen state; or, live, over the real engine client
// with a first message sent and the others queued behind it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/protocol/options.h"
#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace desktop::gallery {

// The states the view draws: "queued" (the default), "paused", "steering",
// "editing", "stash", "retry" and "continue-dialog".
inline constexpr std::string_view k_queue_states[] = {"queued", "editing", "paused", "steering",
                                                      "stash",  "retry",   "continue-dialog"};

// What --live runs. Plain value.
struct QueueLive {
  engine::protocol::Provider provider = engine::protocol::Provider::Claude;
  // The message sent first; the others are queued behind its turn, in order.
  std::string send;
  std::vector<std::string> queue;
};

// The panel's parts over a sample thread in `state`.
fendrel::AnyView make_queue(std::string_view state, fendrel::Window& window, fendrel::App& app);
// The panel over the real engine client, working in `project`.
fendrel::AnyView make_queue_live(const QueueLive& live, const std::filesystem::path& project, fendrel::Window& window,
                                 fendrel::App& app);

}  // namespace desktop::gallery
