// The prompt a window draws inside itself when the platform has no dialog:
// a translucent grey layer over the window and a small white box in its
// centre with the message, the detail and one clickable row per answer.
// Answers come only from clicks: the prompt has no key bindings.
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
  FallbackPromptRenderer(std::string message, std::optional<std::string> detail, std::vector<PromptButton> actions,
                         FocusHandle focus)
      : m_message(std::move(message)),
        m_detail(std::move(detail)),
        m_actions(std::move(actions)),
        m_focus(std::move(focus)) {}

  const std::string& message() const { return m_message; }
  const std::optional<std::string>& detail() const { return m_detail; }
  const std::vector<PromptButton>& actions() const { return m_actions; }
  const FocusHandle& focus_handle() const { return m_focus; }

  AnyElement render(Window& window, Context<FallbackPromptRenderer>& cx);

 private:
  std::string m_message;
  std::optional<std::string> m_detail;
  std::vector<PromptButton> m_actions;
  FocusHandle m_focus;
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
  app.subscribe_internal<PromptResponse>(
         view, [sender = std::optional<OneshotSender<std::size_t>>(std::move(m_sender)), window_handle,
                previous_focus](Entity<V>, const PromptResponse& response, App& app) mutable {
           if (!sender)
             return true;
           std::optional<OneshotSender<std::size_t>> taken = std::exchange(sender, std::nullopt);
           taken->send(response.index);
           // The answer stands even when the window is gone by now.
           static_cast<void>(app.update_window(window_handle, [&](AnyView&, Window& window, App& app) {
             window.remove_prompt();
             if (previous_focus)
               if (std::optional<FocusHandle> focus = FocusHandle::for_id(*previous_focus, app.focus_handles()))
                 window.focus(*focus);
             return 0;
           }));
           return true;
         })
      .detach();
  return std::make_unique<EntityPromptView<V>>(std::move(view));
}

}  // namespace fendrel
