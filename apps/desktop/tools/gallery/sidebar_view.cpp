// The gallery view "sidebar": the thread sidebar of a panel over the fake
// engine, with the six-thread sample or generated threads.
#include "sidebar_view.h"

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "desktop/ai/model.h"
#include "desktop/ai/thread_view/thread_view.h"
#include "desktop_testing/fake_engine.h"
#include "fendrel/app/keystroke_event.h"
#include "fendrel/elements/div.h"
#include "fendrel_base/root/root.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::gallery {

using namespace fendrel;

namespace {

namespace protocol = engine::protocol;

// Builds an agent panel, fills it with sample threads and wraps its sidebar in a frame under a
// root view. make_sidebar_view first fixes the thread view's clock to this function's constant
// instant, then creates the panel, fills it through fill_sidebar_sample and hands it to a
// SidebarFrame that redraws whenever the panel notifies. Menus, marks and a drag are applied last,
// because they work on the rows of a filled panel. Thread times are offsets from the same constant
// instant, so ages stay equal from run to run. fill_sidebar_sample also serves the palette and
// past-chats views, which change the threads afterwards.
std::int64_t sidebar_sample_clock() { return k_sidebar_sample_now; }

// The first words of generated titles, so that sorting by name mixes them.
constexpr std::array<const char*, 12> k_sidebar_topics = {
    "Fix the flaky watcher test", "Refactor the token parser", "Add dark mode to settings", "Write the release notes",
    "Speed up the file index",     "Review the storage layer",  "Port the build to presets", "Explain the event pump",
    "Trim the start-up path",      "Document the protocol",     "Clean up the CSS engine",   "Profile the renderer"};

// Makes one thread with its id, title and times; callers then set whatever else their sample
// needs. With `shared` set, the thread is built directly around that composer and `title` is not
// read.
ai::Thread sample_thread(std::uint64_t id, std::string title, std::int64_t created, ai::Ai& panel,
                         Window& window, Context<ai::Ai>& cx,
                         const std::optional<Entity<ai::Composer>>& shared) {
  ai::Thread thread = shared ? ai::Thread(*shared, ai::timeline::Timeline::make())
                             : ai::Ai::thread(id, SharedString(std::move(title)), {}, window, cx);
  // The shared branch has to make its own title, in the same form generated_threads uses: id 13
  // gives 13 % 12 = 1, so "Refactor the token parser 13".
  if (shared)
    thread.title = SharedString(fmt::format("{} {}", k_sidebar_topics[id % k_sidebar_topics.size()], id));
  thread.id = id;
  // Sample threads have their titles already: New thread never reuses one.
  thread.named = true;
  thread.created = created;
  thread.activity = created;
  // Keeps the panel's next id above every sample id, so a thread added later cannot repeat one:
  // after ids 1 to 6 it is at least 7.
  panel.next_id = std::max(panel.next_id, id + 1);
  return thread;
}

// Builds the threads in a local list that replaces the panel's threads at the end. The panel is
// still passed to sample_thread, which raises its next_id.
void six_threads(ai::Ai& panel, Window& window, Context<ai::Ai>& cx) {
  const std::int64_t now = k_sidebar_sample_now;
  std::vector<ai::Thread> made;
  ai::Thread parent = sample_thread(1, "Refactor the token parser", now - 3 * 3600, panel, window, cx, std::nullopt);
  parent.activity = now - 2 * 3600;
  parent.provider = protocol::Provider::Claude;
  ai::handoff::Handoff earlier;
  earlier.from = protocol::Provider::Codex;
  parent.handoffs.push_back(earlier);
  parent.last_outcome = protocol::TurnStatus::Completed;
  parent.group = SharedString::from_static("Parser");
  made.push_back(std::move(parent));

  ai::Thread fork = sample_thread(2, "Try a table-driven lexer", now - 3600, panel, window, cx, std::nullopt);
  // The link is by thread id, not by position: 1 is the id given to the parser thread above.
  fork.parent = 1;
  fork.group = SharedString::from_static("Parser");
  fork.provider = protocol::Provider::Claude;
  made.push_back(std::move(fork));

  ai::Thread pinned = sample_thread(3, "Release notes for 0.2", now - 2 * 86400, panel, window, cx, std::nullopt);
  pinned.pinned = true;
  pinned.last_outcome = protocol::TurnStatus::Completed;
  pinned.unseen = true;
  made.push_back(std::move(pinned));

  ai::Thread snoozed = sample_thread(4, "Look into the flaky watcher test", now - 86400, panel, window, cx, std::nullopt);
  // Ninety minutes after the fixed instant, so by the sample clock the snooze has not run out.
  snoozed.snoozed_until = now + 90 * 60;
  snoozed.provider = protocol::Provider::Pi;
  made.push_back(std::move(snoozed));

  ai::Thread working = sample_thread(5, "Add the thread sidebar", now - 20 * 60, panel, window, cx, std::nullopt);
  working.busy = true;
  working.turn = 1;
  // By the sample clock the running turn is 42 seconds old.
  working.turn_started = now - 42;
  made.push_back(std::move(working));

  ai::Thread failed = sample_thread(6, "Move the build to CMake presets", now - 5 * 86400, panel, window, cx, std::nullopt);
  failed.last_outcome = protocol::TurnStatus::Failed;
  failed.error = "The agent stopped: the build folder is not writable.";
  engine::worktrees::Worktree tree;
  tree.branch = "tavrolith/presets";
  failed.worktree = tree;
  failed.group = SharedString::from_static("Build");
  made.push_back(std::move(failed));
  panel.threads = std::move(made);
}

// Position i always holds id i + 1, and search_views.cpp relies on fixed positions (2, 5, 8 and
// 10) to place its messages. The marks below come from remainders of i, so a given count always
// yields the same list. A count of zero leaves the panel with no threads.
void generated_threads(ai::Ai& panel, std::size_t count, Window& window, Context<ai::Ai>& cx) {
  const std::int64_t now = k_sidebar_sample_now;
  std::vector<ai::Thread> made;
  made.reserve(count);
  // A long list shares one composer: its rows never read it.
  std::optional<Entity<ai::Composer>> shared;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t id = i + 1;
    ai::Thread thread =
        sample_thread(id, fmt::format("{} {}", k_sidebar_topics[id % k_sidebar_topics.size()], id),
                      now - static_cast<std::int64_t>(i) * 600, panel, window, cx, shared);
    // The first thread gets a composer of its own, and in a list of more than 64 the others reuse
    // it. So 64 threads have 64 composers, while 65 threads have one.
    if (!shared && count > 64)
      shared = thread.composer;
    // Adds up to 30 minutes to the creation time without ever passing the fixed instant, as i % 7
    // is at most i. For i = 6 the thread is 3600 seconds old and was last active 1800 seconds ago.
    thread.activity = thread.created + static_cast<std::int64_t>(i % 7) * 300;
    thread.provider = std::array{protocol::Provider::Codex, protocol::Provider::Claude, protocol::Provider::Pi}[i % 3];
    // Pins i = 3, 23, 43 and so on, with ranks 0, 1, 2 in that order.
    if (i % 20 == 3) {
      thread.pinned = true;
      thread.pin_rank = i / 20;
    }
    // The parent is the thread just before: i = 4 has id 5 and parent 4. That parent has i % 5 ==
    // 3 and so no parent itself, which keeps the nesting one level deep.
    if (i % 5 == 4)
      thread.parent = id - 1;
    if (i % 6 == 0)
      thread.group = SharedString::from_static("Parser");
    else if (i % 6 == 1)
      thread.group = SharedString::from_static("Release");
    if (i % 4 == 1)
      thread.last_outcome = protocol::TurnStatus::Completed;
    // Comes after the Completed case and overrides it where both match: i = 41 ends up Failed.
    if (i % 13 == 2)
      thread.last_outcome = protocol::TurnStatus::Failed;
    // Snoozes last one to five hours from the fixed instant: i = 7 gives 7 % 5 + 1 = 3 hours.
    if (i % 19 == 7)
      thread.snoozed_until = now + static_cast<std::int64_t>(i % 5 + 1) * 3600;
    if (i % 23 == 9)
      thread.settled = true;
    made.push_back(std::move(thread));
  }
  panel.threads = std::move(made);
}

