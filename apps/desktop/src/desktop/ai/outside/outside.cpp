// Outside sessions copied into threads: the conversion of their messages,
// the copy itself, the naming of an imported Claude Code thread's messages
// and the end of every wait when the engine stops.
#include "desktop/ai/outside/outside.h"

#include <algorithm>
#include <tuple>

#include "desktop/ai/ai.h"
#include "desktop/ai/import/import.h"
#include "base/text.h"
#include "desktop/ai/messages/messages.h"
#include "desktop/projects/projects.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/window.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/dialog/dialog.h"
#include "fendrel_component/root/window_state.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/soft/soft.h"
#include "tavrolith_ui/theme/palette.h"
#include "desktop/ai/work/work.h"
#include "engine/protocol/command.h"

namespace desktop::ai {

namespace protocol = engine::protocol;

// Turns sessions that an agent's CLI keeps into threads of the panel, and draws the dialog in
// which one is picked. A request starts in list_outside, open_outside_session or name_imported;
// each takes a new number from outside.check, sends a command and returns, and the answer arrives
// later as an engine event. An opened session then passes through copied_thread, which has
// past_messages number its prompts and replies. The dialog keeps no state of its own: it reads
// Outside, so a change there must be followed by a notify or refresh to be seen. Since the counter
// is shared, a new request makes the answer to an earlier listing or opening stale.
std::pair<std::vector<Message>, std::uint64_t> outside::past_messages(const std::vector<protocol::PastMessage>& past,
                                                                     std::int64_t time) {
  std::vector<Message> out;
  out.reserve(past.size());
  // Counts the user messages that carry a turn. A user message without one gets no id and does not
  // raise the count, so replies after it stay under the previous number.
  std::uint64_t prompts = 0;
  bool numbered = false;
  for (const protocol::PastMessage& message : past) {
    Message made;
    made.role = message.user ? Role::User : Role::Assistant;
    made.body = fendrel::SharedString(message.text);
    if (message.user) {
      // With turns "a" and "b", the ids run "1:prompt:a", "1:reply", "2:prompt:b", "2:reply".
      // Several replies to one prompt share the same id.
      if (message.turn) {
        ++prompts;
        numbered = true;
        made.provider_id = std::to_string(prompts) + ":prompt:" + *message.turn;
      }
    } else if (numbered) {
      // Replies that come before the first numbered prompt are skipped here: they keep no id and
      // no end time.
      made.provider_id = std::to_string(prompts) + ":reply";
      // The end time is kept at 1 or more, so a missing or zero time still marks the reply as
      // ended: 0 and 1 give 1, while 500 stays 500.
      made.ended = time < 2 ? 1 : time;
    }
    out.push_back(std::move(made));
  }
  return {std::move(out), prompts};
}

// Builds the thread but does not add it to the list; apply_session_opened inserts, selects and
// saves it. It reads the selected thread for its options, so it has to run before the selection
// changes.
Thread Ai::copied_thread(protocol::Provider provider, const protocol::SavedSession& session,
                         std::optional<std::string> copy, const std::vector<protocol::PastMessage>& past,
                         fendrel::Window& window, Cx& cx) {
  auto [messages, prompts] = outside::past_messages(past, session.updated);
  // Titles come from outside: one line, never markup.
  std::string title = work::one_line(session.title, 120);
  // Tested after the shortening to one line, so a title made of nothing but white space gets the
  // stand-by name too.
  if (base::unicode::is_blank(title))
    title = "Imported chat";
  Thread made = thread(next_id, fendrel::SharedString(title), std::move(messages), window, cx);
  ++next_id;
  // The messages have just been numbered from the session itself, so name_imported must not ask
  // for the same session again.
  outside.refreshed.insert(made.id);
  made.named = true;
  // The selection may lie past the end, for instance when there are no threads; the pointer is
  // then null and the defaults below apply.
  const Thread* current = selected < threads.size() ? &threads[selected] : nullptr;
  if (current && current->provider == provider) {
    made.options = current->options;
  } else {
    // Options chosen for one agent do not carry over to another. The mode is the exception, while
    // the permission goes back to Standard, so a wider permission given to one agent is not handed
    // to the next.
    made.options = protocol::SessionOptions{};
    made.options.mode = current ? current->options.mode : protocol::Mode::Agent;
    made.options.permission = protocol::Permission::Standard;
  }
  made.provider = provider;
  // A Claude thread starts without a session id and records the original as the point to fork
  // from. For another agent the engine has already made the copy, and the thread continues that
  // copy's id.
  if (provider == protocol::Provider::Claude)
    made.fork_at = session.id;
  else
    made.session_id = std::move(copy);
  // This is the id of the original, not of the copy. open_outside_session compares against it to
  // find this thread when the same session is picked again.
  made.imported = session.id;
  made.turn = prompts;
  return made;
}

// Gives the messages of an older import the ids and turn count that past_messages would have given
// them. It asks the engine to open the original session again; apply_session_opened compares the
// texts and fills in the ids. A thread that does not qualify is left alone without an error.
void Ai::name_imported(std::uint64_t id, Cx& cx) {
  // The request below raises outside.check, which would make a pending listing or opening stale,
  // so it waits while the dialog is open or a session is opening. A refresh blocks another one
  // just while its number is the latest: {5, 12} blocks at check 5, but no longer at 6.
  if (outside.dialog_open || outside.opening || (outside.refreshing && outside.refreshing->first == outside.check))
    return;
  if (outside.refreshed.contains(id))
    return;
  const std::optional<std::size_t> index = thread_index(id);
  if (!index)
    return;
  Thread& thread = threads[*index];
  // Qualifying means a Claude import that has not run since: no turn counted, no session of its
  // own, and still set to fork from the very session it came from.
  if (thread.provider != protocol::Provider::Claude || thread.turn != 0 || thread.session_id || !thread.imported ||
      thread.fork_at != thread.imported)
    return;
  // The comparison needs the messages from the very first one. When the thread is loaded from its
  // start the request can go out; otherwise the history is read first, in the last step below.
  if (thread.history_start == 0) {
    const std::uint64_t check = ++outside.check;
    // Recorded only once the command is sent, so a failed send leaves no refresh waiting for an
    // answer.
    if (page.send(protocol::command::OpenSession{page.id(), check, protocol::Provider::Claude, project, *thread.imported}))
      outside.refreshing = std::pair{check, id};
    cx.notify();
    return;
  }
  if (!thread.messages->empty())
    if (std::optional<fendrel::Task<base::Result<void>>> reading = read_history(id, true, cx))
      reading->detach();
}

// Called when the connection is lost, because no answer to a pending request will come. A failed
// opening keeps the listed sessions, so the rows stay under the error; a failed listing clears
// them.
void Ai::outside_stopped(std::optional<std::string> reason, Cx& cx) {
  const std::string message = reason ? *reason : std::string(import::k_engine_stopped);
  if (outside.opening) {
    outside.opening.reset();
    outside.error = message;
    cx.notify();
  } else if (outside.waiting) {
    outside.sessions.clear();
    outside.error = message;
    cx.notify();
  }
  outside.waiting = false;
  // A refresh ends silently, and its thread is not put into outside.refreshed, so name_imported
  // may ask for it again.
  outside.refreshing.reset();
}

}  // namespace desktop::ai

