// How a window builds a prompt inside itself: the builder the application
// keeps, the sending end of a prompt's answer, and the interface of a shown
// prompt's view.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "fendrel/executor/channel.h"
#include "fendrel/platform/prompt.h"

namespace fendrel {

class AnyView;
class App;
class Window;
template <class T>
class Entity;

// The event a prompt view emits when an answer is chosen. Plain value.
struct PromptResponse {
  std::size_t index = 0;
};

// The event a prompt view emits when it is closed without an answer (its
// Escape key): the asker sees the prompt cancelled. Plain value.
struct PromptDismissal {};

// A shown prompt's view, which the window draws above its content.
// Threading: main-thread-only.
class PromptViewHandle {
 public:
  virtual ~PromptViewHandle() = default;
  virtual AnyView any_view() const = 0;
};

// The builder's end of a prompt's one-shot answer. Dropping it unsent closes
// the channel: the asker then sees the prompt cancelled.
//
// Threading: main-thread-only.
class PromptHandle {
 public:
  explicit PromptHandle(OneshotSender<std::size_t> sender) : m_sender(std::move(sender)) {}
  PromptHandle(PromptHandle&&) noexcept = default;
  PromptHandle& operator=(PromptHandle&&) noexcept = default;

  // Binds the answer to `view`'s `PromptResponse` events: the first one sends
  // its index, removes the window's prompt and gives the focus back to the
  // element that had it when this was called; later ones change nothing. A
  // `PromptDismissal` before any answer does the same without sending, so
  // the channel closes unanswered. Returns the view as the window's prompt
  // (fendrel/window/prompt.h).
  template <class V>
  std::unique_ptr<PromptViewHandle> with_view(Entity<V> view, Window& window, App& app) &&;

 private:
  OneshotSender<std::size_t> m_sender;
};

// A builder of in-window prompts: (level, message, detail, buttons, the
// answer's handle, window, app) → the prompt's view.
using PromptBuilderFn =
    std::function<std::unique_ptr<PromptViewHandle>(PromptLevel, std::string_view, std::optional<std::string_view>,
                                                               std::span<const PromptButton>, PromptHandle, Window&, App&)>;

// The default builder (the platform's dialog first, then the window's own
// fallback prompt) or a custom one. Threading: main-thread-only.
class PromptBuilder {
 public:
  PromptBuilder() = default;
  static PromptBuilder custom(PromptBuilderFn build) {
    PromptBuilder builder;
    builder.m_custom = std::move(build);
    return builder;
  }
  bool is_default() const { return !m_custom; }
  PromptBuilderFn* custom_fn() { return m_custom ? &*m_custom : nullptr; }

 private:
  std::optional<PromptBuilderFn> m_custom;
};

}  // namespace fendrel
