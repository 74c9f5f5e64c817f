// The galleries' stand-in for a language server, for a code editor under
// `--fake-language-server`: hover text for the word under the
// pointer, definitions (a word's first appearance in the same text, and a
// web address for "manual"), the colours of "#rrggbb" literals and keyword
// tokens, each answered at once; and the styles that show the keywords and
// the definition link.
#pragma once

#include "fendrel_base/input/base/state.h"

namespace fendrel_base::gallery {

// The web address the fake server gives as the definition of "manual".
inline constexpr const char* k_fake_manual_address = "https://example.org/manual";

// Installs the fake hover, definition, colour and token sources on the
// editor and gives it `style` with keywords ("fn", "let", "if", "else",
// "return", "for", "while") in red and the definition link in `link_color`.
void install_fake_language_features(input::InputBaseState<input::EditorMode>& editor, input::InputEditorStyle style,
                                    fendrel::Hsla link_color, fendrel::Window& window,
                                    fendrel::Context<input::InputBaseState<input::EditorMode>>& cx);

}  // namespace fendrel_base::gallery