// The sessions dialog and its operations.

namespace desktop::ai {

namespace {

namespace root = fendrel_component::root;
using fendrel_component::button::Button;

// Falls back to a fixed palette when the app has set none, so the dialog can be drawn either way.
tavrolith_ui::theme::Palette palette_of(const fendrel::App& app) {
  return app.has_global<tavrolith_ui::theme::Palette>()
             ? app.global<tavrolith_ui::theme::Palette>()
             : tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, false);
}

// A line of the dialog, which a screen reader reads as a label (a node
// needs the element's id).
fendrel::Stateful<fendrel::Div> small_text(const char* id, std::string text, fendrel::Hsla color) {
  fendrel::Div line = fendrel::div();
  line.style().text.font_size = fendrel::AbsoluteLength(fendrel::px(12));
  line.style().text.color = color;
  const fendrel::SharedString shown(std::move(text));
  // The id comes last because it turns the plain Div into the Stateful one this function returns.
  return auto(std::move(line)).role(fendrel::A11yRole::Label).aria_label(shown).child(shown).id(id);
}

fendrel::Div column(float gap) {
  fendrel::Div out = fendrel::div().display(fendrel::Display::Flex);
  out.style().flex_direction = fendrel::FlexDirection::Column;
  out.style().gap = fendrel::SizeRefinement<fendrel::DefiniteLength>{fendrel::DefiniteLength(fendrel::px(gap)),
                                                                     fendrel::DefiniteLength(fendrel::px(gap))};
  return out;
}

// The dialog's callbacks hold the panel weakly, so an open dialog does not keep it alive. Once the
// panel is gone, the call does nothing.
template <class F>
void with_panel(const fendrel::WeakEntity<Ai>& weak, fendrel::App& app, F&& f) {
  if (std::optional<fendrel::Entity<Ai>> alive = weak.upgrade())
    alive->update(app, std::forward<F>(f));
}

// Rebuilt from `Outside` on every frame; empty once the panel is gone.
root::DialogBuilder outside_dialog(fendrel::WeakEntity<Ai> weak) {
  // The builder captures just the weak handle. Whatever it shows is read anew on each run, so no
  // copy of the state can grow old in it.
  return root::dialog_builder([weak](fendrel_component::dialog::Dialog dialog, fendrel::Window&, fendrel::App& app) {
    dialog = auto(std::move(dialog))
                 .width(fendrel::px(460))
                 .title("Open a CLI session")
                 .on_close([weak](const fendrel::ClickEvent&, fendrel::Window&, fendrel::App& capp) {
                   // open_outside returns at once while this flag is set, so each way of closing
                   // the dialog has to clear it.
                   with_panel(weak, capp, [](Ai& ai, Ai::Cx& cx) {
                     ai.outside.dialog_open = false;
                     cx.notify();
                   });
                 });
    const std::optional<fendrel::Entity<Ai>> panel = weak.upgrade();
    if (!panel)
      return dialog;
    const Ai& ai = panel->read(app);
    const Outside& state = ai.outside;
    const tavrolith_ui::theme::Palette palette = palette_of(app);
    // While a session is opening, the agent buttons and the rows are disabled. A new listing would
    // take a newer check number, and the answer to the opening would then be dropped.
    const bool opening = state.opening.has_value();

    fendrel::Div providers = fendrel::div().display(fendrel::Display::Flex);
    providers.style().gap = fendrel::SizeRefinement<fendrel::DefiniteLength>{fendrel::DefiniteLength(fendrel::px(4)),
                                                                             fendrel::DefiniteLength(fendrel::px(4))};
    for (const auto& [id, provider, mark] :
         {std::tuple{"ai-outside-codex", protocol::Provider::Codex, tavrolith_ui::components::Symbol::OpenaiMark},
          std::tuple{"ai-outside-claude", protocol::Provider::Claude, tavrolith_ui::components::Symbol::ClaudeMark}}) {
      // The click handler runs long after this loop has ended, so it captures a copy of the value.
      const protocol::Provider chosen = provider;
      Button button = Button(fendrel::ElementId(fendrel::SharedString::from_static(id)))
                          .icon(tavrolith_ui::components::icon(mark))
                          .icon_size(fendrel_component::styled::ComponentSize::custom(fendrel::px(14)))
                          .label(std::string(protocol::display_name(provider)))
                          .selected(state.listing == provider)
                          .disabled(opening)
                          .on_click([weak, chosen](const fendrel::ClickEvent&, fendrel::Window& w, fendrel::App& capp) {
                            with_panel(weak, capp, [&](Ai& a, Ai::Cx& cx) { a.list_outside(chosen, cx); });
                            w.refresh();
                          });
      providers = auto(std::move(providers)).child(std::move(button));
    }

    const std::string name(protocol::display_name(state.listing));
    fendrel::Div body = column(10);
    body = auto(std::move(body))
               .child(std::move(providers))
               .child(small_text("ai-outside-intro", name + " sessions for " + projects::folder_name(ai.project) +
                                     ", newest first. Tavrolith opens a copy, so the original stays with the CLI.",
                                 palette.muted));
    if (state.error)
      body = auto(std::move(body)).child(small_text("ai-outside-error", work::one_line(*state.error, 300), palette.danger));
    // An error takes the place of both notes but not of the list: after a failed opening the rows
    // are still shown below it, and another can be picked.
    if (state.waiting && !state.error) {
      body = auto(std::move(body)).child(small_text("ai-outside-note", "Loading sessions…", palette.muted));
    } else if (state.sessions.empty() && !state.error) {
      body = auto(std::move(body)).child(small_text("ai-outside-note", "No " + name + " sessions for this folder yet.", palette.muted));
    } else if (!state.sessions.empty()) {
      fendrel::Div list = column(0);
      list.style().max_size.height = fendrel::Length(fendrel::px(320));
      list.style().overflow.y = fendrel::Overflow::Scroll;
      // The position makes each row's element id unique within the list.
      std::size_t position = 0;
      for (const auto& [provider, session] : state.sessions) {
        const bool this_one = state.opening && state.opening->second.id == session.id;
        const fendrel::SharedString detail(this_one ? std::string("Opening a copy…")
                                                    : messages::message_time(session.updated).value_or(std::string()));
        // The list may be cleared or replaced before the click arrives, so the handler owns a copy
        // of the session instead of pointing into the state.
        const protocol::SavedSession picked = session;
        // The row's second line is read with its title.
        Button row = tavrolith_ui::components::menu_row(
                         fendrel::ElementId::named_integer(fendrel::SharedString::from_static("ai-outside-session"),
                                                           position),
                         fendrel::SharedString(work::one_line(session.title, 120)), detail, false, app)
                         .accessibility_description(detail)
                         .disabled(opening)
                         .on_click([weak, picked](const fendrel::ClickEvent&, fendrel::Window& w, fendrel::App& capp) {
                           if (std::optional<fendrel::Entity<Ai>> alive = weak.upgrade())
                             alive->update(capp, [&](Ai& a, Ai::Cx& cx) { a.open_outside_session(picked, w, cx); });
                           w.refresh();
                         });
        list = auto(std::move(list)).child(std::move(row));
        ++position;
      }
      // Its edges fade while more rows lie beyond them.
      body = auto(std::move(body))
                 .child(tavrolith_ui::soft::soft_scroll(std::move(list).id("ai-outside-list"),
                                                        tavrolith_ui::soft::floating_fade_color(app)));
    }
    fendrel::Div footer = fendrel::div().display(fendrel::Display::Flex);
    footer.style().justify_content = fendrel::AlignContent::FlexEnd;
    footer = auto(std::move(footer))
                 .child(Button(fendrel::ElementId(fendrel::SharedString::from_static("ai-outside-close")))
                            .label(std::string("Close"))
                            .on_click([weak](const fendrel::ClickEvent&, fendrel::Window& w, fendrel::App& capp) {
                              with_panel(weak, capp, [](Ai& a, Ai::Cx& cx) {
                                a.outside.dialog_open = false;
                                cx.notify();
                              });
                              root::WindowExt::close_dialog(w, capp);
                            }));
    return auto(std::move(dialog)).child(std::move(body)).footer(std::move(footer));
  });
}

}  // namespace

