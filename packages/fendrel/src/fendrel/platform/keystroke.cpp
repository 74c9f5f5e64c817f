// Parsing, printing, matching and hashing of keystrokes.
#include "fendrel/platform/keystroke.h"

#include <functional>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "fendrel/util/hash_combine.h"

namespace fendrel {

// ---------------------------------------------------------------------------
// Parsing

static bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Equal lengths keep `b[i]` in range in the loop below.
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds A to Z only, whatever the locale; bytes of non-ASCII characters must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i]))
      return false;
  }
  return true;
}

// Sets the flag that `word` names; false when it names none. "control",
// "platform" and "function" are key names, not modifier words.
static bool apply_modifier_word(std::string_view word, Modifiers& modifiers) {
  if (equals_ignoring_ascii_case(word, "ctrl") || equals_ignoring_ascii_case(word, "secondary")) {
    // The secondary shortcut modifier is Control on this platform.
    modifiers.control = true;
    return true;
  }
  if (equals_ignoring_ascii_case(word, "alt")) {
    modifiers.alt = true;
    return true;
  }
  if (equals_ignoring_ascii_case(word, "shift")) {
    modifiers.shift = true;
    return true;
  }
  if (equals_ignoring_ascii_case(word, "fn")) {
    modifiers.function = true;
    return true;
  }
  if (equals_ignoring_ascii_case(word, "cmd") || equals_ignoring_ascii_case(word, "super") ||
      equals_ignoring_ascii_case(word, "win")) {
    modifiers.platform = true;
    return true;
  }
  return false;
}

static std::vector<std::string_view> split_at_hyphens(std::string_view text) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  // Empty components are kept, and the parser relies on them: "ctrl--" gives "ctrl", "" and "",
  // and empty text gives one empty component. The views point into `text`, which must outlive
  // them.
  while (true) {
    auto hyphen = text.find('-', start);
    if (hyphen == std::string_view::npos) {
      components.push_back(text.substr(start));
      return components;
    }
    components.push_back(text.substr(start, hyphen - start));
    start = hyphen + 1;
  }
}

static bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }

