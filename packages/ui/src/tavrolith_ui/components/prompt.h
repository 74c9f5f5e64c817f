// The program's in-window prompt, which the window draws when code asks the
// user a question (an unsaved file's or project's close, a discard): the
// question and its explanation on a panel in the look of the program's
// dialogs over the theme's overlay, with one button per answer, in the
// caller's order. Installed as the application's prompt builder, it takes
// the place of the framework's plain fallback prompt.
//
// Its keys are a dialog's: Escape gives the cancel answer (the answer
// labelled "Cancel", else the first, which the program's questions make the
// one that loses nothing); Enter gives the focused answer; Tab and
// Shift+Tab move the focus round the buttons, with the focus ring after a
// key; Space presses the focused button. The safe answer has the focus when
// the prompt opens, so Enter alone never discards. A screen reader finds a
// dialog named by the question, described by the explanation, holding push
// buttons named by the answers.
//
// Threading: main-thread-only.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fendrel/app/prompt_builder.h"
#include "fendrel/element/any_element.h"
#include "fendrel/platform/input_event.h"
#include "fendrel/platform/prompt.h"
#include "fendrel/window/focus.h"

namespace fendrel {
class App;
class Window;
template <class T>
class Context;
}  // namespace fendrel

namespace tavrolith_ui::components {

// The element ids a test or a reader finds the prompt by: the panel, and
// each answer's button as "prompt-answer-<index>".
inline constexpr std::string_view k_prompt_id = "window-prompt";
inline constexpr std::string_view k_prompt_answer_id = "prompt-answer";

// The index Escape answers with: the first "Cancel" answer, else the first
// answer. None without answers.
std::optional<std::size_t> prompt_cancel_index(std::span<const fendrel::PromptButton> answers);

// The prompt's entity state. Threading: main-thread-only.
class ThemedPrompt {
 public:
  ThemedPrompt(fendrel::PromptLevel level, std::string message, std::optional<std::string> detail,
               std::vector<fendrel::PromptButton> answers, fendrel::FocusHandle panel_focus,
               std::vector<fendrel::FocusHandle> answer_focus);

  // The handle that should hold the focus when the prompt opens: the cancel
  // answer's, or the panel's without answers.
  const fendrel::FocusHandle& first_focus() const;

  fendrel::AnyElement render(fendrel::Window& window, fendrel::Context<ThemedPrompt>& cx);

 private:
  // The answer whose button holds the window's focus, if any does.
  std::optional<std::size_t> focused_answer(const fendrel::Window& window) const;
  // Escape, Enter, Tab and Shift+Tab; other keys go on.
  void key_down(const fendrel::KeyDownEvent& event, fendrel::Window& window, fendrel::Context<ThemedPrompt>& cx);

  fendrel::PromptLevel m_level;
  std::string m_message;
  std::optional<std::string> m_detail;
  std::vector<fendrel::PromptButton> m_answers;
  fendrel::FocusHandle m_panel_focus;
  std::vector<fendrel::FocusHandle> m_answer_focus;
};

// The prompt builder (`fendrel::PromptBuilder::custom` takes it): makes the
// prompt, binds its answers to `handle` and gives the focus to its safe
// answer.
std::unique_ptr<fendrel::PromptViewHandle> themed_prompt(fendrel::PromptLevel level, std::string_view message,
                                                         std::optional<std::string_view> detail,
                                                         std::span<const fendrel::PromptButton> answers,
                                                         fendrel::PromptHandle handle, fendrel::Window& window,
                                                         fendrel::App& app);

}  // namespace tavrolith_ui::components