// Asks for the sessions of one agent and shows the dialog as loading until the answer with this
// number arrives. It must not be called while a session is opening; open_outside checks for that,
// and the disabled buttons prevent it in the dialog.
void Ai::list_outside(protocol::Provider provider, Cx& cx) {
  const std::vector<std::string> known = known_sessions();
  const std::uint64_t check = ++outside.check;
  outside.listing = provider;
  // Emptied at once, so rows of the agent listed before do not stand under the new agent's name.
  outside.sessions.clear();
  outside.waiting = true;
  base::Result<void> sent = page.send(protocol::command::ListSessions{page.id(), check, provider, project, known});
  if (sent) {
    outside.error.reset();
  } else {
    // No answer follows a command that was not sent, so the wait ends here and the dialog shows
    // the reason.
    outside.error = sent.error().message;
    outside.waiting = false;
  }
  cx.notify();
}

void Ai::open_outside(fendrel::Window& window, Cx& cx) {
  if (outside.dialog_open)
    return;
  outside.dialog_open = true;
  // With an opening still under way the dialog shows its state as it is. A new listing would
  // outdate the number that the opening waits for.
  if (!outside.opening) {
    // Starts with the agent of the selected thread if that is Claude, and with Codex in every
    // other case, including when no thread is selected.
    const bool claude = selected < threads.size() && threads[selected].provider == protocol::Provider::Claude;
    list_outside(claude ? protocol::Provider::Claude : protocol::Provider::Codex, cx);
  }
  const fendrel::WeakEntity<Ai> weak = cx.weak_entity();
  static_cast<void>(root::WindowState::try_update(window, cx.app(),
                                                  [&](root::WindowState& state, fendrel::Window& w, auto& scx) {
                                                    state.open_dialog(outside_dialog(weak), w, scx);
                                                  }));
  cx.notify();
}

