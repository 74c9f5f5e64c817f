// Key bindings: a keystroke sequence tied to an action, optionally only
// where a context predicate holds.
#pragma once

#include <concepts>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "fendrel/action/action.h"
#include "fendrel/keymap/context_predicate.h"
#include "fendrel/platform/keystroke.h"

namespace fendrel {

// Immutable once made. Copies clone the action and share the predicate.
//
// Threading: thread-compatible (a value; the keymap lives on the main thread).
class KeyBinding {
 public:
  // For texts written in the program: the keystrokes ("ctrl-k ctrl-c") and
  // the context predicate ("Editor && mode == full") must parse; a failure is
  // a broken invariant and fatal. Texts from the user's settings go through
  // `load`, which reports a bad keystroke as a value.
  template <std::derived_from<Action> A>
  KeyBinding(std::string_view keystrokes, A action, std::optional<std::string_view> context = std::nullopt)
      : KeyBinding(keystrokes, BoxedAction(std::make_unique<A>(std::move(action))), context) {}
  KeyBinding(std::string_view keystrokes, BoxedAction action, std::optional<std::string_view> context);

  // Splits `keystrokes` at white space and parses each word; the first word
  // that does not parse is the error, and nothing of the attempt remains.
  // Each keystroke is stored as the mapper translates it. No rank.
  static std::expected<KeyBinding, InvalidKeystrokeError> load(
      std::string_view keystrokes, BoxedAction action,
      std::shared_ptr<const KeyBindingContextPredicate> context_predicate, UseKeyEquivalents use_key_equivalents,
      const PlatformKeyboardMapper& keyboard_mapper);

  KeyBinding(const KeyBinding& other);
  KeyBinding& operator=(const KeyBinding& other);
  KeyBinding(KeyBinding&&) noexcept = default;
  KeyBinding& operator=(KeyBinding&&) noexcept = default;
  ~KeyBinding();

  // The same binding with another rank: a `NoAction` binding with rank r hides
  // only bindings of rank r or more; absent counts as 0.
  KeyBinding with_rank(std::optional<std::uint32_t> rank) &&;

  const Action& action() const { return *m_action; }
  std::span<const KeybindingKeystroke> keystrokes() const { return m_keystrokes; }
  const std::shared_ptr<const KeyBindingContextPredicate>& context_predicate() const { return m_context_predicate; }
  std::optional<std::uint32_t> rank() const { return m_rank; }

 private:
  KeyBinding(BoxedAction action, std::vector<KeybindingKeystroke> keystrokes,
             std::shared_ptr<const KeyBindingContextPredicate> context_predicate);

  BoxedAction m_action;
  std::vector<KeybindingKeystroke> m_keystrokes;
  std::shared_ptr<const KeyBindingContextPredicate> m_context_predicate;
  std::optional<std::uint32_t> m_rank;
};

// Whether `unbinder` is an `Unbind` binding that removes `binding`: the same
// keystrokes, and the `Unbind` names `binding`'s action exactly (byte for
// byte). Contexts are not compared.
bool binding_is_unbound(const KeyBinding& unbinder, const KeyBinding& binding);

}  // namespace fendrel
