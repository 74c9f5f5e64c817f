// The keymap: every key binding in the order it was added, indexed by action
// kind, and the matching of typed keystrokes against it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fendrel/keymap/binding.h"
#include "fendrel/keymap/key_context.h"
#include "fendrel/platform/keystroke.h"
#include "fendrel/util/type_id.h"

namespace fendrel {

// The position of a binding in the keymap, 0 for the first added; a later
// binding has a larger index and wins over an earlier one of equal depth.
using BindingIndex = std::size_t;

// The application owns one, in a shared cell that dispatch trees also hold.
// Bindings are only ever added in batches or removed all at once; `version`
// changes with every such change.
//
// Threading: main-thread-only.
class Keymap {
 public:
  Keymap() = default;
  Keymap(const Keymap&) = delete;
  Keymap& operator=(const Keymap&) = delete;

  // Appends the bindings in order, then advances `version` once (also for an
  // empty batch).
  void add_bindings(std::vector<KeyBinding> bindings);
  // Drops every binding; positions start again at 0. Advances `version`.
  void clear();

  std::span<const KeyBinding> bindings() const { return m_bindings; }
  // Positions of the `NoAction` and `Unbind` bindings, in the order added.
  std::span<const BindingIndex> disabling_indices() const { return m_disabling_indices; }
  // Positions of the bindings of every other kind, by kind, in the order added.
  const std::unordered_map<TypeId, std::vector<BindingIndex>>& indices_by_action() const {
    return m_indices_by_action;
  }
  std::uint64_t version() const { return m_version; }

  // The bindings that the typed keystrokes complete within `context_stack`
  // (root first), highest precedence first, and whether a longer binding
  // still waits for more keystrokes. Precedence: deeper in the stack first,
  // then later added first; a `NoAction` binding hides what ranks below it
  // (down to its rank), an `Unbind` binding removes its named action's
  // bindings of the same keystrokes below it, and a complete binding hides
  // the longer bindings added before it.
  std::pair<std::vector<KeyBinding>, bool> bindings_for_input(std::span<const Keystroke> input,
                                                              std::span<const KeyContext> context_stack) const;
  // The same with binding keystrokes as the typed input (what a binding's own
  // keystrokes would reach).
  std::pair<std::vector<KeyBinding>, bool> bindings_for_input(std::span<const KeybindingKeystroke> input,
                                                              std::span<const KeyContext> context_stack) const;

 private:
  template <class Typed>
  std::pair<std::vector<KeyBinding>, bool> match(std::span<const Typed> input,
                                                 std::span<const KeyContext> context_stack) const;
  // Positions of the bindings whose first keystroke has this key, ascending.
  std::span<const BindingIndex> indices_by_first_key(const std::string& key) const;

  std::vector<KeyBinding> m_bindings;
  std::vector<BindingIndex> m_disabling_indices;
  std::unordered_map<TypeId, std::vector<BindingIndex>> m_indices_by_action;
  std::uint64_t m_version = 0;
  // Matching looks only at the bindings that can match the first typed
  // keystroke instead of comparing it with every binding.
  std::unordered_map<std::string, std::vector<BindingIndex>> m_indices_by_first_key;
};

// Whether `action` is one of the two kinds that disable other bindings.
bool is_disabling_action(const Action& action);

}  // namespace fendrel
