// Keystrokes: the modifier flags, a typed key press, the keystroke of a key
// binding, their text form ("ctrl-shift-tab"), the rule by which a typed key
// triggers a binding, and the platform's key-equivalent mapper.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace fendrel {

// The five modifier keys. `platform` is the Super (Windows) key, printed
// "super"; `function` is the Fn key. Plain value.
struct Modifiers {
  bool control = false;
  bool alt = false;
  bool shift = false;
  bool platform = false;
  bool function = false;

  // Any of the five is held.
  constexpr bool modified() const { return control || alt || shift || platform || function; }

  friend constexpr bool operator==(const Modifiers&, const Modifiers&) = default;
};

// Parsing failed; `keystroke` is the whole text given to the parser, not only
// the component that broke it. Plain value.
struct InvalidKeystrokeError {
  std::string keystroke;

  friend bool operator==(const InvalidKeystrokeError&, const InvalidKeystrokeError&) = default;
};

// "InvalidKeystrokeError { keystroke: \"ctrl-a-b\" }".
std::string debug_text(const InvalidKeystrokeError& error);

class KeybindingKeystroke;

// One key press: the modifiers held, the key's name as bindings write it
// ("a", "enter", "-") and, when the press types something, the character it
// typed (a shifted or composed one). Owns its texts. Plain value.
struct Keystroke {
  Modifiers modifiers;
  std::string key;
  std::optional<std::string> key_char;

  // Parses modifier words and a key joined by "-" ("secondary-s", "a->b").
  // Modifier words are matched without regard to ASCII case; any other text is
  // accepted as a key name. Fails only when a key is followed by a component
  // that is neither the trailing empty one nor a "->char" part.
  static std::expected<Keystroke, InvalidKeystrokeError> parse(std::string_view text);

  // Whether the typed keystroke `typed` triggers the binding keystroke
  // `binding`: a binding written for the character that a layout or a modifier
  // produced matches without naming alt or shift; otherwise flags and key
  // must be equal (byte for byte).
  static bool should_match(const Keystroke& typed, const KeybindingKeystroke& binding);

  // The canonical text without the key character.
  std::string unparse() const;

  friend bool operator==(const Keystroke&, const Keystroke&) = default;
};

// The canonical text of a keystroke: the set flags as "fn-", "ctrl-", "alt-",
// "super-", "shift-" in that order, then the key. Round-trips through
// `Keystroke::parse` whenever the key has no capital letters.
std::string unparse(const Modifiers& modifiers, std::string_view key);

// A keystroke as written in a key binding: on this platform it holds exactly
// one `Keystroke`, which is both what is matched and what is shown. Equality
// and hashing cover the flags, the key and the key character (absent equals
// only absent). Plain value.
class KeybindingKeystroke {
 public:
  KeybindingKeystroke() = default;
  explicit KeybindingKeystroke(Keystroke keystroke) : m_inner(std::move(keystroke)) {}

  const Keystroke& inner() const { return m_inner; }
  const Modifiers& modifiers() const { return m_inner.modifiers; }
  const std::string& key() const { return m_inner.key; }
  const std::optional<std::string>& key_char() const { return m_inner.key_char; }

  friend bool operator==(const KeybindingKeystroke&, const KeybindingKeystroke&) = default;

 private:
  Keystroke m_inner;
};

// Consistent with equality; the values themselves mean nothing.
std::size_t hash_value(const KeybindingKeystroke& keystroke);
// A binding's sequence: its length, then each keystroke in order.
std::size_t hash_value(std::span<const KeybindingKeystroke> sequence);

struct KeybindingKeystrokeHash {
  std::size_t operator()(const KeybindingKeystroke& keystroke) const { return hash_value(keystroke); }
};

// Whether the mapper should translate keys into the layout's key equivalents.
enum class UseKeyEquivalents { No, Yes };

// Maps binding keystrokes to what the current keyboard layout types.
// Threading: thread-safe (shared by reference count; asked on the main thread).
class PlatformKeyboardMapper {
 public:
  virtual ~PlatformKeyboardMapper();

  virtual KeybindingKeystroke map_key_equivalent(Keystroke keystroke, UseKeyEquivalents use_key_equivalents) const = 0;
  // Character-to-character equivalents of the layout, when it has any.
  virtual std::optional<std::unordered_map<char32_t, char32_t>> get_key_equivalents() const = 0;
};

// This platform's mapper: keystrokes pass through unchanged whatever the flag,
// and there are no equivalents. Threading: thread-safe (stateless).
class DummyKeyboardMapper final : public PlatformKeyboardMapper {
 public:
  KeybindingKeystroke map_key_equivalent(Keystroke keystroke, UseKeyEquivalents use_key_equivalents) const override;
  std::optional<std::unordered_map<char32_t, char32_t>> get_key_equivalents() const override;
};

// The text after its leading white space (Unicode's White_Space property,
// from tab and space to the ideographic space); all-white text gives "".
// Bytes that are not UTF-8 count as text.
std::string_view skip_whitespace(std::string_view text);

}  // namespace fendrel
