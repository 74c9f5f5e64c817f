// The gallery view "title-bar": a desktop record given the state's tabs,
// recent folders and agent panels, drawn as its title bar over a plain
// page the colour of the window's pages.
#include "title_bar_view.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/ai/ai.h"
#include "desktop/ai/thread_view/thread_view.h"
#include "desktop/shell/desktop.h"
#include "desktop_testing/fake_engine.h"
#include "fendrel/elements/div.h"
#include "fendrel_base/root/root.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::gallery {

using namespace fendrel;

namespace {

// The instant the working threads' ages are read against.
constexpr std::int64_t k_title_bar_now = 1'797'854'400;
// A plain function, because set_clock is given its address.
std::int64_t title_bar_clock() { return k_title_bar_now; }

// Names repeat after fourteen, so a larger count would give two tabs the same path: the fifteenth
// would be /home/ann/web again. Panels are stored by folder further down, where such tabs would
// share one.
std::vector<projects::Project> title_bar_tabs(std::size_t count) {
  const char* names[] = {"web", "api-server", "docs", "mobile-app", "infra", "design-system", "billing",
                         "search", "analytics", "notifications", "auth", "payments", "admin", "reports"};
  std::vector<projects::Project> tabs;
  for (std::size_t i = 0; i < count; ++i)
    tabs.push_back({std::filesystem::path("/home/ann") / names[i % std::size(names)], projects::Mode::Ai, true});
  return tabs;
}

// A thread of the sample: running, waiting or failed, and seen or not.
ai::Thread title_bar_thread(ai::Ai& panel, std::string title, ai::RunState state, std::int64_t started,
                            Window& window, Context<ai::Ai>& cx) {
  // The id comes from the panel's own counter, which is moved on so that no later thread taking
  // its id there gets the same one.
  const std::uint64_t id = panel.next_id++;
  ai::Thread thread = ai::Ai::thread(id, SharedString(std::move(title)), {}, window, cx);
  thread.named = true;
  thread.created = started;
  thread.activity = started;
  switch (state) {
    // Waiting sets the same fields as Working, with a different status text and one
    // default-constructed entry in `pending`. That entry is what marks the turn as held up by a
    // request.
    case ai::RunState::Waiting:
      thread.busy = true;
      thread.turn = 1;
      thread.turn_started = started;
      thread.status = "Asks to delete the build cache";
      thread.pending.emplace_back();
      break;
    case ai::RunState::Working:
      thread.busy = true;
      thread.turn = 1;
      thread.turn_started = started;
      thread.status = "Running the test suite";
      break;
    // A failed thread is not busy and has no turn start. Its outcome together with `unseen` makes
    // it one that ended without having been looked at.
    case ai::RunState::Failed:
      thread.last_outcome = engine::protocol::TurnStatus::Failed;
      thread.unseen = true;
      break;
    default:
      thread.last_outcome = engine::protocol::TurnStatus::Completed;
      thread.unseen = true;
      break;
  }
  return thread;
}

// The title bar over a plain page, and the tab menu while it shows.
struct TitleBarFrame {
  Entity<shell::Desktop> desktop;
  // Made in make_title_bar_view: a change to the desktop notifies this frame, which then draws the
  // bar and the tab menu afresh.
  Subscription observing;

  Div render(Window& window, Context<TitleBarFrame>& cx) {
    App& app = cx.app();
    const tavrolith_ui::theme::Palette palette = app.has_global<tavrolith_ui::theme::Palette>()
                                                     ? app.global<tavrolith_ui::theme::Palette>()
                                                     : tavrolith_ui::theme::Palette{};
    // The bar is built inside an update because title_bar works on the desktop through its own
    // context. The first argument drops to 0 below a viewport width of 700: the narrow state's 690
    // gives 0, the other states' 1100 gives 240.
    AnyElement bar = desktop.update(app, [&](shell::Desktop& d, Context<shell::Desktop>& dcx) {
      return d.title_bar(window.viewport_size().width.value() < 700 ? 0.0f : 240.0f, window, dcx);
    });
    // Built in an update of its own after the bar's has ended, and only while the desktop has a
    // tab menu set.
    std::optional<AnyElement> menu;
    if (desktop.read(app).tab_menu)
      menu = desktop.update(app, [&](shell::Desktop& d, Context<shell::Desktop>& dcx) {
        return d.tab_context_menu(window, dcx);
      });
    Div page = div();
    // Takes the height the bar leaves over in the column, so the page reaches the bottom edge at
    // whatever height the window has.
    page.style().flex_grow = 1.0f;
    page.style().size.width = Length(relative(1));
    page.style().background = Fill(palette.center);
    page.style().corner_radii.top_left = AbsoluteLength(px(12));
    page.style().corner_radii.top_right = AbsoluteLength(px(12));
    Div root = div()
                   .size(Size<Length>{Length(relative(1)), Length(relative(1))})
                   .display(Display::Flex)
                   .flex_direction(FlexDirection::Column)
                   .background(Fill(palette.outer))
                   .child(std::move(bar))
                   .child(std::move(page));
    root.style().text.color = palette.text;
    // The menu is added last, after bar and page, so that it lies over both. The auto(...) moves
    // `root` into a temporary for the chained call, and the result is assigned back.
    if (menu)
      root = auto(std::move(root)).child(std::move(*menu));
    return root;
  }
};

}  // namespace

