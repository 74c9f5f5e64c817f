// The prompt a window draws inside itself when the platform has no dialog:
// a translucent grey layer over the window and a small white box in its
// centre with the message, the detail and one clickable row per answer.
//
// A modal question that no key can answer traps whoever has no pointer, so
// the box has a dialog's keys: Escape closes it without an answer (which
// the askers take as the answer that loses nothing), Tab and Shift+Tab move
// the focus round the answers, and Enter (or Space, as on any focused
// control) chooses the focused answer; the focused answer is outlined once
// keys are in use. The box takes the focus when it opens, so Enter alone
// chooses nothing. A screen reader finds a dialog named by the message and
// described by the detail, holding one push button per answer.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/app/prompt_builder.h"
#include "fendrel/element/any_element.h"
#include "fendrel/view/any_view.h"
#include "fendrel/window/focus.h"
#include "fendrel/window/window.h"

namespace fendrel {

// The fallback prompt's entity state. Threading: main-thread-only.
class FallbackPromptRenderer {
 public:
  // `answer_focus` holds one handle per action.
  FallbackPromptRenderer(std::string message, std::optional<std::string> detail, std::vector<PromptButton> actions,
                         FocusHandle focus, std::vector<FocusHandle> answer_focus)
      : m_message(std::move(message)),
        m_detail(std::move(detail)),
        m_actions(std::move(actions)),
        m_focus(std::move(focus)),
        m_answer_focus(std::move(answer_focus)) {}

  const std::string& message() const { return m_message; }
  const std::optional<std::string>& detail() const { return m_detail; }
  const std::vector<PromptButton>& actions() const { return m_actions; }
  const FocusHandle& focus_handle() const { return m_focus; }

  AnyElement render(Window& window, Context<FallbackPromptRenderer>& cx);

 private:
  // The answer whose row holds the window's focus, if any does.
  std::optional<std::size_t> focused_answer(const Window& window) const;
  // Escape, Enter, Tab and Shift+Tab; other keys go on.
  void key_down(const KeyDownEvent& event, Window& window, Context<FallbackPromptRenderer>& cx);

  std::string m_message;
  std::optional<std::string> m_detail;
  std::vector<PromptButton> m_actions;
  FocusHandle m_focus;
  std::vector<FocusHandle> m_answer_focus;
};

// A shown prompt entity as the window keeps it.
template <class V>
class EntityPromptView final : public PromptViewHandle {
 public:
  explicit EntityPromptView(Entity<V> entity) : m_entity(std::move(entity)) {}
  AnyView any_view() const override { return AnyView(m_entity); }
  const Entity<V>& entity() const { return m_entity; }

 private:
  Entity<V> m_entity;
};

// The default in-window prompt: a `FallbackPromptRenderer` bound to
// `handle`, with the window's focus moved onto it.
std::unique_ptr<PromptViewHandle> fallback_prompt_renderer(PromptLevel level, std::string_view message,
                                                           std::optional<std::string_view> detail,
                                                           std::span<const PromptButton> buttons, PromptHandle handle,
                                                           Window& window, App& app);

template <class V>
std::unique_ptr<PromptViewHandle> PromptHandle::with_view(Entity<V> view, Window& window, App& app) && {
  const std::optional<FocusId> previous_focus = window.focused();
  const AnyWindowHandle window_handle = window.handle();
  // Shared by the answer and the dismissal: whichever comes first takes it.
  auto sender = std::make_shared<std::optional<OneshotSender<std::size_t>>>(std::move(m_sender));
  auto close = [window_handle, previous_focus](App& app) {
    // The answer stands even when the window is gone by now.
    static_cast<void>(app.update_window(window_handle, [&](AnyView&, Window& window, App& app) {
      window.remove_prompt();
      if (previous_focus)
        if (std::optional<FocusHandle> focus = FocusHandle::for_id(*previous_focus, app.focus_handles()))
          window.focus(*focus);
      return 0;
    }));
  };
  app.subscribe_internal<PromptResponse>(
         view,
         [sender, close](Entity<V>, const PromptResponse& response, App& app) {
           if (!*sender)
             return true;
           std::optional<OneshotSender<std::size_t>> taken = std::exchange(*sender, std::nullopt);
           taken->send(response.index);
           close(app);
           return true;
         })
      .detach();
  app.subscribe_internal<PromptDismissal>(
         view,
         [sender, close](Entity<V>, const PromptDismissal&, App& app) {
           if (!*sender)
             return true;
           // Dropped unsent: the asker's receiver reports the prompt gone.
           sender->reset();
           close(app);
           return true;
         })
      .detach();
  return std::make_unique<EntityPromptView<V>>(std::move(view));
}

}  // namespace fendrel