// The last component as a key: a lone capital letter stands for shift and the
// letter; otherwise capitals are folded to lower case.
static std::string last_key(std::string_view component, Modifiers& modifiers) {
  std::string key(component);
  // "A" becomes shift with "a", while "Enter" becomes "enter" and leaves shift alone.
  if (key.size() == 1 && is_ascii_upper(key[0])) {
    modifiers.shift = true;
    key[0] = static_cast<char>(key[0] - 'A' + 'a');
    return key;
  }
  for (char& c : key) {
    if (is_ascii_upper(c))
      c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

// With no key written, the modifier that stands alone becomes the key, in a
// fixed order whatever the order in the text.
static std::string modifier_as_key(Modifiers& modifiers) {
  // The chosen flag is cleared so that the modifier is not both the key and held with it.
  // "ctrl-shift" gives the key "shift" with control still set.
  if (modifiers.shift) {
    modifiers.shift = false;
    return "shift";
  }
  if (modifiers.control) {
    modifiers.control = false;
    return "control";
  }
  if (modifiers.alt) {
    modifiers.alt = false;
    return "alt";
  }
  if (modifiers.platform) {
    modifiers.platform = false;
    return "platform";
  }
  if (modifiers.function) {
    modifiers.function = false;
    return "function";
  }
  return {};
}

std::expected<Keystroke, InvalidKeystrokeError> Keystroke::parse(std::string_view text) {
  auto components = split_at_hyphens(text);
  Keystroke keystroke;
  std::optional<std::string> key;

  for (std::size_t i = 0; i < components.size(); ++i) {
    auto component = components[i];
    // Tested before the check for the last component, so a final modifier word never becomes `key`
    // here. "ctrl-alt" leaves `key` unset, and `modifier_as_key` picks one at the end.
    if (apply_modifier_word(component, keystroke.modifiers))
      continue;
    // Empty text arrives here as one empty component and gives an empty key, not an error.
    if (i + 1 == components.size()) {
      key = last_key(component, keystroke.modifiers);
      continue;
    }
    auto next = components[i + 1];
    // In "ctrl--" the first empty component sees the second one as `next`, and the key is "-". In
    // "a--b" the text does not end in a hyphen, so parsing goes on to the error below.
    if (next.empty() && text.ends_with('-')) {
      // A trailing "-" names the hyphen key; anything before it that was not
      // a modifier is dropped.
      key.emplace(1, '-');
      break;
    }
    // "a->b" was split into "a" and ">b", giving the key "a" and the character "b". Two bytes are
    // the minimum so that the character is never empty: "a->" is an error. The extra `++i` keeps
    // ">b" from being read as a component of its own.
    if (next.size() >= 2 && next.front() == '>') {
      key = std::string(component);
      keystroke.key_char = std::string(next.substr(1));
      ++i;
      continue;
    }
    return std::unexpected(InvalidKeystrokeError{std::string(text)});
  }

  // `key` is unset only when all components were modifier words.
  keystroke.key = key ? std::move(*key) : modifier_as_key(keystroke.modifiers);
  return keystroke;
}

std::string debug_text(const InvalidKeystrokeError& error) {
  std::string escaped;
  // Only quotes and backslashes are escaped; other bytes, control characters included, pass
  // through unchanged.
  for (char c : error.keystroke) {
    if (c == '"' || c == '\\')
      escaped.push_back('\\');
    escaped.push_back(c);
  }
  return fmt::format("InvalidKeystrokeError {{ keystroke: \"{}\" }}", escaped);
}

// ---------------------------------------------------------------------------
// Printing and matching

std::string unparse(const Modifiers& modifiers, std::string_view key) {
  std::string text;
  if (modifiers.function)
    text += "fn-";
  if (modifiers.control)
    text += "ctrl-";
  if (modifiers.alt)
    text += "alt-";
  if (modifiers.platform)
    text += "super-";
  if (modifiers.shift)
    text += "shift-";
  // The hyphen key with control prints as "ctrl--", which `Keystroke::parse` reads back as the
  // same keystroke.
  text += key;
  return text;
}

std::string Keystroke::unparse() const { return fendrel::unparse(modifiers, key); }

bool Keystroke::should_match(const Keystroke& typed, const KeybindingKeystroke& binding) {
  const auto& wanted = binding.modifiers();
  // Tries the typed character first, then the plain key. A character equal to the key skips the
  // first rule, so alt-a that types "a" does not trigger a binding for "a".
  if (typed.key_char && *typed.key_char != typed.key) {
    bool same_character = binding.key() == *typed.key_char;
    // Alt, shift and fn may have helped to produce the character, so their typed state is ignored,
    // but the binding must not name them. Ctrl-shift-1 typing "!" triggers "ctrl-!" here and
    // "ctrl-shift-1" through the comparison below; "ctrl-shift-!" fails both.
    bool same_flags = wanted.control == typed.modifiers.control && wanted.platform == typed.modifiers.platform &&
                      !wanted.alt && !wanted.shift && !wanted.function;
    if (same_character && same_flags)
      return true;
  }
  return wanted == typed.modifiers && binding.key() == typed.key;
}

// ---------------------------------------------------------------------------
// Hashing

std::size_t hash_value(const KeybindingKeystroke& keystroke) {
  const auto& m = keystroke.modifiers();
  // One bit per flag gives each set of modifiers its own number: control with shift is 1 + 4 = 5.
  std::size_t flags = (m.control ? 1U : 0U) | (m.alt ? 2U : 0U) | (m.shift ? 4U : 0U) | (m.platform ? 8U : 0U) |
                      (m.function ? 16U : 0U);
  std::size_t hash = hash_combine(flags, std::hash<std::string_view>{}(keystroke.key()));
  // Mixing in the presence first gives an absent character and an empty one different input, as
  // equality tells them apart too.
  hash = hash_combine(hash, keystroke.key_char() ? 1 : 0);
  if (keystroke.key_char())
    hash = hash_combine(hash, std::hash<std::string_view>{}(*keystroke.key_char()));
  return hash;
}

std::size_t hash_value(std::span<const KeybindingKeystroke> sequence) {
  // Starting from the length makes an empty sequence hash to 0.
  std::size_t hash = sequence.size();
  for (const auto& keystroke : sequence)
    hash = hash_combine(hash, hash_value(keystroke));
  return hash;
}

// ---------------------------------------------------------------------------
// Keyboard mappers

PlatformKeyboardMapper::~PlatformKeyboardMapper() = default;

// Taken by value so that the strings can be moved into the result.
KeybindingKeystroke DummyKeyboardMapper::map_key_equivalent(Keystroke keystroke, UseKeyEquivalents) const {
  return KeybindingKeystroke(std::move(keystroke));
}

std::optional<std::unordered_map<char32_t, char32_t>> DummyKeyboardMapper::get_key_equivalents() const {
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// White space

std::string_view skip_whitespace(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    // Advancing by the decoded length keeps `at` on a character boundary. If the text runs out,
    // `at` equals its size, for which `substr` returns an empty view.
    auto character = base::unicode::decode(text, at);
    if (!character || !base::unicode::is_white_space(character->value))
      break;
    at += character->length;
  }
  return text.substr(at);
}

}  // namespace fendrel
