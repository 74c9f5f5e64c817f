// Handing a thread to another agent: the checks, the earlier messages read
// first, the question, and the switch with its record. Handing it straight
// back before anything was said undoes the switch.
#include <memory>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "desktop/ai/accounts/registry.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/handoff/dialog.h"
#include "desktop/ai/handoff/record.h"
#include "desktop/ai/preferences.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/window.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/checkbox.h"
#include "fendrel_component/dialog/dialog.h"
#include "fendrel_component/root/window_state.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;

// Moves a thread from one agent to another while its messages stay in place. ask_handoff screens
// the request, then either calls hand_off at once or starts handoff_after_history, which waits for
// the earlier messages and then hands off or opens handoff_dialog, whose primary button calls
// hand_off. Past ask_handoff the thread is named by id and looked up again, because the list can
// change during the waits. Positions count over the whole thread, unloaded messages included, and
// a Handoff record's position marks where one agent's part ends; handing_back, hand_off and
// reply_provider all rely on it.
std::uint64_t message_count(const Thread& thread) { return thread.history_start + thread.messages->size(); }

// True while the last handoff came from `to` and no message was added since. With history_start 0
// and 12 messages, a last record at position 12 from `to` qualifies; a thirteenth message ends
// that.
bool handing_back(const Thread& thread, protocol::Provider to) {
  return !thread.handoffs.empty() && thread.handoffs.back().position == message_count(thread) &&
         thread.handoffs.back().from == to;
}

// A coroutine, so its parameters are taken by value: they must live in its own frame across the
// wait. The panel is held weakly, so waiting does not keep it alive.
fendrel::Task<void> handoff_after_history(fendrel::WeakEntity<Ai> panel, fendrel::AsyncWindowContext async,
                                          std::optional<fendrel::Task<base::Result<void>>> loading, std::uint64_t id,
                                          protocol::Provider to, std::optional<std::string> model) {
  base::Result<void> loaded;
  // When read_history gave no task there is nothing to wait for, and the checks below run on the
  // thread as it stands.
  if (loading)
    loaded = co_await std::move(*loading);
  static_cast<void>(async.update([&](fendrel::AnyView&, fendrel::Window& window, fendrel::App& app) {
    std::optional<fendrel::Entity<Ai>> alive = panel.upgrade();
    if (!alive)
      return;
    app.update_entity(*alive, [&](Ai& ai, Ai::Cx& cx) {
      // An index taken before the wait could now point at another thread, or at none.
      const std::optional<std::size_t> index = ai.thread_index(id);
      if (!index)
        return;
      Thread& thread = ai.threads[*index];
      if (!loaded) {
        thread.error = fmt::format("The handoff needs the earlier messages: {}", loaded.error().message);
        cx.notify();
        return;
      }
      // A read that reports success can still leave earlier messages unloaded. hand_off refuses
      // such a thread without a word, so the reason is given here.
      if (thread.history_start != 0) {
        thread.error = thread.history_error
                           ? *thread.history_error
                           : std::string("Earlier messages are still loading. Hand off again once they show.");
        cx.notify();
        return;
      }
      // The question is asked unless stored preferences turn it off; with no preferences at all it
      // is asked.
      const bool confirm =
          !app.has_global<preferences::Preferences>() || app.global<preferences::Preferences>().confirm_handoff;
      if (!confirm) {
        ai.hand_off(id, to, std::move(model), cx);
        return;
      }
      // Built only for the dialog's figures; its text is not kept. The token count is estimated at
      // four bytes each, so a record of 12,000 bytes gives 3,000.
      const handoff::Transcript preview = handoff::record(thread, message_count(thread), thread.turn);
      fendrel_component::root::DialogBuilder dialog =
          handoff::handoff_dialog(*alive, id, thread.provider, to, std::move(model), preview.text.size() / 4,
                                  preview.left_out, std::make_shared<bool>(false));
      static_cast<void>(fendrel_component::root::WindowState::try_update(
          window, app, [&](fendrel_component::root::WindowState& state, fendrel::Window& w, auto& scx) {
            state.open_dialog(std::move(dialog), w, scx);
          }));
      cx.notify();
    });
  }));
}

}  // namespace