// An exact, case-sensitive match against the listed states; the empty string is not one of them.
bool is_title_bar_state(std::string_view name) {
  return std::find(std::begin(k_title_bar_states), std::end(k_title_bar_states), name) != std::end(k_title_bar_states);
}

// Does not check the name: anything but "narrow" gets 1100.
float title_bar_view_width(std::string_view state) { return state == "narrow" ? 690.0f : 1100.0f; }

AnyView make_title_bar_view(std::string_view state, Window& window, App& app) {
  // Set before any thread is made or drawn. The clock belongs to the thread view and not to this
  // desktop, and nothing here puts the former one back.
  ai::thread_view::set_clock(&title_bar_clock);
  const std::string chosen(state);
  Entity<shell::Desktop> desktop = app.new_entity<shell::Desktop>([&](Context<shell::Desktop>& cx) {
    // Starts without stored state, and the branches below add to it. "empty" matches none of them
    // and so keeps the desktop as made here, as would a name that is not a state.
    shell::Desktop made = shell::Desktop::with_state(std::nullopt, window, cx);
    if (chosen == "three-tabs" || chosen == "narrow" || chosen == "menu-open" || chosen == "menu-error" ||
        chosen == "tab-menu" || chosen == "working") {
      made.projects.tabs = title_bar_tabs(3);
      // Indexes count from zero, so the active tab is the second, api-server.
      made.projects.active = 1;
    } else if (chosen == "many-tabs") {
      made.projects.tabs = title_bar_tabs(14);
      made.projects.active = 9;
      // The tenth of fourteen tabs is active and may lie outside the visible part of the strip, so
      // the strip is scrolled to it.
      made.tab_scroll.scroll_to_item(9);
    }
    // Copied before the two extra folders are added, so those are recent without being open: the
    // menu states have three tabs and five recent folders.
    made.projects.recent = made.projects.tabs;
    if (chosen == "menu-open" || chosen == "menu-error") {
      made.projects.recent.push_back({"/home/ann/archive/old-site", projects::Mode::Files, true});
      made.projects.recent.push_back({"/srv/shared/handbook", projects::Mode::Git, false});
      made.menu_open = true;
      made.menu_key = chosen == "menu-open" ? 3 : 0;
    }
    if (chosen == "tab-menu") {
      // Refers to the third tab, which exists because "tab-menu" is among the three-tab states
      // above. The menu is tied to that tab's path and placed at x 660, y 30.
      made.tab_menu = std::pair{made.projects.tabs[2].path, Point<Pixels>{Pixels(660), Pixels(30)}};
    }
    if (chosen == "working") {
      // One fake engine serves all three panels.
      const std::shared_ptr<ai::EngineLink> link = testing::FakeEngine::make();
      struct Planned {
        std::size_t tab;
        const char* title;
        ai::RunState state;
        std::int64_t ago;
      };
      const Planned planned[] = {
          {0, "Clean up the build scripts", ai::RunState::Waiting, 95},
          {0, "Port the styles to tokens", ai::RunState::Working, 40},
          {1, "Add paging to the orders API", ai::RunState::Working, 300},
          {2, "Rewrite the getting-started page", ai::RunState::Failed, 1800},
      };
      // Every tab gets a panel, filled with the planned threads whose `tab` matches: two for web,
      // one each for api-server and docs. A thread starts `ago` seconds before the pinned clock,
      // so 95 gives 1797854305 and its age stays 95 seconds however late the picture is taken.
      for (std::size_t tab = 0; tab < 3; ++tab) {
        const std::filesystem::path folder = made.projects.tabs[tab].path;
        Entity<ai::Ai> panel = cx.app().new_entity<ai::Ai>([&](Context<ai::Ai>& acx) {
          ai::Ai panel_made = ai::Ai::make(folder, link, std::nullopt, window, acx);
          for (const Planned& p : planned) {
            if (p.tab == tab)
              panel_made.threads.push_back(
                  title_bar_thread(panel_made, p.title, p.state, k_title_bar_now - p.ago, window, acx));
          }
          return panel_made;
        });
        // Stored under the same path the tab has, which is what links a panel to its tab.
        made.ais.insert_or_assign(folder, std::move(panel));
      }
      made.working_open = true;
    }
    // Null when no tab is open, in which case mode and sidebar keep the values the desktop was
    // made with.
    if (const projects::Project* tab = made.projects.active_tab()) {
      made.mode = tab->mode;
      made.sidebar = tab->sidebar_open;
    }
    // Must follow every change to `projects`, so that the record and its saved copy start out
    // equal.
    made.saved_projects = made.projects;
    return made;
  });
  // Without a chooser on this platform the open fails, as it does under a
  // bare X server: the menu shows why and offers the path field.
  if (chosen == "menu-error")
    desktop.update(app, [&](shell::Desktop& d, Context<shell::Desktop>& dcx) { d.open_project(window, dcx); });
  Entity<TitleBarFrame> frame = app.new_entity<TitleBarFrame>([&](Context<TitleBarFrame>& cx) {
    Subscription observing = cx.observe(desktop, [](TitleBarFrame&, Entity<shell::Desktop>, Context<TitleBarFrame>& fcx) {
      fcx.notify();
    });
    return TitleBarFrame{desktop, std::move(observing)};
  });
  AnyView shown(std::move(frame));
  // The frame is wrapped in a Root, and that is what the caller receives.
  return AnyView(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& cx) {
    return fendrel_base::root::Root(std::move(shown), window, cx);
  }));
}

}  // namespace desktop::gallery