// The sidebar on the outer surface, with a plain main panel beside it.
struct SidebarFrame {
  Entity<ai::Ai> panel;
  // The frame owns both subscriptions, so they are held for as long as the frame exists.
  Subscription observing;
  Subscription stepping;

  Div render(Window& window, Context<SidebarFrame>& cx) {
    App& app = cx.app();
    // Falls back to a default palette when the app has no global one set.
    const tavrolith_ui::theme::Palette palette = app.has_global<tavrolith_ui::theme::Palette>()
                                                     ? app.global<tavrolith_ui::theme::Palette>()
                                                     : tavrolith_ui::theme::Palette{};
    const float viewport = window.viewport_size().height.value();
    Stateful<Div> sidebar = panel.update(app, [&](ai::Ai& ai, Context<ai::Ai>& acx) {
      return ai.thread_sidebar(viewport, window, acx);
    });
    Div main = div();
    main.style().flex_grow = 1.0f;
    main.style().background = Fill(palette.center);
    main.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(12)));
    main.style().margin.top = main.style().margin.bottom = main.style().margin.right = Length(px(6));
    return div()
        .size(Size<Length>{Length(relative(1)), Length(relative(1))})
        .display(Display::Flex)
        .background(Fill(palette.outer))
        .on_modifiers_changed([weak = panel.downgrade()](const ModifiersChangedEvent& event, Window&, App& app) {
          // The handler holds the panel weakly; once the panel is gone, a modifier change does
          // nothing.
          if (std::optional<Entity<ai::Ai>> shown = weak.upgrade())
            app.update_entity(*shown, [&](ai::Ai& ai, Context<ai::Ai>& acx) { ai.note_modifiers(event.modifiers, acx); });
        })

        .child(std::move(sidebar))
        .child(std::move(main));
  }
};