// Takes the session by value because it is moved into outside.opening, from where
// apply_session_opened later reads the title, time and id for the new thread.
void Ai::open_outside_session(protocol::SavedSession session, fendrel::Window& window, Cx& cx) {
  if (outside.opening)
    return;
  // A session a thread already holds is not copied twice: its thread is
  // selected instead.
  for (std::size_t i = 0; i < threads.size(); ++i) {
    const Thread& thread = threads[i];
    // An optional id that is not set compares unequal to the session's id, so new threads without
    // any session never match. Sessions that the thread has since replaced count as held too.
    if (thread.imported == session.id || thread.session_id == session.id || thread.fork_at == session.id ||
        std::ranges::find(thread.replaced, session.id) != thread.replaced.end()) {
      if (outside.dialog_open) {
        outside.dialog_open = false;
        root::WindowExt::close_dialog(window, cx.app());
      }
      reveal_thread(i, cx);
      select_thread(i, window, cx);
      cx.notify();
      return;
    }
  }
  const std::uint64_t check = ++outside.check;
  base::Result<void> sent =
      page.send(protocol::command::OpenSession{page.id(), check, outside.listing, project, session.id});
  if (sent) {
    outside.error.reset();
    // Set only after the send has succeeded; otherwise the dialog would stay disabled with no
    // answer to release it. The session is moved here, after the command has taken its id.
    outside.opening = std::pair{outside.listing, std::move(session)};
  } else {
    outside.error = sent.error().message;
  }
  window.refresh();
  cx.notify();
}

}  // namespace desktop::ai
