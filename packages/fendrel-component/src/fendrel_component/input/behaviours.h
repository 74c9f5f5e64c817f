// The small behaviours the input element attaches to its frame and to the
// controls inside it: the paste captures, the press capture of a disabled
// input, the clear and mask buttons, the touch selection with its edit menu,
// and the frame's own focus handle.
#pragma once

#include <memory>
#include <vector>

#include "fendrel/element/any_element.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/window/focus.h"
#include "fendrel_base/input/actions.h"
#include "fendrel_component/input/input.h"
#include "fendrel_component/input/state.h"
#include "fendrel_component/touch/edit_menu.h"

namespace fendrel {
class App;
class Window;
struct MouseDownEvent;
}  // namespace fendrel

namespace fendrel_component::input {

// The frame's listener of the paste action. Capture phase: reads the
// clipboard and, when it holds an item, offers it to `hook`; a hook that
// takes it stops the action before the state pastes. An empty clipboard or
// a declining hook lets the state paste.
using PasteCapture = std::function<void(const fendrel_base::input::Paste&, fendrel::Window&, fendrel::App&)>;
PasteCapture paste_capture(std::shared_ptr<const PasteHook> hook);

// The capture-phase press listener of a disabled frame: a press over it
// reaches nothing inside or below it.
void stop_press(const fendrel::MouseDownEvent& event, fendrel::Window& window, fendrel::App& app);

// The extra-small ghost icon buttons "clean" (empties the text, then
// focuses the input) and "toggle-mask" (eye while masked, eye-off while
// shown; flips the mask).
fendrel::AnyElement clean_button(const TextInputState& state);
fendrel::AnyElement mask_toggle_button(const TextInputState& state, bool masked);

// The edit menu's entries for what the state can do now: Cut, Copy, Paste
// and Select All, each only where it applies. Cut, Copy and Paste go to the
// node the state's focus handle had in the last rendered frame (nothing
// without one); Copy then closes the menu.
std::vector<touch::EditMenuItem> touch_edit_items(const TextInputState& state, const fendrel::App& app);

// The touch handles and the edit menu while the state shows a touch
// selection; nothing otherwise.
std::vector<fendrel::AnyElement> touch_elements(const TextInputState& state, fendrel::Window& window,
                                                fendrel::App& app);

// The frame's focus handle, kept by the window under ("input-frame-focus",
// the state's entity id): every frame over the same state finds the same
// handle.
fendrel::FocusHandle frame_focus_handle(const TextInputState& state, fendrel::Window& window, fendrel::App& app);

}  // namespace fendrel_component::input
