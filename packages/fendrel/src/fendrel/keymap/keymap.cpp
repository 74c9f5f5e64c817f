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
    if (!binding.keystrokes().empty())
      m_indices_by_first_key[binding.keystrokes().front().key()].push_back(index);
    m_bindings.push_back(std::move(binding));
  }
  ++m_version;
}

void Keymap::clear() {
  m_bindings.clear();
  m_indices_by_action.clear();
  m_disabling_indices.clear();
  m_indices_by_first_key.clear();
  ++m_version;
}

std::span<const BindingIndex> Keymap::indices_by_first_key(const std::string& key) const {
  auto found = m_indices_by_first_key.find(key);
  if (found == m_indices_by_first_key.end())
    return {};
  return found->second;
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
  return predicate->enabled_depth(stack);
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
  // 1. Candidates, latest first. Only bindings whose first keystroke names
  // the typed key (or the character it typed) can match, and their
  // keystrokes are compared before any predicate is evaluated. Pending
  // candidates are checked for being enabled later, and only as far as
  // needed.
  std::vector<MatchedCandidate> matched;
  std::vector<PendingCandidate> pending;
  auto consider = [&](BindingIndex index) {
    const KeyBinding& binding = m_bindings[index];
    SequenceMatch sequence = match_sequence(input, binding.keystrokes());
    if (sequence == SequenceMatch::Pending) {
      pending.push_back({index, &binding});
      return;
    }
    if (sequence == SequenceMatch::None)
      return;
    if (std::optional<std::size_t> depth = enabled_depth(binding, context_stack))
      matched.push_back({*depth, index, &binding});
  };
  if (input.empty()) {
    // Nothing typed: every binding matches, completely when it is empty too.
    for (BindingIndex index = m_bindings.size(); index-- > 0;)
      consider(index);
  } else {
    const Keystroke& first = typed_keystroke(input.front());
    std::span<const BindingIndex> by_key = indices_by_first_key(first.key);
    std::span<const BindingIndex> by_character;
    if (first.key_char && *first.key_char != first.key)
      by_character = indices_by_first_key(*first.key_char);
    // Both lists ascend; walk them together from the end.
    std::size_t key_at = by_key.size();
    std::size_t character_at = by_character.size();
    while (key_at > 0 || character_at > 0) {
      bool take_key = character_at == 0 || (key_at > 0 && by_key[key_at - 1] >= by_character[character_at - 1]);
      bool take_character = key_at == 0 || (character_at > 0 && by_character[character_at - 1] >= by_key[key_at - 1]);
      BindingIndex index = take_key ? by_key[key_at - 1] : by_character[character_at - 1];
      key_at -= take_key ? 1 : 0;
      character_at -= take_character ? 1 : 0;
      consider(index);
    }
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

  // 4. Whether a longer sequence still waits: the latest enabled binding of
  // each sequence decides (a `NoAction` or `Unbind` one that it does not),
  // and a selected complete binding hides those before it. Walking from the
  // latest, the first sequence decided to wait settles the answer.
  std::unordered_set<Sequence, SequenceHash, SequenceEqual> decided;
  bool waiting = false;
  for (const PendingCandidate& candidate : pending) {
    if (first_selected && candidate.index < *first_selected)
      break;
    Sequence sequence = candidate.binding->keystrokes();
    if (decided.contains(sequence) || !enabled_depth(*candidate.binding, context_stack))
      continue;
    if (!is_disabling_action(candidate.binding->action())) {
      waiting = true;
      break;
    }
    decided.insert(sequence);
  }

  return {std::move(selected), waiting};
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
