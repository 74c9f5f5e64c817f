// Theme modes and their JSON form.
#include "fendrel_component/theme/mode.h"

#include <array>

namespace fendrel_component::theme {

std::string_view to_string(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::Light:
      return "light";
    case ThemeMode::Dark:
      return "dark";
  }
  // Both enumerators return above, so a mode holding any other byte is undefined behaviour here.
  __builtin_unreachable();
}

}  // namespace fendrel_component::theme

namespace base::json {

namespace {

// The order is fixed: mode_from_name takes index 0 as Light and index 1 as Dark, and the
// unknown-variant error is given the same list.
constexpr std::array<std::string_view, 2> k_mode_names{"light", "dark"};

// Shared by the string form and the object key. The mode is written only on a match, so an unknown
// name leaves the caller's value as it was.
bool mode_from_name(Reader& reader, std::string_view name, fendrel_component::theme::ThemeMode& mode) {
  if (name == k_mode_names[0]) {
    mode = fendrel_component::theme::ThemeMode::Light;
    return true;
  }
  if (name == k_mode_names[1]) {
    mode = fendrel_component::theme::ThemeMode::Dark;
    return true;
  }
  return reader.fail_unknown_variant(name, k_mode_names);
}

}  // namespace

bool Codec<fendrel_component::theme::ThemeMode>::read(Reader& reader, fendrel_component::theme::ThemeMode& mode) {
  switch (reader.peek()) {
    case Token::String: {
      std::string_view name;
      return reader.read_string(name) && mode_from_name(reader, name, mode);
    }
    case Token::Object:
      break;
    case Token::End:
      return reader.fail("EOF while parsing a value");
    case Token::Null:
    case Token::Boolean:
    case Token::Number:
    case Token::Array:
    case Token::Invalid:
      return reader.fail("expected value");
  }
  // The one-member form {"dark": null}.
  if (!reader.begin_object())
    return false;
  std::string_view key;
  // No key means either an empty object or broken text. Only broken text has already set the
  // reader's error, which must be kept.
  if (!reader.next_key(key))
    return reader.failed() ? false : reader.fail("expected value");
  // Held apart until the closing brace is accepted, so {"dark": null, "x": 1} fails without
  // changing the caller's mode.
  fendrel_component::theme::ThemeMode named{};
  if (!mode_from_name(reader, key, named))
    return false;
  switch (reader.peek()) {
    case Token::Null:
      if (!reader.read_null())
        return false;
      break;
    case Token::End:
      return reader.fail("EOF while parsing an object");
    default:
      return reader.fail_invalid_type("unit");
  }
  // Only the closing brace may follow the one member.
  Token next = reader.peek();
  if (next == Token::End)
    return reader.fail("EOF while parsing an object");
  // Any token that starts a value is refused here, while the closing brace counts as Invalid and
  // passes. next_key then settles the rest: true means a second member, false with an error means
  // broken text, and false without one means the object ended.
  if (next != Token::Invalid)
    return reader.fail("expected value");
  if (reader.next_key(key))
    return reader.fail("expected value");
  if (reader.failed())
    return false;
  mode = named;
  return true;
}

}  // namespace base::json
