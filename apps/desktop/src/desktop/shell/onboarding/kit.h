// The setup screen's small widget kit: the buttons every step shares, the
// tick box, the pulsing placeholder, the colour helpers and the style
// shorthands of the screen's files. Pure functions of their arguments and
// the palette; they hold no state.
//
// Threading: main-thread-only, while a window renders.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <string>
#include <string_view>

#include "desktop/settings/settings.h"
#include "fendrel/asset_cache/render_image.h"
#include "fendrel/elements/div.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel_component/button/button.h"
#include "tavrolith_ui/components/symbol.h"
#include "tavrolith_ui/theme/palette.h"

namespace fendrel {
class App;
}  // namespace fendrel

namespace desktop::shell::onboarding {

using Palette = tavrolith_ui::theme::Palette;
using fendrel_component::button::Button;

// The current palette (the first preset's light one before a theme is
// applied).
const Palette& palette_of(const fendrel::App& app);
// `color` with its alpha multiplied by `factor`.
fendrel::Hsla alpha(fendrel::Hsla color, float factor);
// An opaque grey of `value` / 255.
fendrel::Hsla grey(int value);
// The plain ground of the screen: #F6F6F6 under dark text, else #060606.
fendrel::Hsla plain_ground(const Palette& p);

// The step's main button: the fixed greys of the light or dark palette,
// with its three shadows while enabled; disabled (no shadows, no clicks)
// otherwise.
Button primary(std::string_view id, std::string label, bool enabled, const Palette& p);
// A small outlined pill.
Button small_button(std::string_view id, std::string label, const Palette& p);
// The plain pill of secondary actions, its label muted.
Button quiet_button(std::string_view id, std::string label, const Palette& p);
// The look of a tick box; the row that holds it takes the click.
fendrel::Div checkbox(bool checked, const Palette& p);
// A pulsing placeholder block, redrawn at most 30 times a second.
fendrel::AnyElement skeleton_block(std::string_view name, std::size_t index, float width, float height,
                                   const Palette& p);
// The opacity of the pulse at cycle progress `t`: 1 down to 0.4 and back.
float skeleton_opacity(float t);

// The kit's icon at `size` in `color`.
fendrel::AnyElement icon(tavrolith_ui::components::Symbol symbol, float size, fendrel::Hsla color);
// One line of text at `size` in `color`.
fendrel::Div text(std::string content, float size, std::optional<fendrel::Hsla> color);

// The horizon pictures' decode: none for bytes that are no known picture
// or do not decode.
std::shared_ptr<const fendrel::RenderImage> decode_art(std::span<const std::uint8_t> bytes);
// The backdrop behind the steps: the picture of the palette's lightness
// (`art`: dark, light), the sky and ground beside it and the veil, gliding
// from the previous step's placement to this step's over 700 ms.
fendrel::AnyElement horizon(const std::pair<std::shared_ptr<const fendrel::RenderImage>,
                                            std::shared_ptr<const fendrel::RenderImage>>& art,
                            std::optional<settings::SetupStep> previous, settings::SetupStep step,
                            std::uint64_t serial, bool background_absent, float width, float height, const Palette& p);
// A window in miniature, 64 high, in the palette's colours.
fendrel::AnyElement mini_window(const Palette& p);

// `element` named `id` in the accessibility tree, where tests and tools
// find it.
template <class E>
E authored(E element, std::string_view id) {
  element.interactivity().extras().aria().author_id = fendrel::SharedString(id);
  return element;
}

// Style shorthands.
namespace style {
void flex(fendrel::StyleRefinement& s, bool row, float gap);
void center(fendrel::StyleRefinement& s);
void size(fendrel::StyleRefinement& s, float width, float height);
void radius(fendrel::StyleRefinement& s, float value);
void border(fendrel::StyleRefinement& s, float width, fendrel::Hsla color);
void pad(fendrel::StyleRefinement& s, float vertical, float horizontal);
void fill(fendrel::StyleRefinement& s, fendrel::Hsla color);
// Absolutely placed over the whole positioned parent.
void cover(fendrel::StyleRefinement& s);
void font(fendrel::StyleRefinement& s, float size, std::optional<fendrel::Hsla> color = std::nullopt);
}  // namespace style

}  // namespace desktop::shell::onboarding
