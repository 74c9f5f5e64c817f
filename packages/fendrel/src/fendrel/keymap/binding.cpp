// Making, copying and comparing key bindings.
#include "fendrel/keymap/binding.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/text.h"
#include "fendrel/util/fatal.h"

namespace fendrel {

// Turns keystroke texts into bindings and compares them. Both ways in from text meet in load,
// which splits and parses the keystrokes and ends in this private constructor; the public
// constructor adds context parsing and makes failures fatal. A binding owns its action alone, so
// copying clones it, while the predicate is shared because it is const.
KeyBinding::KeyBinding(BoxedAction action, std::vector<KeybindingKeystroke> keystrokes,
                       std::shared_ptr<const KeyBindingContextPredicate> context_predicate)
    : m_action(std::move(action)),
      m_keystrokes(std::move(keystrokes)),
      m_context_predicate(std::move(context_predicate)) {}

static std::shared_ptr<const KeyBindingContextPredicate> parse_program_context(std::string_view context) {
  auto predicate = KeyBindingContextPredicate::parse(context);
  if (!predicate)
    fatal(fmt::format("invalid key binding context \"{}\": {}", context, predicate.error().message));
  return std::make_shared<const KeyBindingContextPredicate>(std::move(*predicate));
}

// Starts as an empty shell and is filled by move assignment, since load returns a finished binding
// and not parts.
KeyBinding::KeyBinding(std::string_view keystrokes, BoxedAction action, std::optional<std::string_view> context)
    : KeyBinding(nullptr, {}, nullptr) {
  std::shared_ptr<const KeyBindingContextPredicate> predicate;
  // Without a context the predicate stays null.
  if (context)
    predicate = parse_program_context(*context);
  auto binding =
      load(keystrokes, std::move(action), std::move(predicate), UseKeyEquivalents::No, DummyKeyboardMapper());
  if (!binding)
    fatal(fmt::format("invalid key binding \"{}\": {}", keystrokes, debug_text(binding.error())));
  *this = std::move(*binding);
}

std::expected<KeyBinding, InvalidKeystrokeError> KeyBinding::load(
    std::string_view keystrokes, BoxedAction action,
    std::shared_ptr<const KeyBindingContextPredicate> context_predicate, UseKeyEquivalents use_key_equivalents,
    const PlatformKeyboardMapper& keyboard_mapper) {
  std::vector<KeybindingKeystroke> parsed;
  // Text with no words skips the loop and gives a binding with no keystrokes, not an error.
  std::string_view rest = skip_whitespace(keystrokes);
  while (!rest.empty()) {
    // The word runs to the next white space; what follows starts the next.
    std::size_t end = 0;
    while (end < rest.size()) {
      auto character = base::unicode::decode(rest, end);
      if (character && base::unicode::is_white_space(character->value))
        break;
      // An undecodable byte counts as one byte of the word, so the scan always advances and
      // Keystroke::parse gets to judge it.
      end += character ? character->length : 1;
    }
    auto keystroke = Keystroke::parse(rest.substr(0, end));
    if (!keystroke)
      return std::unexpected(std::move(keystroke.error()));
    parsed.push_back(keyboard_mapper.map_key_equivalent(std::move(*keystroke), use_key_equivalents));
    rest = skip_whitespace(rest.substr(end));
  }
  return KeyBinding(std::move(action), std::move(parsed), std::move(context_predicate));
}

// Dereferences the action, so the source must hold one.
KeyBinding::KeyBinding(const KeyBinding& other)
    : m_action(other.m_action->boxed_clone()),
      m_keystrokes(other.m_keystrokes),
      m_context_predicate(other.m_context_predicate),
      m_rank(other.m_rank) {}

KeyBinding& KeyBinding::operator=(const KeyBinding& other) {
  // The clone is made in a temporary and then moved in, so if cloning throws, the target is
  // unchanged.
  if (this != &other)
    *this = KeyBinding(other);
  return *this;
}

KeyBinding::~KeyBinding() = default;

KeyBinding KeyBinding::with_rank(std::optional<std::uint32_t> rank) && {
  m_rank = rank;
  return std::move(*this);
}

bool binding_is_unbound(const KeyBinding& unbinder, const KeyBinding& binding) {
  // The whole sequences must match: unbinding ctrl-k leaves ctrl-k ctrl-c alone.
  if (!std::ranges::equal(unbinder.keystrokes(), binding.keystrokes()))
    return false;
  const Unbind* unbind = action_cast<Unbind>(unbinder.action());
  // The cast gives null for another kind of action, which makes the answer false.
  return unbind && unbind->action_name() == binding.action().name();
}

}  // namespace fendrel
