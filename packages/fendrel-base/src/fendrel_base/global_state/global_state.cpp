// The base library's application-wide state and `IndexPath`'s text form.
#include "fendrel_base/global_state/global_state.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "fendrel/app/app.h"

namespace fendrel_base {

using namespace fendrel;

// Gets or installs: note_touch and register_deferred_popover go through here and so work before
// start-up, and a repeated call keeps the stamp and popovers already recorded.
GlobalState& GlobalState::init(App& app) {
  if (!app.has_global<GlobalState>())
    app.set_global(GlobalState{});
  return app.global_mut<GlobalState>();
}

void GlobalState::note_touch(App& app) { init(app).last_touch_at = app.foreground_executor().now(); }

bool GlobalState::is_touch_press(App& app) {
  if (!app.has_global<GlobalState>())
    return false;
  const std::optional<Instant> touched = app.global<GlobalState>().last_touch_at;
  if (!touched)
    return false;
  const Instant now = app.foreground_executor().now();
  // A clock that reads before the stamp counts as "just now".
  if (now < *touched)
    return true;
  // The cast drops the fraction: 999 ms gives 0 and counts as a touch, 1000 ms gives 1 and does
  // not.
  return std::chrono::duration_cast<std::chrono::seconds>(now - *touched).count() == 0;
}

void GlobalState::suppress_text_selection(App& app) { app.global_mut<GlobalState>().text_selection_suppressed = true; }

void GlobalState::reset_text_selection_suppression(App& app) {
  app.global_mut<GlobalState>().text_selection_suppressed = false;
}

LivenessHandle GlobalState::register_deferred_popover(App& app) {
  auto token = std::make_shared<const LivenessToken>();
  std::vector<std::weak_ptr<const LivenessToken>>& popovers = init(app).deferred_popovers;
  // Entries of dropped tokens are swept only here, so the vector does not keep growing with every
  // popover ever opened.
  std::erase_if(popovers, [](const std::weak_ptr<const LivenessToken>& entry) { return entry.expired(); });
  popovers.push_back(token);
  // The caller receives the only strong reference; discarding it ends the registration at once.
  return token;
}

// Expired entries can linger until the next registration, so a non-empty vector alone does not
// mean that a popover is open.
bool GlobalState::has_open_deferred_popover() const {
  return std::ranges::any_of(deferred_popovers,
                             [](const std::weak_ptr<const LivenessToken>& entry) { return !entry.expired(); });
}

std::string IndexPath::to_string() const {
  return fmt::format("IndexPath(section: {}, row: {}, column: {})", section, row, column);
}

}  // namespace fendrel_base