// Gives the first reason that applies, or nothing when the thread may go. Both ask_handoff and
// hand_off call it, because the thread can change while history loads or the dialog is open.
std::optional<std::string> Ai::handoff_refusal(const Thread& thread, protocol::Provider to) const {
  if (std::optional<std::string> problem = provider_problem(to))
    return problem;
  if (thread.busy)
    return "Wait for the turn to end before handing off.";
  if (thread.archived)
    return "Restore the thread before handing it off.";
  if (thread.unconfirmed)
    return "Wait until the agent confirms the last message before handing off.";
  if (thread.queue_edit)
    return "Finish editing the queue first.";
  if (!thread.queue.empty())
    return "Send or remove the queued messages before handing off.";
  if (thread.prompt_edit)
    return "Finish editing the message first.";
  if (thread.steering)
    return "Wait for the steer to reach the agent before handing off.";
  // A rewind that is only waiting for confirmation does not block the handoff; hand_off drops that
  // confirmation itself.
  if (thread.prompt_action && *thread.prompt_action != fork::PromptAction::ConfirmRewind)
    return "Wait for the fork or rewind to finish before handing off.";
  return std::nullopt;
}

void Ai::ask_handoff(std::size_t index, protocol::Provider to, std::optional<std::string> model,
                     fendrel::Window& window, Cx& cx) {
  if (index >= threads.size())
    return;
  Thread& thread = threads[index];
  if (thread.provider == to)
    return;
  // Refused without a word: the picker's buttons and rows are disabled
  // with their reasons already, and a request that slips past them (the
  // thread changed under it) leaves the thread as it was.
  if (handoff_refusal(thread, to))
    return;
  // Earlier messages exist but none is loaded, so there is no conversation to work from yet.
  if (thread.messages->empty() && thread.history_start > 0)
    return;
  options_open = false;
  focus_thread(window, cx);
  const std::uint64_t id = thread.id;
  // Going straight back undoes the last switch, so no question is asked.
  if (handing_back(thread, to)) {
    hand_off(id, to, std::move(model), cx);
    return;
  }
  std::optional<fendrel::Task<base::Result<void>>> loading = read_history(id, true, cx);
  cx.spawn_in(window, [loading = std::move(loading), id, to, model = std::move(model)](
                          fendrel::WeakEntity<Ai> weak, fendrel::AsyncWindowContext async) mutable {
      // The lambda is not a coroutine itself. It moves its captures into the coroutine's
      // parameters, so nothing refers to the closure once it has returned.
      return handoff_after_history(std::move(weak), std::move(async), std::move(loading), id, to, std::move(model));
    }).detach();
  cx.notify();
}

void Ai::hand_off(std::uint64_t id, protocol::Provider to, std::optional<std::string> model, Cx& cx) {
  // The target agent's default account, the first one marked so. It stays empty when there is
  // none, and it goes unused when a switch is undone, since the restored options bring their own.
  std::optional<std::filesystem::path> account;
  if (cx.app().has_global<accounts::Accounts>())
    for (const accounts::Account& entry : cx.app().global<accounts::Accounts>().list)
      if (entry.provider == to && entry.is_default) {
        account = entry.dir;
        break;
      }
  const std::optional<std::size_t> index = thread_index(id);
  if (!index)
    return;
  Thread& thread = threads[*index];
  // Checked again because the dialog may have been open for a while: the thread may have become
  // busy, gained a queue or already changed agent. It is then left alone.
  if (thread.provider == to || thread.history_start != 0 || handoff_refusal(thread, to))
    return;
  if (thread.prompt_action == fork::PromptAction::ConfirmRewind) {
    thread.prompt_action.reset();
    thread.remeasure_prompt(thread.action_turn);
  }
  const std::uint64_t count = message_count(thread);
  std::optional<protocol::SessionOptions> restored;
  const bool undone = handing_back(thread, to);
  // Three cases. A new position gets a new record; a handoff straight back takes the last record
  // away; a move to a third agent with nothing said keeps the record as it is. Going A to B to C
  // at position 12 leaves one record from A, so going on to A still restores A's session.
  if (thread.handoffs.empty() || thread.handoffs.back().position != count) {
    handoff::Handoff made;
    made.from = thread.provider;
    // Taken before the increment below, so the record holds the last turn number used before the
    // switch.
    made.turn = thread.turn;
    made.position = count;
    // Exchanged rather than copied: the session and fork point belong to the old agent, and the
    // new one must start with neither. The record keeps them for a handoff straight back.
    made.session = std::exchange(thread.session_id, std::nullopt);
    made.fork_at = std::exchange(thread.fork_at, std::nullopt);
    made.options = thread.options;
    thread.handoffs.push_back(std::move(made));
  } else if (undone) {
    // The record is moved out before pop_back destroys it, as its session, fork point and options
    // are still needed.
    handoff::Handoff last = std::move(thread.handoffs.back());
    thread.handoffs.pop_back();
    thread.session_id = std::move(last.session);
    thread.fork_at = std::move(last.fork_at);
    restored = std::move(last.options);
  }
  ++thread.turn;
  // Must come after the record has copied the old options, since this resets most of them, and
  // before the mode is read below, since it may change the mode to one the new agent takes.
  thread.set_provider(to);
  if (restored) {
    // An undone switch brings back the whole set of options saved at the handoff, mode included,
    // in place of what set_provider left.
    thread.options = std::move(*restored);
  } else {
    // The mode belongs to the conversation and carries over, even where the options remembered for
    // the new agent hold another one.
    const protocol::Mode mode = thread.options.mode;
    protocol::SessionOptions options;
    if (std::optional<protocol::SessionOptions> remembered = preferences::options(to, cx.app())) {
      options = std::move(*remembered);
      // Effort and tier were remembered along with the old model, so they are dropped when another
      // is picked. With no model picked, or the same one, the remembered set stays whole.
      if (model && options.model != model) {
        options.model = std::move(model);
        options.effort.reset();
        options.tier.reset();
      }
    } else {
      options.model = std::move(model);
      options.permission = protocol::Permission::Standard;
    }
    options.mode = mode;
    options.account = account;
    thread.options = std::move(options);
  }
  // The model name, usage and limits shown so far describe the old agent.
  thread.model.clear();
  thread.usage.window.reset();
  thread.usage.context.reset();
  thread.usage.limits.clear();
  thread.timeline.scroll_to_bottom();
  // Runs after the new provider and options are in place, so they are what gets remembered for
  // that agent.
  preferences::Preferences::remember(thread, cx.app());
  save_now(cx);
  cx.notify();
}

