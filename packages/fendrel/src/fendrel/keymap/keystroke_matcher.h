// Keystroke matching: which bindings a typed sequence selects within a
// context stack, which keystrokes wait for a continuation, and which must be
// delivered again because the sequence they started came to nothing. The
// window's key dispatch calls it with the key contexts of the focused path.
#pragma once

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "fendrel/keymap/binding.h"
#include "fendrel/keymap/key_context.h"
#include "fendrel/keymap/keymap.h"
#include "fendrel/platform/keystroke.h"
#include "fendrel/util/checked_cell.h"

namespace fendrel {

// A keystroke to deliver again, with the bindings that the sequence ending in
// it completed (highest precedence first); none means a plain key event.
// Plain value.
struct Replay {
  Keystroke keystroke;
  std::vector<KeyBinding> bindings;
};

// What one typed keystroke leads to. Plain value.
struct KeymatchResult {
  // The keystrokes that now wait for a continuation, the new one last; empty
  // when nothing waits.
  std::vector<Keystroke> pending;
  // The waiting sequence also completes a binding (it would dispatch if no
  // continuation came).
  bool pending_matched = false;
  // Bindings to dispatch now, highest precedence first.
  std::vector<KeyBinding> bindings;
  // Earlier keystrokes to deliver again, in typing order, before the bindings.
  std::vector<Replay> replays;
  // The context stack the match ran in, root first.
  std::vector<KeyContext> context_stack;
};

// The bindings that some typed keystrokes reach. Plain value.
struct InputMatch {
  std::vector<KeyBinding> bindings;
  // A longer binding continues the input.
  bool pending = false;
  std::vector<KeyContext> context_stack;
};

// Matches over the keymap in `keymap`'s cell, borrowing it for reading for
// each match and releasing it before returning, so listeners that run
// afterwards may change it. Keeps no state between calls: the caller holds
// the pending keystrokes and hands them back with the next one. Refers to the
// cell without owning it; it must not outlive the cell.
//
// Threading: main-thread-only.
class KeystrokeMatcher {
 public:
  explicit KeystrokeMatcher(const CheckedCell<Keymap>& keymap) : m_keymap(keymap) {}

  InputMatch bindings_for_input(std::span<const Keystroke> input, std::span<const KeyContext> context_stack) const;

  // Matches `pending` followed by `keystroke`. A prefix of a longer binding
  // waits; a complete match dispatches; otherwise the earlier keystrokes are
  // replayed (each bound prefix as one replay with its bindings) and the new
  // keystroke is matched again after them.
  KeymatchResult dispatch_key(std::vector<Keystroke> pending, Keystroke keystroke,
                              std::span<const KeyContext> context_stack) const;

  // Takes the longest bound prefix of `input` off as one replay of its last
  // keystroke with its bindings, or the first keystroke as a plain replay,
  // and returns the rest. Fatal without keystrokes.
  std::pair<std::vector<Keystroke>, std::vector<Replay>> replay_prefix(
      std::vector<Keystroke> input, std::span<const KeyContext> context_stack) const;

  // Replays every keystroke of `input` in order, each bound prefix as one
  // replay carrying its bindings; for pending input that timed out. Fatal
  // without keystrokes.
  std::vector<Replay> flush_dispatch(std::vector<Keystroke> input, std::span<const KeyContext> context_stack) const;

  // The latest binding of `action` (compared with `partial_eq`) that typing
  // its keystrokes within `context_stack` would actually dispatch first, for
  // shortcut labels and menus; absent when there is none.
  std::optional<KeyBinding> highest_precedence_binding_for_action(const Action& action,
                                                                   std::span<const KeyContext> context_stack) const;

 private:
  const CheckedCell<Keymap>& m_keymap;
};

}  // namespace fendrel
