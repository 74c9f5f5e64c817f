// Adding bindings to the keymap and matching typed keystrokes against it.
#include "fendrel/keymap/keymap.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

namespace fendrel {

bool is_disabling_action(const Action& action) {
  TypeId type = action.type_id();
  return type == TypeId::of<NoAction>() || type == TypeId::of<Unbind>();
}

void Keymap::add_bindings(std::vector<KeyBinding> bindings) {
  for (KeyBinding& binding : bindings) {
    BindingIndex index = m_bindings.size();
    if (is_disabling_action(binding.action()))
      m_disabling_indices.push_back(index);
    else
      m_indices_by_action[binding.action().type_id()].push_back(index);
    m_bindings.push_back(std::move(binding));
  }
  ++m_version;
}

void Keymap::clear() {
  m_bindings.clear();
  m_indices_by_action.clear();
  m_disabling_indices.clear();
  ++m_version;
}

// ---------------------------------------------------------------------------
// Matching

static const Keystroke& typed_keystroke(const Keystroke& keystroke) { return keystroke; }
static const Keystroke& typed_keystroke(const KeybindingKeystroke& keystroke) { return keystroke.inner(); }

enum class SequenceMatch { None, Complete, Pending };

template <class Typed>
static SequenceMatch match_sequence(std::span<const Typed> typed, std::span<const KeybindingKeystroke> bound) {
  if (bound.size() < typed.size())
    return SequenceMatch::None;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    if (!Keystroke::should_match(typed_keystroke(typed[i]), bound[i]))
      return SequenceMatch::None;
  }
  return bound.size() == typed.size() ? SequenceMatch::Complete : SequenceMatch::Pending;
}

// The depth at which the binding is enabled: the length of the longest
// prefix of the stack on which its predicate holds, the whole stack when it
// has none; absent when it holds on none.
static std::optional<std::size_t> enabled_depth(const KeyBinding& binding, std::span<const KeyContext> stack) {
  const auto& predicate = binding.context_predicate();
  if (!predicate)
    return stack.size();
  for (std::size_t depth = stack.size(); depth > 0; --depth) {
    if (predicate->eval_inner(stack.first(depth), stack))
      return depth;
  }
  return std::nullopt;
}

namespace {

struct MatchedCandidate {
  std::size_t depth;
  BindingIndex index;
  const KeyBinding* binding;
};

struct PendingCandidate {
  BindingIndex index;
  const KeyBinding* binding;
};

using Sequence = std::span<const KeybindingKeystroke>;

struct SequenceHash {
  std::size_t operator()(Sequence sequence) const { return hash_value(sequence); }
};

struct SequenceEqual {
  bool operator()(Sequence a, Sequence b) const { return std::ranges::equal(a, b); }
};

}  // namespace

template <class Typed>
std::pair<std::vector<KeyBinding>, bool> Keymap::match(std::span<const Typed> input,
                                                       std::span<const KeyContext> context_stack) const {
  // 1. Candidates, latest first. The keystrokes are compared before the
  // predicate is evaluated: they rule out nearly every binding, cheaply.
  std::vector<MatchedCandidate> matched;
  std::vector<PendingCandidate> pending;
  for (BindingIndex index = m_bindings.size(); index-- > 0;) {
    const KeyBinding& binding = m_bindings[index];
    SequenceMatch sequence = match_sequence(input, binding.keystrokes());
    if (sequence == SequenceMatch::None)
      continue;
    std::optional<std::size_t> depth = enabled_depth(binding, context_stack);
    if (!depth)
      continue;
    if (sequence == SequenceMatch::Complete)
      matched.push_back({*depth, index, &binding});
    else
      pending.push_back({index, &binding});
  }

  // 2. Deepest first, then latest first.
  std::ranges::stable_sort(matched, [](const MatchedCandidate& a, const MatchedCandidate& b) {
    return a.depth != b.depth ? a.depth > b.depth : a.index > b.index;
  });

  // 3. Select, applying `NoAction` limits and `Unbind` removals of what ranks
  // below them.
  std::vector<KeyBinding> selected;
  std::optional<std::uint32_t> limit;
  std::vector<const KeyBinding*> unbinders;
  std::optional<BindingIndex> first_selected;
  for (const MatchedCandidate& candidate : matched) {
    const KeyBinding& binding = *candidate.binding;
    std::uint32_t rank = binding.rank().value_or(0);
    TypeId type = binding.action().type_id();
    if (type == TypeId::of<NoAction>()) {
      limit = limit ? std::min(*limit, rank) : rank;
      continue;
    }
    if (limit && rank >= *limit)
      continue;
    if (type == TypeId::of<Unbind>()) {
      unbinders.push_back(&binding);
      continue;
    }
    bool unbound = std::ranges::any_of(
        unbinders, [&](const KeyBinding* unbinder) { return binding_is_unbound(*unbinder, binding); });
    if (unbound)
      continue;
    selected.push_back(binding);
    if (!first_selected)
      first_selected = candidate.index;
  }

  // 4. Whether a longer sequence still waits: the latest binding of each
  // sequence decides, and a selected complete binding hides those before it.
  std::unordered_set<Sequence, SequenceHash, SequenceEqual> waiting;
  for (auto candidate = pending.rbegin(); candidate != pending.rend(); ++candidate) {
    if (first_selected && candidate->index < *first_selected)
      continue;
    Sequence sequence = candidate->binding->keystrokes();
    if (is_disabling_action(candidate->binding->action()))
      waiting.erase(sequence);
    else
      waiting.insert(sequence);
  }

  return {std::move(selected), !waiting.empty()};
}

std::pair<std::vector<KeyBinding>, bool> Keymap::bindings_for_input(std::span<const Keystroke> input,
                                                                    std::span<const KeyContext> context_stack) const {
  return match(input, context_stack);
}

std::pair<std::vector<KeyBinding>, bool> Keymap::bindings_for_input(std::span<const KeybindingKeystroke> input,
                                                                    std::span<const KeyContext> context_stack) const {
  return match(input, context_stack);
}

}  // namespace fendrel
