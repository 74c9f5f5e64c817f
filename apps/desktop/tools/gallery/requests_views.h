// The gallery views of the agent panel's requests and run states:
// "requests" (one open request of a running thread, or with --live a real
// engine's requests), "run-states" (every mark, bar and tab mark) and
// "work-steps" (a turn's reasoning and tool steps).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/protocol/options.h"
#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace desktop::gallery {

// What "requests" shows. Plain value.
struct RequestsChoice {
  // The card's state: "approval", "approval-rules", "rule-review",
  // "question", "questions-step-2", "sending" or "error".
  std::string state = "approval";
  // Over the real engine client: the provider's agent runs in `folder` and
  // is sent `send` once the window is up.
  bool live = false;
  engine::protocol::Provider provider = engine::protocol::Provider::Claude;
  std::string send;
  std::filesystem::path folder;
};

// The card states "requests" knows, in the order the usage lists them.
inline constexpr std::string_view k_request_states[] = {"approval", "approval-rules", "rule-review", "question",
                                                        "questions-step-2", "sending", "error"};

fendrel::AnyView make_requests_view(const RequestsChoice& choice, fendrel::Window& window, fendrel::App& app);
fendrel::AnyView make_run_states_view(fendrel::Window& window, fendrel::App& app);
fendrel::AnyView make_work_steps_view(fendrel::Window& window, fendrel::App& app);

}  // namespace desktop::gallery
