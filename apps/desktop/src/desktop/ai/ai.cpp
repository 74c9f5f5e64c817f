// Building the agent panel: its inputs and their subscriptions, the first
// thread, the engine page and its pump, the observers, the ticker and the
// keystroke interceptor.
#include "desktop/ai/ai.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

#include "desktop/ai/limits/live_limits.h"
#include "desktop/ai/pump.h"
#include "desktop/github/readings.h"
#include "fendrel/app/async_context.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/window.h"
#include "fendrel_component/theme/theme.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;
using fendrel_base::input::InputEvent;
using TextInput = Ai::TextInput;

fendrel::Entity<TextInput> text_input(const char* placeholder, fendrel::Window& window, fendrel::App& app) {
  return app.new_entity<TextInput>([&](fendrel::Context<TextInput>& icx) {
    return TextInput::make(window, icx).placeholder(fendrel::SharedString(placeholder));
  });
}

bool changed(const InputEvent& event) { return event.kind == InputEvent::Kind::Changed; }

fendrel::FocusHandle new_focus(fendrel::App& app) { return fendrel::FocusHandle(app.focus_handles()); }

fendrel::Task<void> run_ticker(fendrel::WeakEntity<Ai> panel, fendrel::AsyncApp async) {
  while (true) {
    fendrel::Task<void> second = async.background_executor().timer(std::chrono::seconds(1));
    co_await std::move(second);
    auto ticked = async.update_entity(panel, [](Ai& ai, Ai::Cx& cx) { ai.tick(cx); });
    if (!ticked)
      co_return;
  }
}

}  // namespace

base::Result<void> PanelPage::send(protocol::Command command) {
  if (!m_page)
    return base::failure("The engine page is not open.");
  return m_page->send(std::move(command));
}

Ai::Ai(BranchMenu menu, accounts::Panel accounts_panel, fendrel::Entity<TextInput> search,
       fendrel::Entity<TextInput> find_text, fendrel::Entity<TextInput> rename, fendrel::Entity<TextInput> group,
       fendrel::Entity<TextInput> model, fendrel::Entity<TextInput> capability, fendrel::App& app)
    : sidebar_focus(new_focus(app)),
      search_input(std::move(search)),
      find_input(std::move(find_text)),
      list_focus(new_focus(app)),
      group_input(std::move(group)),
      rename_input(std::move(rename)),
      thread_focus(new_focus(app)),
      transcript_focus(new_focus(app).tab_stop(true)),
      message_strip_focus(new_focus(app)),
      message_review_focus(new_focus(app)),
      settings_focus(new_focus(app)),
      usage_roots(usage_history::Roots::system()),
      capability_input(std::move(capability)),
      accounts(std::move(accounts_panel)),
      options_focus(new_focus(app)),
      model_input(std::move(model)),
      options_size(std::make_shared<std::optional<fendrel::Size<fendrel::Pixels>>>()),
      menu_focus(new_focus(app)),
      thread_menu_focus(new_focus(app)),
      thread_rows_focus(new_focus(app).tab_stop(true)),
      thread_menu_rows_focus(new_focus(app)),
      arrange_rows_focus(new_focus(app)),
      branch_focus(new_focus(app)),
      context_focus(new_focus(app)),
      limits_focus(new_focus(app)),
      branch_menu(std::move(menu)),
      parsed(std::make_shared<ParsedReplies>()) {}

Ai::~Ai() {
  // Members would go in reverse; the panel lets go of its threads and
  // inputs first, then closes its page before its tasks and observers end.
  file_pages.clear();
  threads.clear();
  subscriptions.clear();
  page = PanelPage();
  import = Import();
  usage_task.reset();
  pump = {};
  persistence.reset();
  save_on_notify = {};
  activation_watch = {};
  ticker = {};
  snooze_wake.reset();
  reveals.clear();
  keystrokes = {};
}

