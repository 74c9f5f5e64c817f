// Action kinds and keystroke helpers for the keymap and action tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fendrel/action/action.h"
#include "fendrel/keymap/binding.h"
#include "fendrel/keymap/key_context.h"
#include "fendrel/platform/keystroke.h"

namespace fendrel::testing {

class Save final : public UnitAction<Save> {
 public:
  static constexpr std::string_view k_name = "editor::Save";
};

class SaveAll final : public UnitAction<SaveAll> {
 public:
  static constexpr std::string_view k_name = "workspace::SaveAll";
};

class NewThread final : public UnitAction<NewThread> {
 public:
  static constexpr std::string_view k_name = "tavrolith::NewThread";
};

// A kind with a field that JSON cannot give.
class Confirm final : public DataAction<Confirm> {
 public:
  static constexpr std::string_view k_name = "ui::Confirm";

  explicit Confirm(int choice = 0) : m_choice(choice) {}
  friend bool operator==(const Confirm& a, const Confirm& b) { return a.m_choice == b.m_choice; }

 private:
  int m_choice;
};

// Typed keystrokes from their text form, split at spaces.
inline std::vector<Keystroke> keystrokes(std::string_view text) {
  std::vector<Keystroke> typed;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos)
      end = text.size();
    if (end > start)
      typed.push_back(*Keystroke::parse(text.substr(start, end - start)));
    start = end + 1;
  }
  return typed;
}

inline Keystroke keystroke(std::string_view text) { return *Keystroke::parse(text); }

// A context stack from one context text per node ("Workspace", "Editor").
inline std::vector<KeyContext> context_stack(std::initializer_list<std::string_view> texts) {
  std::vector<KeyContext> stack;
  for (std::string_view text : texts)
    stack.push_back(KeyContext::parse(text));
  return stack;
}

// The action names of some bindings, in order.
inline std::vector<std::string> action_names(const std::vector<KeyBinding>& bindings) {
  std::vector<std::string> names;
  for (const KeyBinding& binding : bindings)
    names.emplace_back(binding.action().name());
  return names;
}

}  // namespace fendrel::testing
