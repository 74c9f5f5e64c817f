// The gallery view "notices": the real root view with one tab, and the
// notice or close prompt of the chosen state raised once the window shows.
#include "notices_view.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "desktop/ai/ai.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/notices.h"
#include "desktop/watchdog/watchdog.h"
#include "desktop_testing/fake_engine.h"
#include "fendrel_base/root/root.h"
#include "fendrel_component/root/window_state.h"

namespace desktop::gallery {

using namespace fendrel;

namespace {

// Serves as the tab's path, the panel's folder and the key in `ais`. The three must be the same
// text for the tab and its panel to belong together.
constexpr const char* k_notices_project = "/home/ann/api-server";
constexpr const char* k_notices_crash_log = "/home/ann/.local/share/tavrolith/logs/crash.log";
constexpr const char* k_notices_thread = "Add paging to the orders API";

}  // namespace

// Compares whole names exactly, so an empty or shortened name is not a state.
bool is_notices_state(std::string_view name) {
  return std::find(std::begin(k_notices_states), std::end(k_notices_states), name) != std::end(k_notices_states);
}

AnyView make_notices_view(std::string_view state, Window& window, App& app) {
  // The deferred callback runs after this function has returned, when the characters behind
  // `state` may be gone, so it gets a copy of its own.
  const std::string chosen(state);
  const std::shared_ptr<ai::EngineLink> link = testing::FakeEngine::make();
  Entity<shell::Desktop> desktop = app.new_entity<shell::Desktop>([&](Context<shell::Desktop>& cx) {
    shell::Desktop made = shell::Desktop::with_state(std::nullopt, window, cx);
    made.projects.tabs = {{k_notices_project, projects::Mode::Ai, true}};
    made.projects.active = 0;
    made.projects.recent = made.projects.tabs;
    // Copied last, after tabs, active index and recent list are set, so that the saved record
    // starts equal to the current one.
    made.saved_projects = made.projects;
    made.mode = projects::Mode::Ai;
    made.sidebar = true;
    Entity<ai::Ai> panel = cx.app().new_entity<ai::Ai>(
        [&](Context<ai::Ai>& acx) { return ai::Ai::make(k_notices_project, link, std::nullopt, window, acx); });
    made.ais.insert_or_assign(k_notices_project, std::move(panel));
    return made;
  });
  // The notice needs the window's root, which exists once this returns.
  window.defer(app, [chosen, desktop](Window& w, App& a) {
    // These two are notices pushed straight onto the window. The other states go through the
    // desktop entity, which raises them itself.
    if (chosen == "crash" || chosen == "hang") {
      fendrel_component::root::WindowExt::push_notification(
          w, a, chosen == "crash" ? shell::crash_notice(k_notices_crash_log)
                                  : shell::hang_notice(watchdog::notice(12, true)));
      return;
    }
    // Whatever is not "attention" ends in the close prompt, with true for "close-prompt-chat"
    // alone. "close-prompt-files" therefore gets false, and so would a name outside the list.
    desktop.update(a, [&](shell::Desktop& d, Context<shell::Desktop>& dcx) {
      if (chosen == "attention")
        d.attention_notice(k_notices_project, 1, SharedString(k_notices_thread), ai::RunState::Waiting, w, dcx);
      else
        d.close_prompt(chosen == "close-prompt-chat", w, dcx);
    });
  });
  // The deferred callback captured its own copy of the handle, so giving this one away leaves that
  // copy usable.
  AnyView view(std::move(desktop));
  return AnyView(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& cx) {
    return fendrel_base::root::Root(std::move(view), window, cx);
  }));
}

}  // namespace desktop::gallery
