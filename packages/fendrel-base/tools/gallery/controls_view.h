// The gallery's `controls` view: every base control in each of its states,
// styled by the gallery itself, with the values it keeps in one model entity
// that clicks, keys and drags change.
#pragma once

#include <array>
#include <optional>

#include "fendrel/entity/entity.h"
#include "fendrel/view/any_view.h"
#include "fendrel_base/checkbox/checkbox.h"
#include "fendrel_base/slider/slider.h"

namespace fendrel {
class App;
}  // namespace fendrel

namespace fendrel_base::gallery {

// What the controls show. Main-thread-only, an entity's state; the slider
// states are entities of their own that the view reads while rendering, so
// their notifications redraw it too.
struct ControlsModel {
  // Clicks of the normal button; the selected button's click flips whether
  // it is selected.
  int button_clicks = 0;
  bool button_selected = true;
  // The unchecked, checked and indeterminate boxes, in that order at start.
  std::array<checkbox::CheckboxState, 3> checkboxes{checkbox::CheckboxState::Unchecked,
                                                    checkbox::CheckboxState::Checked,
                                                    checkbox::CheckboxState::Indeterminate};
  // The off and on switches at start.
  std::array<bool, 2> switches{false, true};
  // Left presses that reached the container of the disabled controls.
  int disabled_presses = 0;
  fendrel::Entity<slider::SliderState> single;
  fendrel::Entity<slider::SliderState> span;
  fendrel::Entity<slider::SliderState> vertical;
  fendrel::Entity<slider::SliderState> logarithmic;
};

// The view's root for the gallery's table.
fendrel::AnyView make_controls_view(fendrel::App& app);

// The model behind a root made by `make_controls_view`; none for another view.
std::optional<fendrel::Entity<ControlsModel>> controls_model(fendrel::App& app, const fendrel::AnyView& root);

}  // namespace fendrel_base::gallery
