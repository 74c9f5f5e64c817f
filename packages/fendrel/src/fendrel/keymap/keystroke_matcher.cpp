// Matching typed keystrokes, pending sequences and replays.
#include "fendrel/keymap/keystroke_matcher.h"

#include <algorithm>
#include <iterator>

#include "fendrel/util/fatal.h"

namespace fendrel {

InputMatch KeystrokeMatcher::bindings_for_input(std::span<const Keystroke> input,
                                                std::span<const KeyContext> context_stack) const {
  auto [bindings, pending] = m_keymap.borrow()->bindings_for_input(input, context_stack);
  return InputMatch{std::move(bindings), pending, {context_stack.begin(), context_stack.end()}};
}

KeymatchResult KeystrokeMatcher::dispatch_key(std::vector<Keystroke> pending, Keystroke keystroke,
                                              std::span<const KeyContext> context_stack) const {
  std::vector<Keystroke> input = std::move(pending);
  input.push_back(keystroke);
  InputMatch match = bindings_for_input(input, context_stack);

  KeymatchResult result;
  if (match.pending) {
    result.pending = std::move(input);
    result.pending_matched = !match.bindings.empty();
    result.context_stack = std::move(match.context_stack);
    return result;
  }
  if (!match.bindings.empty() || input.size() == 1) {
    result.bindings = std::move(match.bindings);
    result.context_stack = std::move(match.context_stack);
    return result;
  }

  // The earlier keystrokes came to nothing together with this one: deliver
  // them again, then match this one after whatever of them remains.
  input.pop_back();
  auto [rest, replays] = replay_prefix(std::move(input), context_stack);
  result = dispatch_key(std::move(rest), std::move(keystroke), context_stack);
  result.replays.insert(result.replays.begin(), std::make_move_iterator(replays.begin()),
                        std::make_move_iterator(replays.end()));
  return result;
}

std::pair<std::vector<Keystroke>, std::vector<Replay>> KeystrokeMatcher::replay_prefix(
    std::vector<Keystroke> input, std::span<const KeyContext> context_stack) const {
  if (input.empty())
    fatal("replay_prefix needs at least one keystroke");
  std::span<const Keystroke> typed = input;
  for (std::size_t length = input.size(); length > 0; --length) {
    auto [bindings, pending] = m_keymap.borrow()->bindings_for_input(typed.first(length), context_stack);
    if (bindings.empty())
      continue;
    // The keystrokes before the last one are consumed as part of the binding.
    std::vector<Replay> replays;
    replays.push_back(Replay{std::move(input[length - 1]), std::move(bindings)});
    input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(length));
    return {std::move(input), std::move(replays)};
  }
  std::vector<Replay> replays;
  replays.push_back(Replay{std::move(input.front()), {}});
  input.erase(input.begin());
  return {std::move(input), std::move(replays)};
}

std::vector<Replay> KeystrokeMatcher::flush_dispatch(std::vector<Keystroke> input,
                                                     std::span<const KeyContext> context_stack) const {
  if (input.empty())
    fatal("flush_dispatch needs at least one keystroke");
  std::vector<Replay> replays;
  while (!input.empty()) {
    auto [rest, replayed] = replay_prefix(std::move(input), context_stack);
    replays.insert(replays.end(), std::make_move_iterator(replayed.begin()), std::make_move_iterator(replayed.end()));
    input = std::move(rest);
  }
  return replays;
}

// Whether the disabling binding at a later index hides `binding` wherever
// `binding` applies: the same keystrokes, and a predicate that is absent or
// covers `binding`'s. One with a predicate never hides one without.
static bool disables(const KeyBinding& disabler, const KeyBinding& binding) {
  if (!std::ranges::equal(disabler.keystrokes(), binding.keystrokes()))
    return false;
  const auto& covering = disabler.context_predicate();
  const auto& covered = binding.context_predicate();
  bool covers = !covering || (covered && covering->is_superset(*covered));
  if (!covers)
    return false;
  if (action_cast<NoAction>(disabler.action()))
    return true;
  return binding_is_unbound(disabler, binding);
}

std::optional<KeyBinding> KeystrokeMatcher::highest_precedence_binding_for_action(
    const Action& action, std::span<const KeyContext> context_stack) const {
  auto keymap = m_keymap.borrow();
  auto found = keymap->indices_by_action().find(action.type_id());
  if (found == keymap->indices_by_action().end())
    return std::nullopt;
  std::span<const KeyBinding> bindings = keymap->bindings();
  const std::vector<BindingIndex>& indices = found->second;
  for (auto index = indices.rbegin(); index != indices.rend(); ++index) {
    const KeyBinding& binding = bindings[*index];
    if (!binding.action().partial_eq(action))
      continue;
    bool disabled = std::ranges::any_of(keymap->disabling_indices(), [&](BindingIndex disabling) {
      return disabling > *index && disables(bindings[disabling], binding);
    });
    if (disabled)
      continue;
    auto [selected, pending] = keymap->bindings_for_input(binding.keystrokes(), context_stack);
    if (!selected.empty() && selected.front().action().partial_eq(binding.action()))
      return binding;
  }
  return std::nullopt;
}

}  // namespace fendrel
