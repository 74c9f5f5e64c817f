// The bridge between the platform's text input and an input entity: the
// focused input's text element hands the window one of these every frame,
// and each call of the platform becomes one update of the input. The
// platform counts UTF-16 code units over the whole text; the input converts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fendrel/entity/entity.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/platform/clipboard.h"
#include "fendrel/window/input_handler.h"
#include "fendrel_base/input/base/state.h"

namespace fendrel_base::input {

// Holds the input strongly for as long as the window keeps it (one frame).
//
// Threading: main-thread-only.
template <class M>
class EntityInputHandler final : public fendrel::InputHandler {
 public:
  using State = InputBaseState<M>;

  EntityInputHandler(fendrel::Entity<State> input, fendrel::Bounds<fendrel::Pixels> element_bounds)
      : m_input(std::move(input)), m_element_bounds(element_bounds) {}

  // Disabled and read-only inputs answer as well; the flag plays no part.
  std::optional<fendrel::UTF16Selection> selected_text_range(bool ignore_disabled_input, fendrel::Window& window,
                                                             fendrel::App& app) override;
  std::optional<fendrel::Utf16Range> marked_text_range(fendrel::Window& window, fendrel::App& app) override;
  std::optional<std::string> text_for_range(fendrel::Utf16Range range, fendrel::Utf16Range& adjusted,
                                            fendrel::Window& window, fendrel::App& app) override;
  void replace_text_in_range(std::optional<fendrel::Utf16Range> range, std::string_view text,
                             fendrel::Window& window, fendrel::App& app) override;
  void replace_and_mark_text_in_range(std::optional<fendrel::Utf16Range> range, std::string_view text,
                                      std::optional<fendrel::Utf16Range> new_selected_range, fendrel::Window& window,
                                      fendrel::App& app) override;
  void unmark_text(fendrel::Window& window, fendrel::App& app) override;
  std::optional<fendrel::Bounds<fendrel::Pixels>> bounds_for_range(fendrel::Utf16Range range, fendrel::Window& window,
                                                                   fendrel::App& app) override;
  // Typed in: the item's text replaces the composition or the selections.
  void paste(const fendrel::ClipboardItem& item, fendrel::Window& window, fendrel::App& app) override;
  // The character under a point inside the bounds of the input's last
  // paint; none before the first paint.
  std::optional<std::size_t> character_index_for_point(fendrel::Point<fendrel::Pixels> point, fendrel::Window& window,
                                                       fendrel::App& app) override;
  // The platform cannot move an input's selection.
  void set_selected_text_range(fendrel::Utf16Range, fendrel::Window&, fendrel::App&) override {}
  // The bounds the handler was made with, without asking the input.
  std::optional<fendrel::Bounds<fendrel::Pixels>> element_bounds(fendrel::Window&, fendrel::App&) override {
    return m_element_bounds;
  }

 private:
  fendrel::Entity<State> m_input;
  fendrel::Bounds<fendrel::Pixels> m_element_bounds;
};

// The text element's step while it paints `input` at `bounds`: the window
// keeps the handler for the frame only when the input has the focus.
template <class M>
void handle_input(const fendrel::Entity<InputBaseState<M>>& input, fendrel::Bounds<fendrel::Pixels> bounds,
                  fendrel::Window& window, fendrel::App& app);

extern template class EntityInputHandler<InputMode>;
extern template class EntityInputHandler<TextareaMode>;
extern template class EntityInputHandler<EditorMode>;

}  // namespace fendrel_base::input