void Thread::set_provider(protocol::Provider chosen) {
  provider = chosen;
  // Plan is not kept for Muse, and Ask is kept only for Cursor; both fall back to Agent. Other
  // modes pass through unchanged.
  if (options.mode == protocol::Mode::Plan && chosen == protocol::Provider::Muse)
    options.mode = protocol::Mode::Agent;
  if (options.mode == protocol::Mode::Ask && chosen != protocol::Provider::Cursor)
    options.mode = protocol::Mode::Agent;
  // These values were chosen for the previous agent. hand_off fills them again afterwards, from
  // the record, the remembered options or the picked model.
  options.model.reset();
  options.effort.reset();
  options.tier.reset();
  options.account.reset();
  options.permission = protocol::Permission::Standard;
  error.reset();
}

std::string Thread::handoff_label(protocol::Provider chosen) const {
  // The same test that lets ask_handoff skip the question, so the label agrees with what a click
  // does.
  if (handing_back(*this, chosen))
    return fmt::format("Back to {}", protocol::display_name(chosen));
  return fmt::format("Hand off to {}\u2026", protocol::display_name(chosen));
}

// Finds who answered at a position: the first handoff beyond it names the agent that was leaving.
// With records at 4 from A and 10 from B and C as the current agent, position 3 gives A, 4 gives B
// and 10 gives C. The records must be in ascending order of position.
protocol::Provider Thread::reply_provider(std::uint64_t position) const {
  for (const handoff::Handoff& record : handoffs)
    if (record.position > position)
      return record.from;
  return provider;
}

}  // namespace desktop::ai

