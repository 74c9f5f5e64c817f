// Continuing turns that were cut off, for instance when the project closed
// while an agent worked: a fixed prompt asks the agent to check what already
// finished and carry on, instead of sending the last message again.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "desktop/ai/ai.h"
#include "desktop/ai/queue/queue_view.h"
#include "desktop/projects/projects.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/window.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/checkbox.h"
#include "fendrel_component/dialog/dialog.h"
#include "fendrel_component/root/window_state.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::ai {

namespace {

constexpr std::string_view k_continue_prompt =
    "Your previous turn was interrupted. Before anything else, check whether your most recent action completed. "
    "Don't repeat it if it did. Then continue the task.";
static_assert(k_continue_prompt.size() == 157);

std::size_t continue_checked(const Ai& ai) {
  std::size_t checked = 0;
  for (const auto& [id, on] : ai.continue_choices)
    if (on && ai.thread_index(id))
      ++checked;
  return checked;
}

fendrel_component::button::Button continue_pill(const char* id, std::string label) {
  fendrel_component::button::Button button =
      fendrel_component::button::Button(fendrel::ElementId(fendrel::SharedString::from_static(id))).label(std::move(label));
  button.style().corner_radii =
      fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(9999)));
  button.style().padding.left = button.style().padding.right = fendrel::DefiniteLength(fendrel::px(14));
  return button;
}

// The dialog as the choices stand when it is drawn: a row for each offered
// thread that still exists, and the two buttons. It holds the panel weakly
// and is empty once the panel is gone.
fendrel_component::root::DialogBuilder continue_dialog(fendrel::WeakEntity<Ai> weak) {
  return fendrel_component::root::dialog_builder(
      [weak](fendrel_component::dialog::Dialog dialog, fendrel::Window&, fendrel::App& app) {
        dialog = auto(std::move(dialog)).width(fendrel::px(420)).title("Continue interrupted chats?");
        const std::optional<fendrel::Entity<Ai>> panel = weak.upgrade();
        if (!panel)
          return dialog;
        const Ai& ai = panel->read(app);
        const tavrolith_ui::theme::Palette palette =
            app.has_global<tavrolith_ui::theme::Palette>()
                ? app.global<tavrolith_ui::theme::Palette>()
                : tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, false);

        fendrel::Div list = fendrel::div().display(fendrel::Display::Flex);
        list.style().flex_direction = fendrel::FlexDirection::Column;
        list.style().gap = fendrel::SizeRefinement<fendrel::DefiniteLength>{fendrel::DefiniteLength(fendrel::px(10)),
                                                                            fendrel::DefiniteLength(fendrel::px(10))};
        fendrel::Div words = fendrel::div();
        words.style().text.font_size = fendrel::AbsoluteLength(fendrel::px(12));
        words.style().text.color = palette.muted;
        list = auto(std::move(list))
                   .child(std::move(words).child(fendrel::SharedString(
                       "These chats in " + projects::folder_name(ai.project) +
                       " were running when it closed. Continue asks each agent to check what already finished and "
                       "carry on; the stopped message is not sent again.")));
        for (const auto& [id, checked] : ai.continue_choices) {
          const std::optional<std::size_t> index = ai.thread_index(id);
          if (!index)
            continue;
          const std::uint64_t thread_id = id;
          list = auto(std::move(list))
                     .child(fendrel_component::checkbox::Checkbox(
                                fendrel::ElementId::named_integer(fendrel::SharedString::from_static("ai-continue-pick"),
                                                                  thread_id))
                                .checked(checked)
                                .label(ai.threads[*index].title)
                                .accessibility_label(ai.threads[*index].title)
                                .on_change([weak, thread_id](const bool& now, fendrel::Window& w, fendrel::App& app) {
                                  if (std::optional<fendrel::Entity<Ai>> alive = weak.upgrade())
                                    alive->update(app, [&](Ai& ai, Ai::Cx&) {
                                      for (auto& choice : ai.continue_choices) {
                                        if (choice.first == thread_id) {
                                          choice.second = now;
                                          break;
                                        }
                                      }
                                    });
                                  w.refresh();
                                }));
        }

        const std::size_t checked = continue_checked(ai);
        fendrel::Div footer = fendrel::div().display(fendrel::Display::Flex);
        footer.style().justify_content = fendrel::AlignContent::FlexEnd;
        footer.style().gap = fendrel::SizeRefinement<fendrel::DefiniteLength>{fendrel::DefiniteLength(fendrel::px(8)),
                                                                              fendrel::DefiniteLength(fendrel::px(8))};
        footer = auto(std::move(footer))
                     .child(continue_pill("ai-continue-skip", "Not now")
                                .ghost()
                                .on_click([](const fendrel::ClickEvent&, fendrel::Window& w, fendrel::App& app) {
                                  fendrel_component::root::WindowExt::close_dialog(w, app);
                                }))
                     .child(continue_pill("ai-continue-chats", queue::continue_label(checked))
                                .primary()
                                .disabled(checked == 0)
                                .tooltip(fendrel::SharedString(checked == 0 ? "Tick a chat to continue it"
                                                                            : "Ask each ticked agent to carry on"))
                                .on_click([weak](const fendrel::ClickEvent&, fendrel::Window& w, fendrel::App& app) {
                                  // A second click of the same frame finds the
                                  // choices taken: it closes nothing more.
                                  const std::optional<fendrel::Entity<Ai>> alive = weak.upgrade();
                                  if (alive && alive->read(app).continue_choices.empty())
                                    return;
                                  fendrel_component::root::WindowExt::close_dialog(w, app);
                                  if (alive)
                                    alive->update(app, [](Ai& ai, Ai::Cx& cx) { ai.continue_chosen(cx); });
                                }));
        return auto(std::move(dialog)).child(std::move(list).id("ai-continue-list")).footer(std::move(footer));
      });
}

}  // namespace

