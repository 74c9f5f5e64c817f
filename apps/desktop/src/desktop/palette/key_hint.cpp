// Key binding texts shown as the desktop writes shortcuts.
#include "desktop/palette/key_hint.h"

#include <algorithm>

#include "fendrel/platform/keystroke.h"
#include "fendrel_component/kbd.h"

namespace desktop::palette {

std::string key_hint(std::string_view binding) {
  const std::expected<fendrel::Keystroke, fendrel::InvalidKeystrokeError> parsed = fendrel::Keystroke::parse(binding);
  if (!parsed)
    return std::string(binding);
  std::string shown = fendrel_component::kbd::Kbd::format(*parsed);
  std::replace(shown.begin(), shown.end(), ' ', '+');
  return shown;
}

}  // namespace desktop::palette
