// Prompt buttons from their texts.
#include "fendrel/platform/prompt.h"

#include <optional>
#include <string>

#include "base/text.h"

namespace fendrel {

// The text lower-cased for the comparison with "ok" and "cancel". Under full
// Unicode lower-casing the only characters outside ASCII that become one of
// their letters are the Kelvin sign (to "k"); every other non-ASCII character
// stays outside ASCII, so the comparison fails for it either way and it may
// stay as it is.
static std::string lower_for_comparison(std::string_view text) {
  std::string lower;
  std::size_t at = 0;
  while (at < text.size()) {
    auto character = base::unicode::decode(text, at);
    if (!character) {
      lower.push_back(text[at++]);
      continue;
    }
    auto value = character->value;
    if (value == 0x212A)
      lower.push_back('k');
    else if (value >= 'A' && value <= 'Z')
      lower.push_back(static_cast<char>(value - 'A' + 'a'));
    else
      lower.append(text.substr(at, character->length));
    at += character->length;
  }
  return lower;
}

PromptButton PromptButton::from_text(std::string_view text) {
  auto lower = lower_for_comparison(text);
  if (lower == "ok")
    return ok(SharedString::from_static("OK"));
  if (lower == "cancel")
    return cancel(SharedString::from_static("Cancel"));
  return other(SharedString(text));
}

}  // namespace fendrel
