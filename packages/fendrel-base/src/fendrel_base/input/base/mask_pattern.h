// Input masks: a fixed pattern of character classes and literals, or a
// number format with a thousands separator and a decimal limit, that shapes
// what is typed into an input; and the mapping of full-width digits and
// signs that input methods produce to the ASCII ones a number input reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fendrel/shared_string/shared_string.h"

namespace fendrel_base::input {

// One position of a pattern: a literal character or one of four classes of
// characters, held in 32 bits (the classes sit above the last scalar value).
class MaskToken {
 public:
  enum class Kind : std::uint8_t { Digit, Letter, LetterOrDigit, Literal, Any };

  // An ASCII digit, 0 to 9.
  static constexpr MaskToken digit() { return MaskToken(k_class_base + 0); }
  // An ASCII letter, A to Z or a to z.
  static constexpr MaskToken letter() { return MaskToken(k_class_base + 1); }
  // An ASCII letter or digit.
  static constexpr MaskToken letter_or_digit() { return MaskToken(k_class_base + 2); }
  // Any character at all.
  static constexpr MaskToken any() { return MaskToken(k_class_base + 4); }
  // Exactly `character`. A value that is not a Unicode scalar value (a
  // surrogate, or above U+10FFFF) stands for U+FFFD, so the text a mask
  // writes is always UTF-8.
  static constexpr MaskToken literal(char32_t character) {
    bool scalar = character <= 0x10FFFF && (character < 0xD800 || character > 0xDFFF);
    return MaskToken(scalar ? static_cast<std::uint32_t>(character) : 0xFFFDu);
  }

  constexpr Kind kind() const {
    if (m_value < k_class_base)
      return Kind::Literal;
    return static_cast<Kind>(m_value - k_class_base);
  }
  // The character of a `Literal` token; nothing for the classes.
  constexpr std::optional<char32_t> literal_character() const {
    if (m_value < k_class_base)
      return static_cast<char32_t>(m_value);
    return std::nullopt;
  }
  // Every token but a literal stands for a character the user types.
  constexpr bool is_placeholder() const { return kind() != Kind::Literal; }
  // Whether `character` may stand at this position.
  constexpr bool accepts(char32_t character) const {
    bool digit = character >= U'0' && character <= U'9';
    bool letter = (character >= U'A' && character <= U'Z') || (character >= U'a' && character <= U'z');
    switch (kind()) {
      case Kind::Digit:
        return digit;
      case Kind::Letter:
        return letter;
      case Kind::LetterOrDigit:
        return digit || letter;
      case Kind::Literal:
        return character == m_value;
      case Kind::Any:
        return true;
    }
    return false;
  }

  friend constexpr bool operator==(MaskToken a, MaskToken b) = default;

 private:
  static constexpr std::uint32_t k_class_base = 0x110000;

  explicit constexpr MaskToken(std::uint32_t value) : m_value(value) {}

  std::uint32_t m_value;
};

static_assert(sizeof(MaskToken) == 4);

// What an input lets the user type and how it shows it. All operations are
// pure. Texts are UTF-8 and are walked by Unicode scalar values; a byte that
// is not part of well-formed UTF-8 counts as one U+FFFD, which is also what
// the formatting operations write for it.
class MaskPattern {
 public:
  // No mask: every operation passes the text through.
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  // A fixed pattern. `pattern` is the written form the tokens came from; no
  // operation reads it.
  struct Pattern {
    std::vector<MaskToken> tokens;
    fendrel::SharedString pattern;
    friend bool operator==(const Pattern&, const Pattern&) = default;
  };
  // A number: `separator` groups the integer digits by three from the right,
  // `fraction` is the most decimal places kept (absent: no limit). The
  // decimal mark is always "." and the signs are "+" and "-".
  struct Number {
    std::optional<char32_t> separator;
    std::optional<std::size_t> fraction;
    friend bool operator==(const Number&, const Number&) = default;
  };
  using Variant = std::variant<None, Pattern, Number>;

  MaskPattern() = default;
  MaskPattern(Variant variant) : m_variant(std::move(variant)) {}  // NOLINT(google-explicit-constructor)

  static MaskPattern none() { return MaskPattern(); }
  // The pattern written as `written`: "9" a digit, "a" a letter, "*" a
  // letter or digit, "?" any character, "\" takes the next character as a
  // literal, and every other character stands for itself. A "\" at the very
  // end escapes nothing and is a literal backslash.
  static MaskPattern pattern(fendrel::SharedString written);
  // A number mask; a separator that is not a Unicode scalar value stands for
  // U+FFFD.
  static MaskPattern number(std::optional<char32_t> separator, std::optional<std::size_t> fraction);

  const Variant& variant() const { return m_variant; }
  bool is_none() const { return std::holds_alternative<None>(m_variant); }
  bool is_number() const { return std::holds_alternative<Number>(m_variant); }
  // The pattern variant, or null.
  const Pattern* as_pattern() const { return std::get_if<Pattern>(&m_variant); }
  const Number* as_number() const { return std::get_if<Number>(&m_variant); }

  // The text formatted by the mask. A pattern writes the characters its
  // placeholders accept and its literals between them, and stops at the
  // first character a placeholder refuses, at the end of the text or at the
  // end of the tokens. A number groups the integer digits and cuts the
  // decimals; it does not validate. Without a mask, without tokens or
  // without a separator the text comes back as it is.
  fendrel::SharedString mask(std::string_view text) const;

  // The raw text of a formatted one. A pattern keeps the characters at its
  // placeholder positions (and none past its last token); a number drops
  // its separators and, when there is a ".", the zeros that end the text.
  std::string unmask(std::string_view text) const;

  // Whether `text` is an acceptable value: for a pattern, every character
  // is taken by a token in order, literals being optional and a placeholder
  // that refuses a character being passed over; for a number, at most one
  // ".", at most one sign and only in front, and otherwise digits and
  // separators. The empty text is always valid.
  bool is_valid(std::string_view text) const;

  // What the input shows while empty: a pattern's literals with "_" for each
  // placeholder. Nothing for no mask and for a number.
  std::optional<std::string> placeholder() const;

  friend bool operator==(const MaskPattern&, const MaskPattern&) = default;

 private:
  Variant m_variant;
};

// `text` with full-width digits, plus, comma, hyphen-minus and full stop, the
// minus sign U+2212 and the ideographic full stop U+3002 replaced by their
// ASCII forms; nothing else changes and the number of characters stays the
// same. The string given is handed back: untouched (the very same buffer)
// when nothing maps, otherwise rewritten in place, since every mapped
// character is three bytes that become one.
std::string normalize_number_input(std::string text);

}  // namespace fendrel_base::input
