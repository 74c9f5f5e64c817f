// The standard chip of an inline token: the token's label on one line in the
// theme's muted colours, marked while the token lies in the selection. The
// input draws every token with it unless the application gives its own
// renderer.
#pragma once

#include "fendrel/element/any_element.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/style/style.h"
#include "fendrel/style/styled.h"
#include "fendrel_base/input/base/inline_token_layout.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::input {

// A component, consumed by its render. Threading: main-thread-only; lives
// for one frame.
class InputToken : public fendrel::Styled<InputToken> {
 public:
  // A copy of the context's token, range, height, widest width and flags.
  static InputToken make(const fendrel_base::input::InlineTokenContext& context) { return InputToken(context); }
  explicit InputToken(const fendrel_base::input::InlineTokenContext& context);
  InputToken(InputToken&&) noexcept = default;
  InputToken& operator=(InputToken&&) noexcept = default;

  fendrel::StyleRefinement& style() { return m_style; }

  // The div "input-token": a row as high as the line, never wider than the
  // widest width, rounded and bordered, holding the label cut with an
  // ellipsis; selection colours while selected, half opacity while disabled;
  // the chip's own style last.
  fendrel::AnyElement render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  fendrel::StyleRefinement m_style;
  fendrel_base::input::InlineToken m_token;
  fendrel::ByteRange m_range;
  fendrel::Pixels m_height;
  fendrel::Pixels m_max_width;
  bool m_selected = false;
  bool m_disabled = false;
  bool m_readonly = false;
};

}  // namespace fendrel_component::input