// The thread menu's rows that open each page.
std::optional<std::string> sample_menu_row(const std::string& page) {
  if (page == "rename")
    return "ai-thread-rename";
  if (page == "group")
    return "ai-thread-move";
  if (page == "snooze")
    return "ai-thread-snooze";
  if (page == "delete")
    return "ai-thread-delete";
  // For any other page name no row is run, and open_sample_menus only sets the thread whose menu
  // is open.
  return std::nullopt;
}

// Acts on the rows the sidebar lists, so `first` is the top visible thread, not threads[0]. With
// nothing listed it changes nothing. `arrange` wins when a menu is asked for as well.
void open_sample_menus(const Entity<ai::Ai>& panel, const SidebarSample& sample, Window& window, App& app) {
  panel.update(app, [&](ai::Ai& ai, Context<ai::Ai>& cx) {
    const std::vector<std::size_t> listed = ai.visible_threads();
    if (listed.empty())
      return;
    const std::uint64_t first = ai.threads[listed.front()].id;
    // Marks at most the first three listed threads, by id, before the menu is opened.
    if (sample.many)
      for (std::size_t i = 0; i < listed.size() && i < 3; ++i)
        ai.marked.push_back(ai.threads[listed[i]].id);
    if (sample.arrange) {
      ai.filter_open = true;
    } else if (sample.menu) {
      // Set before the row is run, so that the menu and the row's action refer to the same thread.
      ai.menu_thread = first;
      if (const std::optional<std::string> row = sample_menu_row(*sample.menu))
        ai.thread_menu_row(*row, first, window, cx);
    }
    cx.notify();
  });
}

// Sends one event per frame: each callback dispatches its step, books the next and asks for a
// redraw. The shared pointer keeps the steps alive between frames, after the caller has returned.
// The chain ends at the callback that finds `at` past the last step.
void drag_sample_step(std::shared_ptr<std::vector<PlatformInput>> steps, std::size_t at, Window& window) {
  window.on_next_frame([steps, at](Window& w, App& a) {
    if (at >= steps->size())
      return;
    (void)w.dispatch_event((*steps)[at], a);
    drag_sample_step(steps, at + 1, w);
    w.refresh();
  });
}

// Where a row of the list stands in the window: below the 32 px header and
// the list's 6 px padding, sections 34 px and threads 58 px high.
void drag_sample_row(const Entity<ai::Ai>& panel, Window& window, App& app) {
  const std::vector<ai::ThreadRow> rows =
      panel.read(app).thread_rows();
  constexpr float k_top = 38;
  float y = k_top;
  std::optional<float> from;
  std::optional<float> to;
  std::size_t threads_seen = 0;
  for (const ai::ThreadRow& row : rows) {
    const bool header = std::holds_alternative<ai::ThreadRow::Section>(row.row);
    const float height = header ? 34.0f : 58.0f;
    // The first thread is the one grabbed, 20 px below its top. The target is the middle of the
    // next section header or of the second thread after it, whichever comes first. With one header
    // and three threads, y runs 38, 72, 130, 188, so from = 92 and to = 188 + 29 = 217. With a
    // header after the first thread, to = 130 + 17 = 147.
    if (!header && !from)
      from = y + 20;
    else if (from && !to && (header || ++threads_seen == 2))
      to = y + height / 2;
    y += height;
  }
  // Without a thread to grab or a row to aim at, as with a single thread and no later section, no
  // drag is started.
  if (!from || !to)
    return;
  // One event a frame, as a hand moves: each lands on what the frame
  // before it drew.
  std::vector<PlatformInput> steps = {
      PlatformInput(MouseMoveEvent{{Pixels(90), Pixels(*from)}, std::nullopt, {}}),
      PlatformInput(MouseDownEvent{{Pixels(90), Pixels(*from)}, MouseButton::Left, 1, {}, false}),
      PlatformInput(MouseMoveEvent{{Pixels(94), Pixels(*from + 12)}, MouseButton::Left, {}}),
      PlatformInput(MouseMoveEvent{{Pixels(110), Pixels(*to)}, MouseButton::Left, {}})};
  // The steps hold no mouse-up, so the button stays down and the drag is left under way.
  drag_sample_step(std::make_shared<std::vector<PlatformInput>>(std::move(steps)), 0, window);
}

}  // namespace

