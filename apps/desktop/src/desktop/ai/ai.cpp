// Building the agent panel: its inputs and their subscriptions, the first
// thread, the engine page and its pump, the observers, the ticker and the
// keystroke interceptor, and the plain read-out it draws for now.
#include "desktop/ai/ai.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "desktop/ai/limits/live_limits.h"
#include "desktop/ai/pump.h"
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

// The text of one thread row of the read-out.
std::string row_text(const Thread& thread) {
  std::string text(thread.title.view());
  text += " — ";
  text += thread.status_caption();
  return text;
}

std::string_view role_label(Role role) {
  switch (role) {
    case Role::User:
      return "You";
    case Role::Assistant:
      return "Agent";
    case Role::Reasoning:
      return "Reasoning";
  }
  return "";
}

// The read-out shows the head of a long message: one frame never lays out
// a whole stream.
constexpr std::size_t k_shown_bytes = 4000;
// The most messages the read-out draws, the newest.
constexpr std::size_t k_shown_messages = 200;

std::string_view shown_part(std::string_view body) {
  if (body.size() <= k_shown_bytes)
    return body;
  std::size_t end = k_shown_bytes;
  while (end > 0 && (static_cast<unsigned char>(body[end]) & 0xC0) == 0x80)
    --end;
  return body.substr(0, end);
}