bool Thread::can_continue() const {
  return last_submission && last_outcome == engine::protocol::TurnStatus::Interrupted && session_id && !busy &&
         !steering && !unconfirmed && !prompt_edit && !session_lost;
}

bool Ai::continue_thread(std::size_t index, Cx& cx) {
  if (index >= threads.size() || !threads[index].can_continue())
    return false;
  queue::Draft draft;
  draft.text = std::string(k_continue_prompt);
  draft.options = threads[index].options;
  if (!dispatch_draft(index, std::move(draft), cx))
    return false;
  save_now(cx);
  cx.notify();
  return true;
}

void Ai::drain_continues(Cx& cx) {
  std::vector<std::uint64_t> taken = std::exchange(pending_continues, {});
  for (const std::uint64_t id : taken) {
    const std::optional<std::size_t> index = thread_index(id);
    if (!index)
      continue;
    const Thread& thread = threads[*index];
    // A thread whose earlier messages failed to load leaves the list: the
    // prompt would go out without them.
    if (thread.history_error)
      continue;
    if (!thread.messages->empty() || thread.history_start == 0) {
      continue_thread(*index, cx);
      continue;
    }
    // Its earlier messages are still on disk: the prompt goes once they are
    // read, when the reader drains again. It stays listed while a read is
    // under way, also one started before.
    if (std::optional<fendrel::Task<base::Result<void>>> reading = read_history(id, false, cx))
      reading->detach();
    if (threads[*index].loading_history &&
        std::find(pending_continues.begin(), pending_continues.end(), id) == pending_continues.end())
      pending_continues.push_back(id);
  }
}

void Ai::offer_continue(const std::vector<std::uint64_t>& ids, fendrel::Window& window, Cx& cx) {
  continue_choices.clear();
  for (const Thread& thread : threads) {
    if (std::find(ids.begin(), ids.end(), thread.id) == ids.end() || thread.archived || !thread.can_continue())
      continue;
    continue_choices.emplace_back(thread.id, true);
  }
  if (continue_choices.empty())
    return;
  const fendrel::WeakEntity<Ai> weak = cx.weak_entity();
  const bool opened = fendrel_component::root::WindowState::try_update(
      window, cx.app(), [&](fendrel_component::root::WindowState& state, fendrel::Window& w, auto& scx) {
        // Asked by the program as it starts: a prompt typed as the window
        // opened goes on into the composer while the question opens, and
        // when the user typed on as it opened, the keys stay there.
        state.open_dialog_when_shown(continue_dialog(weak), w, scx);
      });
  // A window without the component layers shows no dialog; the choices
  // stay until the next load.
  static_cast<void>(opened);
  cx.notify();
}

void Ai::continue_chosen(Cx& cx) {
  // Taking the choices empties them, so a second click of the same frame
  // finds nothing and leaves the threads the first one is still waiting on.
  if (continue_choices.empty())
    return;
  std::vector<std::pair<std::uint64_t, bool>> chosen = std::exchange(continue_choices, {});
  pending_continues.clear();
  for (const auto& [id, checked] : chosen) {
    if (checked && std::find(pending_continues.begin(), pending_continues.end(), id) == pending_continues.end())
      pending_continues.push_back(id);
  }
  drain_continues(cx);
  cx.notify();
}

}  // namespace desktop::ai