Ai Ai::make(std::filesystem::path project, const std::shared_ptr<EngineLink>& engine,
            std::optional<std::filesystem::path> database, fendrel::Window& window, Cx& cx) {
  fendrel::App& app = cx.app();
  std::vector<fendrel::Subscription> subscriptions;

  // 1. The six inputs; three are subscribed as soon as they exist.
  fendrel::Entity<TextInput> search = text_input("Search thread titles and messages", window, app);
  fendrel::Entity<TextInput> find_text = text_input("Find in thread", window, app);
  subscriptions.push_back(cx.subscribe_in<InputEvent>(
      find_text, window, [](Ai& ai, auto&, const InputEvent& event, fendrel::Window& window, Cx& cx) {
        if (changed(event))
          ai.find_changed(window, cx);
      }));
  fendrel::Entity<TextInput> rename = text_input("Thread name", window, app);
  fendrel::Entity<TextInput> group = text_input("New group name", window, app);
  fendrel::Entity<TextInput> model = text_input("Search models", window, app);
  subscriptions.push_back(
      cx.subscribe_in<InputEvent>(model, window, [](Ai& ai, auto&, const InputEvent& event, fendrel::Window&, Cx& cx) {
        if (!changed(event))
          return;
        ai.reset_model_cursor(cx);
        cx.notify();
      }));
  fendrel::Entity<TextInput> capability = text_input("Search this list", window, app);
  subscriptions.push_back(cx.subscribe_in<InputEvent>(
      capability, window, [](Ai& ai, auto&, const InputEvent& event, fendrel::Window&, Cx& cx) {
        if (!changed(event))
          return;
        ai.capability_list.scroll_to_item(0, fendrel::ItemScrollAlignment::Top);
        cx.notify();
      }));

  // 2. The branch picker, with two inputs of its own.
  BranchMenu menu = BranchMenu::make(window, cx);

  // 3. The remaining subscriptions.
  for (const fendrel::Entity<TextInput>* input : {&menu.search, &menu.name}) {
    subscriptions.push_back(cx.subscribe_in<InputEvent>(
        *input, window,
        [](Ai& ai, const fendrel::Entity<TextInput>& emitter, const InputEvent& event, fendrel::Window&, Cx& cx) {
          if (!changed(event))
            return;
          BranchMenu& branches = ai.branch_menu;
          if (emitter == branches.search) {
            // A typed name highlights its first match, so Enter switches
            // to it at once; an emptied search highlights nothing.
            const std::string text = emitter.read(cx.app()).text().to_string();
            if (text.find_first_not_of(" \t\r\n\f\v") != std::string::npos)
              branches.selected = 0;
            else
              branches.selected.reset();
            branches.scroll.request_scroll_to_item(0, fendrel::ItemScrollAlignment::Top);
          }
          branches.error.reset();
          cx.notify();
        }));
  }
  subscriptions.push_back(cx.subscribe_in<InputEvent>(
      search, window, [](Ai& ai, auto&, const InputEvent& event, fendrel::Window& window, Cx& cx) {
        if (changed(event))
          ai.search_changed(window, cx);
      }));
  subscriptions.push_back(cx.subscribe_in<InputEvent>(
      group, window, [](Ai& ai, auto&, const InputEvent& event, fendrel::Window& window, Cx& cx) {
        if (changed(event))
          cx.notify();
        // Enter saves the group's new name in the group menu, else makes
        // the group on the thread menu's group page.
        if (event.kind == InputEvent::Kind::EnterPressed) {
          if (ai.renaming_group && ai.group_naming)
            ai.rename_group(window, cx);
          else
            ai.create_group(window, cx);
        }
      }));
  subscriptions.push_back(cx.subscribe_in<InputEvent>(
      rename, window, [](Ai& ai, auto&, const InputEvent& event, fendrel::Window& window, Cx& cx) {
        switch (event.kind) {
          case InputEvent::Kind::Changed:
            cx.notify();
            return;
          case InputEvent::Kind::Focused:
          case InputEvent::Kind::Blurred:
            return;
          case InputEvent::Kind::EnterPressed:
            ai.rename_thread(window, cx);
            return;
        }
      }));

  accounts::Panel accounts_panel = accounts::Panel::make(window, cx);
  Ai ai(std::move(menu), std::move(accounts_panel), std::move(search), std::move(find_text), std::move(rename),
        std::move(group), std::move(model), std::move(capability), app);
  ai.project = std::move(project);
  ai.subscriptions = std::move(subscriptions);

  // 4. The first thread.
  ai.threads.push_back(thread(0, fendrel::SharedString("New thread"), {}, window, cx));
  if (std::optional<protocol::Provider> remembered = ai.chosen(app))
    ai.threads.front().start_as_chosen(*remembered, app);
  ai.next_id = 1;

  // 5. The engine page and its pump.
  ai.engine_link = engine;
  if (engine) {
    std::shared_ptr<EnginePage> page(engine->subscribe());
    if (page) {
      ai.page = PanelPage(page);
      ai.pump = cx.spawn_in(window, [page](fendrel::WeakEntity<Ai> weak, fendrel::AsyncWindowContext async) {
        return pump_events<Ai>(page, std::move(weak), std::move(async));
      });
    }
  }

  // 6. Copies of attachments go beside the database; a panel that saves
  // nothing keeps them in its project.
  if (database && database->has_parent_path())
    ai.attachments_dir = database->parent_path() / "attachments";
  else
    ai.attachments_dir = ai.project / "attachments";

  // 7. The saved conversations.
  if (database) {
    ai.persistence.emplace(*database);
    ai.load_saved(*database, ai.project, window, cx);
  }

  // 8. The observers.
  ai.save_on_notify = cx.observe_self([](Ai& panel, Cx& cx) { panel.queue_save(cx); });
  std::move(cx.template observe_global<LiveLimits>([](Ai&, Cx& cx) { cx.notify(); })).detach();
  std::move(cx.template observe_global<github::Branches>([](Ai&, Cx& cx) { cx.notify(); })).detach();
  ai.activation_watch = ai.watch_window(window, cx);

  // 9. The one-second ticker.
  ai.ticker = cx.spawn([](fendrel::WeakEntity<Ai> weak, fendrel::AsyncApp async) {
    return run_ticker(std::move(weak), std::move(async));
  });

  // 10. The keystroke interceptor.
  ai.keystrokes = app.intercept_keystrokes(
      [weak = cx.weak_entity()](const fendrel::KeystrokeEvent& event, fendrel::Window& window, fendrel::App& app) {
        if (std::optional<fendrel::Entity<Ai>> panel = weak.upgrade())
          app.update_entity(*panel, [&](Ai& ai, Cx& cx) { ai.intercept_keystroke(event, window, cx); });
        return true;
      });

  // 11. The project folder's branch. A folder that is not there holds no
  // repository, which is known at once rather than after the reading.
  std::error_code unknown;
  if (!std::filesystem::exists(ai.project, unknown) && !unknown)
    ai.project_branch_read = true;
  ai.refresh_project_branch(ai.project, cx);
  return ai;
}

bool Ai::busy() const { return persistence && (persistence->loading || persistence->failed); }

fendrel::Subscription Ai::watch_window(fendrel::Window& window, Cx& cx) {
  return cx.observe_window_activation(window, [](Ai& ai, fendrel::Window& window, Cx& cx) {
    if (window.is_window_active())
      ai.read_pull_request(std::chrono::seconds(30), cx);
    else
      ai.alt_held = false;
    cx.notify();
  });
}

void Ai::tick(Cx& cx) {
  check_snooze_wake(cx);
  if (selected < threads.size()) {
    const Thread& current = threads[selected];
    read_limits(current.provider, current.options.account, false, cx);
  }
  // Only a branch never read yet is fetched here: its reading then ages
  // with the selections and activations that ask again.
  read_pull_request(github::k_any_age, cx);
  if (settings_open)
    return;
  for (const Thread& thread : threads) {
    if (thread.busy) {
      cx.notify();
      return;
    }
  }
}

}  // namespace desktop::ai