fendrel::Div column() {
  fendrel::Div made = fendrel::div();
  made.style().display = fendrel::Display::Flex;
  made.style().flex_direction = fendrel::FlexDirection::Column;
  return made;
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
      settings_focus(new_focus(app)),
      usage_roots(usage_history::Roots::system()),
      capability_input(std::move(capability)),
      accounts(std::move(accounts_panel)),
      options_focus(new_focus(app)),
      model_input(std::move(model)),
      options_size(std::make_shared<std::optional<fendrel::Size<fendrel::Pixels>>>()),
      menu_focus(new_focus(app)),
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
  fendrel::Entity<TextInput> search = text_input("Search threads…", window, app);
  fendrel::Entity<TextInput> find_text = text_input("Find in thread", window, app);
  subscriptions.push_back(cx.subscribe_in<InputEvent>(
      find_text, window, [](Ai& ai, auto&, const InputEvent& event, fendrel::Window& window, Cx& cx) {
        if (changed(event))
          ai.find_changed(window, cx);
      }));
  fendrel::Entity<TextInput> rename = text_input("New thread name", window, app);
  fendrel::Entity<TextInput> group = text_input("New group", window, app);
  fendrel::Entity<TextInput> model = text_input("Search models…", window, app);
  subscriptions.push_back(
      cx.subscribe_in<InputEvent>(model, window, [](Ai& ai, auto&, const InputEvent& event, fendrel::Window&, Cx& cx) {
        if (!changed(event))
          return;
        ai.reset_model_cursor(cx);
        cx.notify();
      }));
  fendrel::Entity<TextInput> capability = text_input("Search names, descriptions, and paths…", window, app);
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
  for (const fendrel::Entity<TextInput>* input : {&menu.search, &menu.new_branch}) {
    subscriptions.push_back(cx.subscribe_in<InputEvent>(
        *input, window,
        [](Ai& ai, const fendrel::Entity<TextInput>& emitter, const InputEvent& event, fendrel::Window&, Cx& cx) {
          if (!changed(event))
            return;
          BranchMenu& branches = ai.branch_menu;
          if (emitter == branches.search) {
            const std::string text = emitter.read(cx.app()).text().to_string();
            branches.has_query = text.find_first_not_of(" \t\r\n\f\v") != std::string::npos;
            branches.cursor = 0;
            branches.list.scroll_to_item(0, fendrel::ItemScrollAlignment::Top);
          }
          branches.error.reset();
          cx.notify();
        }));
  }
  subscriptions.push_back(cx.subscribe_in<InputEvent>(
      search, window, [](Ai& ai, auto&, const InputEvent& event, fendrel::Window&, Cx& cx) {
        if (!changed(event))
          return;
        ai.search_cursor = 0;
        ai.search_rows.request_scroll_to_item(0, fendrel::ItemScrollAlignment::Top);
        ai.search_history(cx);
        // The palette's file and issue searches join here with the thread
        // list.
        cx.notify();
      }));
  subscriptions.push_back(cx.subscribe_in<InputEvent>(
      group, window, [](Ai&, auto&, const InputEvent& event, fendrel::Window&, Cx& cx) {
        if (changed(event))
          cx.notify();
      }));
  subscriptions.push_back(cx.subscribe_in<InputEvent>(
      rename, window, [](Ai&, auto&, const InputEvent& event, fendrel::Window&, Cx& cx) {
        switch (event.kind) {
          case InputEvent::Kind::Changed:
            cx.notify();
            return;
          case InputEvent::Kind::Focused:
          case InputEvent::Kind::Blurred:
            return;
          case InputEvent::Kind::EnterPressed:
            // Committing the rename joins here with the thread list.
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
  if (engine) {
    std::shared_ptr<EnginePage> page(engine->subscribe());
    if (page) {
      ai.page = PanelPage(page);
      ai.pump = cx.spawn_in(window, [page](fendrel::WeakEntity<Ai> weak, fendrel::AsyncWindowContext async) {
        return pump_events<Ai>(page, std::move(weak), std::move(async));
      });
    }
  }

  // 6. Pasted attachments go beside the database, else into the project.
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

  // 11. The project folder's branch.
  ai.refresh_project_branch(ai.project, cx);
  return ai;
}

fendrel::Subscription Ai::watch_window(fendrel::Window& window, Cx& cx) {
  return cx.observe_window_activation(window, [](Ai& ai, fendrel::Window& window, Cx& cx) {
    // The pull-request reading of the selected branch joins here with the
    // source-control model.
    if (!window.is_window_active())
      ai.alt_held = false;
    cx.notify();
  });
}

void Ai::tick(Cx& cx) {
  if (selected < threads.size()) {
    const Thread& current = threads[selected];
    read_limits(current.provider, current.options.account, false, cx);
  }
  if (settings_open)
    return;
  for (const Thread& thread : threads) {
    if (thread.busy) {
      cx.notify();
      return;
    }
  }
}

fendrel::Div Ai::render(fendrel::Window& window, Cx& cx) {
  const tavrolith_ui::theme::Palette palette =
      cx.app().has_global<tavrolith_ui::theme::Palette>()
          ? cx.app().global<tavrolith_ui::theme::Palette>()
          : tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, false);
  // Beside the sidebar the read-out keeps the newest messages in view above
  // the composer; alone it lists the threads and the transcript from the
  // top.
  const bool beside = sidebar_visible;
  fendrel::Div panel = column();
  if (beside)
    panel.style().size = fendrel::SizeRefinement<fendrel::Length>{fendrel::Length(fendrel::relative(1)),
                                                                  fendrel::Length(fendrel::relative(1))};
  // The window's thread keys (previous, next, back, forward, Alt+digit)
  // bind in the panel's context.
  panel = auto(std::move(panel)).key_context(fendrel::KeyContext::parse("TavrolithAi"));
  panel.push_child(fendrel::into_any_element(engine_notice(palette, cx)));
  if (std::optional<fendrel::AnyElement> notice = storage_notice(palette, cx))
    panel.push_child(std::move(*notice));
  // While the saved conversations load, their placeholders take the place
  // of the threads and the transcript.
  if (persistence && persistence->loading) {
    panel.push_child(loading_view(palette));
    return panel;
  }

  fendrel::Div transcript = column();
  std::vector<fendrel::AnyElement> parts;
  if (!beside) {
    fendrel::Div rows = column();
    for (const Thread& thread : threads)
      rows.push_child(fendrel::into_any_element(fendrel::div().child(fendrel::SharedString(row_text(thread)))));
    parts.push_back(fendrel::into_any_element(std::move(rows)));
  }
  if (selected < threads.size()) {
    const Thread& current = threads[selected];
    if (std::optional<fendrel::AnyElement> earlier = earlier_messages(current, palette, cx))
      parts.push_back(std::move(*earlier));
    if (current.messages->empty() && current.history_start > 0 && current.loading_history)
      transcript.push_child(thread_placeholder(palette));
    // A frame draws the newest messages only: a thread whose whole history
    // was read holds them all.
    const std::vector<Message>& messages = *current.messages;
    const std::size_t first = messages.size() > k_shown_messages ? messages.size() - k_shown_messages : 0;
    for (std::size_t i = first; i < messages.size(); ++i) {
      const Message& message = messages[i];
      std::string text(role_label(message.role));
      text += ": ";
      const std::string_view shown = shown_part(message.body.view());
      text += shown;
      if (shown.size() < message.body.view().size())
        text += "…";
      transcript.push_child(fendrel::into_any_element(fendrel::div().child(fendrel::SharedString(std::move(text)))));
    }
  }
  if (beside) {
    fendrel::StyleRefinement& s = transcript.style();
    s.flex_grow = 1.0f;
    s.min_size.height = fendrel::Length(fendrel::px(0));
    s.justify_content = fendrel::AlignContent::FlexEnd;
    s.overflow.x = fendrel::Overflow::Hidden;
    s.overflow.y = fendrel::Overflow::Hidden;
  }
  parts.push_back(fendrel::into_any_element(std::move(transcript)));
  // The open requests of the selected thread, until the composer places
  // them above its text area.
  if (selected < threads.size() && !threads[selected].pending.empty()) {
    const Thread& current = threads[selected];
    const fendrel::SharedString mono = cx.app().has_global<fendrel_component::theme::Theme>()
                                           ? cx.app().global<fendrel_component::theme::Theme>().mono_font_family
                                           : fendrel::SharedString::from_static("DejaVu Sans Mono");
    const std::string draft = current.composer.read(cx.app()).text().to_string();
    const float base_height = std::count(draft.begin(), draft.end(), '\n') >= 3 ? 80.0f : 150.0f;
    parts.push_back(pending_requests(current, palette, mono, base_height, cx));
  }
  // The notice of a turn that ended badly, the queue and the stash, until
  // the composer places them in its details.
  if (std::optional<fendrel::AnyElement> notice = turn_notice(window, cx))
    parts.push_back(std::move(*notice));
  if (std::optional<fendrel::AnyElement> queued = queue_panel(window, cx))
    parts.push_back(std::move(*queued));
  if (std::optional<fendrel::AnyElement> stashed = stash_panel(window, cx))
    parts.push_back(std::move(*stashed));
  // The current thread's composer, until the composer's own layout places
  // it: typing and Enter reach it, and the panel's keys with it.
  if (beside && selected < threads.size() && !threads[selected].archived) {
    fendrel::Div box = fendrel::div();
    fendrel::StyleRefinement& s = box.style();
    s.flex_shrink = 0.0f;
    s.margin.top = fendrel::Length(fendrel::px(8));
    s.margin.bottom = fendrel::Length(fendrel::px(12));
    s.margin.right = fendrel::Length(fendrel::px(12));
    s.padding = fendrel::EdgesRefinement<fendrel::DefiniteLength>::all(fendrel::DefiniteLength(fendrel::px(8)));
    s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(12)));
    s.border_widths = fendrel::EdgesRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(1)));
    s.border_color = palette.border;
    s.background = fendrel::Fill(palette.card);
    parts.push_back(fendrel::into_any_element(std::move(box).child(threads[selected].composer)));
  }

  if (!beside) {
    for (fendrel::AnyElement& part : parts)
      panel.push_child(std::move(part));
  } else {
    fendrel::Div main = column();
    main.style().flex_grow = 1.0f;
    main.style().flex_basis = fendrel::Length(fendrel::px(0));
    main.style().min_size.width = fendrel::Length(fendrel::px(0));
    main.style().padding.left = fendrel::DefiniteLength(fendrel::px(16));
    for (fendrel::AnyElement& part : parts)
      main.push_child(std::move(part));
    fendrel::Div body = fendrel::div();
    body.style().display = fendrel::Display::Flex;
    body.style().flex_direction = fendrel::FlexDirection::Row;
    body.style().flex_grow = 1.0f;
    body.style().min_size.height = fendrel::Length(fendrel::px(0));
    // FIXME: the sidebar goes into the panel's own regions, with its
    // divider, once the panel is laid out; until then it stands beside the
    // read-out.
    body.push_child(fendrel::into_any_element(thread_sidebar(window.viewport_size().height.value(), window, cx)));
    body.push_child(fendrel::into_any_element(std::move(main)));
    panel.push_child(fendrel::into_any_element(std::move(body)));
  }
  // The number hints of the thread list follow Alt wherever the focus is
  // inside the panel.
  return std::move(panel).on_modifiers_changed(cx.listener<fendrel::ModifiersChangedEvent>(
      [](Ai& ai, const fendrel::ModifiersChangedEvent& event, fendrel::Window&, Cx& cx) {
        ai.note_modifiers(event.modifiers, cx);
      }));
}

}  // namespace desktop::ai