namespace desktop::ai::handoff {

namespace {

namespace protocol = engine::protocol;

fendrel::Div paragraph(std::string text, const tavrolith_ui::theme::Palette& palette) {
  fendrel::Div words = fendrel::div();
  words.style().text.font_size = fendrel::AbsoluteLength(fendrel::px(12));
  words.style().text.color = palette.muted;
  return std::move(words).child(fendrel::SharedString(std::move(text)));
}

}  // namespace

std::string size_text(std::size_t tokens) {
  // Rounds to the nearest thousand: 2,600 becomes (2,600 + 500) / 1,000 = 3, shown as "about 3,000
  // tokens". 999 still counts as under 1,000.
  if (tokens > 999)
    return fmt::format("about {},000 tokens", (tokens + 500) / 1000);
  return "under 1,000 tokens";
}

std::string left_out_text(std::size_t messages) {
  if (messages == 0)
    return {};
  if (messages == 1)
    return " The oldest message after your first is left out to fit.";
  return fmt::format(" {} of the oldest messages after your first are left out to fit.", messages);
}

fendrel_component::root::DialogBuilder handoff_dialog(fendrel::Entity<Ai> panel, std::uint64_t thread,
                                                      protocol::Provider from, protocol::Provider to,
                                                      std::optional<std::string> model, std::size_t tokens,
                                                      std::size_t left_out, std::shared_ptr<bool> quiet) {
  // The builder runs after this function has returned, so it captures by value. The checkbox state
  // sits behind a shared pointer, so it survives the dialog being built again.
  return fendrel_component::root::dialog_builder([panel, thread, from, to, model, tokens, left_out, quiet](
                                                     fendrel_component::dialog::Dialog dialog, fendrel::Window&,
                                                     fendrel::App& app) {
    const tavrolith_ui::theme::Palette palette =
        app.has_global<tavrolith_ui::theme::Palette>()
            ? app.global<tavrolith_ui::theme::Palette>()
            : tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, false);
    const std::string_view target = protocol::display_name(to);
    const std::string_view previous = protocol::display_name(from);
    fendrel::Div body = fendrel::div().display(fendrel::Display::Flex);
    body.style().flex_direction = fendrel::FlexDirection::Column;
    body.style().gap = fendrel::SizeRefinement<fendrel::DefiniteLength>{fendrel::DefiniteLength(fendrel::px(10)),
                                                                        fendrel::DefiniteLength(fendrel::px(10))};
    const std::string texts[] = {
        fmt::format("{} starts a new session. Your next message takes the conversation with it as text: your "
                    "messages, {}'s replies, and the steps it ran, {}.{}",
                    target, previous, size_text(tokens), left_out_text(left_out)),
        fmt::format("{}'s reasoning, tool output, and prompt cache do not carry over, so the first reply costs "
                    "more and can take longer.",
                    previous),
        "Messages above the handoff can no longer be forked, rewound, or edited."};
    // The paragraphs are also joined with single spaces into one description, so assistive
    // technology gets the whole warning with the group.
    std::string spoken;
    for (const std::string& text : texts) {
      // auto(...) first moves body into a temporary, so the result of the chain is not assigned to
      // body from body itself.
      body = auto(std::move(body)).child(paragraph(text, palette));
      spoken += spoken.empty() ? text : " " + text;
    }
    const std::string title = fmt::format("Hand off to {}?", target);
    body = auto(std::move(body))
               .role(fendrel::A11yRole::Group)
               .aria_label(fendrel::SharedString(title))
               .aria_description(fendrel::SharedString(spoken));

    fendrel::Div spacer = fendrel::div();
    // The growing spacer takes the free width, which keeps the checkbox at the start of the row
    // and the buttons at the end.
    spacer.style().flex_grow = 1.0f;
    fendrel::Div footer = fendrel::div().display(fendrel::Display::Flex);
    footer.style().align_items = fendrel::AlignItems::Center;
    footer.style().size.width = fendrel::Length(fendrel::relative(1.0f));
    footer.style().gap = fendrel::SizeRefinement<fendrel::DefiniteLength>{fendrel::DefiniteLength(fendrel::px(8)),
                                                                          fendrel::DefiniteLength(fendrel::px(8))};
    footer =
        auto(std::move(footer))
            .child(fendrel_component::checkbox::Checkbox(
                       fendrel::ElementId(fendrel::SharedString::from_static("ai-handoff-quiet")))
                       .checked(*quiet)
                       .label(fendrel::SharedString::from_static("Don't ask again"))
                       .on_change([quiet](const bool& now, fendrel::Window& w, fendrel::App&) {
                         *quiet = now;
                         // The box draws from *quiet, so the window has to be drawn again for the
                         // new state to show.
                         w.refresh();
                       }))
            .child(std::move(spacer))
            .child(fendrel_component::button::Button(
                       fendrel::ElementId(fendrel::SharedString::from_static("ai-handoff-cancel")))
                       .ghost()
                       .label("Cancel")
                       .on_click([](const fendrel::ClickEvent&, fendrel::Window& w, fendrel::App& app) {
                         // Cancelling drops a ticked "Don't ask again": only the confirming button
                         // writes it to the preferences.
                         fendrel_component::root::WindowExt::close_dialog(w, app);
                       }))
            .child(fendrel_component::button::Button(
                       fendrel::ElementId(fendrel::SharedString::from_static("ai-handoff-confirm")))
                       .primary()
                       .label("Hand off")
                       .on_click([panel, thread, to, model, quiet](const fendrel::ClickEvent&, fendrel::Window& w,
                                                                   fendrel::App& app) {
                         fendrel_component::root::WindowExt::close_dialog(w, app);
                         if (*quiet) {
                           // default_global rather than global, because the dialog also opens when
                           // no preferences exist yet.
                           preferences::Preferences& held = app.default_global<preferences::Preferences>();
                           held.confirm_handoff = false;
                           held.save();
                         }
                         // hand_off repeats its checks, so a thread that changed or vanished
                         // behind the dialog is not switched. The model is copied, as the
                         // handler's captures are const.
                         panel.update(app, [&](Ai& ai, Ai::Cx& cx) { ai.hand_off(thread, to, model, cx); });
                       }));
    return auto(std::move(dialog))
        .width(fendrel::px(420))
        .title(title)
        .child(std::move(body).id("ai-handoff"))
        .footer(std::move(footer));
  });
}

}  // namespace desktop::ai::handoff