// The threads must be in place before the flags are set, and the flags before sorted_threads is
// asked for the order.
void fill_sidebar_sample(ai::Ai& panel, const SidebarSample& sample, Window& window, Context<ai::Ai>& cx) {
  if (sample.threads)
    generated_threads(panel, *sample.threads, window, cx);
  else
    six_threads(panel, window, cx);
  // Every thread gets the same archived flag as the view, so the threads and the list being shown
  // agree.
  for (ai::Thread& thread : panel.threads)
    thread.archived = sample.archived;
  panel.thread_view.group = sample.group;
  panel.thread_view.archived = sample.archived;
  panel.thread_view.collapsed.insert(sample.folded.begin(), sample.folded.end());
  const std::vector<std::size_t> listed = panel.sorted_threads();
  // `selected` is a position in panel.threads. It falls back to 0 for an empty list, so check that
  // there are threads before indexing with it.
  panel.selected = listed.empty() ? 0 : listed.front();
}

// A caller may bring its own engine link; a null one is replaced by the fake engine.
SidebarHost make_sidebar_view(const SidebarSample& sample, Window& window, App& app,
                              std::shared_ptr<ai::EngineLink> link) {
  // The sample's ages and date sections are read against a fixed instant.
  ai::thread_view::set_clock(&sidebar_sample_clock);
  if (!link)
    link = testing::FakeEngine::make();
  Entity<ai::Ai> panel = app.new_entity<ai::Ai>([&](Context<ai::Ai>& cx) {
    ai::Ai made = ai::Ai::make(sample.project, link, std::nullopt, window, cx);
    fill_sidebar_sample(made, sample, window, cx);
    return made;
  });
  Entity<SidebarFrame> frame = app.new_entity<SidebarFrame>([&](Context<SidebarFrame>& cx) {
    // The panel is a separate entity, so its changes have to be passed on for the frame to draw
    // again.
    Subscription observing = cx.observe(panel, [](SidebarFrame&, Entity<ai::Ai>, Context<SidebarFrame>& fcx) { fcx.notify(); });
    // The window's previous- and next-thread keys (Alt with Up or Down),
    // which the shell binds in the program.
    Subscription stepping = app.intercept_keystrokes(
        [weak = panel.downgrade()](const KeystrokeEvent& event, Window& window, App& app) {
          const Keystroke& key = event.keystroke;
          // Alt with Control or Shift is left alone.
          const bool alt_alone = key.modifiers.alt && !key.modifiers.control && !key.modifiers.shift;
          if (alt_alone && (key.key == "up" || key.key == "down")) {
            if (std::optional<Entity<ai::Ai>> shown = weak.upgrade())
              app.update_entity(*shown, [&](ai::Ai& ai, Context<ai::Ai>& acx) {
                ai.step_thread(key.key == "down", window, acx);
              });
          }
          // Returned for every key, whether or not it moved the selection.
          return true;
        });
    return SidebarFrame{panel, std::move(observing), std::move(stepping)};
  });
  // Done directly on the panel, before the root view exists; the drag below only books its events
  // for later frames.
  if (sample.menu || sample.arrange)
    open_sample_menus(panel, sample, window, app);
  if (sample.drag)
    drag_sample_row(panel, window, app);
  AnyView shown(std::move(frame));
  AnyView root(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& cx) {
    return fendrel_base::root::Root(std::move(shown), window, cx);
  }));
  // The panel is returned next to the view so that the caller can still reach it after the frame
  // has been moved into the root.
  return SidebarHost{std::move(root), panel};
}

}  // namespace desktop::gallery
