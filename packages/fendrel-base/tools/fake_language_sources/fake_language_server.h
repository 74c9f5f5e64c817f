// The galleries' stand-in for a language server, for a code editor under
// `--fake-language-server`: hover text for the word under the
// pointer, definitions (a word's first appearance in the same text, and a
// web address for "manual"), the colours of "#rrggbb" literals and keyword
// tokens, each answered at once; the styles that show the keywords and
// the definition link; and two diagnostics of a text.
#pragma once

#include <vector>

#include "fendrel_base/input/base/state.h"
#include "fendrel_base/input/editor/diagnostics.h"

namespace fendrel_base::gallery {

// The web address the fake server gives as the definition of "manual".
inline constexpr const char* k_fake_manual_address = "https://example.org/manual";

// Installs the fake hover, definition, colour and token sources on the
// editor and gives it `style` with keywords ("fn", "let", "if", "else",
// "return", "for", "while") in red and the definition link in `link_color`.
void install_fake_language_features(input::InputBaseState<input::EditorMode>& editor, input::InputEditorStyle style,
                                    fendrel::Hsla link_color, fendrel::Window& window,
                                    fendrel::Context<input::InputBaseState<input::EditorMode>>& cx);

// Installs the fake hover source alone: the word under the pointer as
// markdown code.
void install_fake_hover(input::Lsp& lsp);

// The messages of the two fake diagnostics.
inline constexpr const char* k_fake_error_message = "mismatched types: expected `&str`, found integer";
inline constexpr const char* k_fake_hint_message = "`{}` never changes: it could be a constant";

// What the fake server reports on `text`: an error over its first number
// and a hint over the name after its first "let" (the name in place of
// "{}"), each only where the text has one.
std::vector<input::Diagnostic> fake_diagnostics(const input::Rope& text);

// Puts `fake_diagnostics` of the editor's text in its diagnostic set. An
// edit drops them, as it drops every diagnostic of the editor.
void install_fake_diagnostics(input::InputBaseState<input::EditorMode>& editor,
                              fendrel::Context<input::InputBaseState<input::EditorMode>>& cx);

}  // namespace fendrel_base::gallery
