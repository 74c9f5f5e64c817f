// Keystrokes typed into test windows as the SDL shell reports them.
#include "fendrel/testing/keystrokes.h"

#include <fmt/format.h>

#include "fendrel/platform/keystroke_inputs.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/util/fatal.h"

namespace fendrel::testing {

void simulate_keystrokes(TestWindow& window, std::string_view keystrokes) {
  std::size_t start = 0;
  while (start < keystrokes.size()) {
    std::size_t end = keystrokes.find(' ', start);
    if (end == std::string_view::npos)
      end = keystrokes.size();
    std::string_view text = keystrokes.substr(start, end - start);
    start = end + 1;
    if (text.empty())
      continue;
    std::expected<Keystroke, InvalidKeystrokeError> keystroke = Keystroke::parse(text);
    if (!keystroke)
      fatal(fmt::format("cannot simulate the keystroke \"{}\" of \"{}\": it does not parse", text, keystrokes));
    for (PlatformInput& input : keystroke_inputs(*keystroke, window.modifiers(), window.capslock()))
      window.simulate_input(std::move(input));
  }
}

}  // namespace fendrel::testing
