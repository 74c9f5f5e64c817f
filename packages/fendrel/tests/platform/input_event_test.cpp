// Tests of fendrel/platform/input_event.h: scaling positions, deep copies and
// evdev buttons.
#include "fendrel/platform/input_event.h"

#include <gtest/gtest.h>

namespace fendrel {
namespace {

// Checks the platform's input events as values: scaling their positions, naming their kind,
// cloning them and mapping Linux button codes. Expected events are built in full and compared with
// ==, so a change to a field that should stay the same fails as surely as a missed position.
// PlatformInput wraps a variant of event types; scale_coordinates changes it in place, while
// clone() gives a separate value.
Point<Pixels> pt(float x, float y) { return {Pixels(x), Pixels(y)}; }

TEST(PlatformInputTest, ScalesEveryPositionAndNothingElse) {
  auto keystroke = Keystroke::parse("ctrl-a").value();
  struct Case {
    PlatformInput input;
    PlatformInput expected;
    const char* why;
  };
  // Each of the 14 event types appears at least once, and types with optional or alternative
  // contents appear once per shape. A new event type needs a row here, with its positions halved
  // and everything else repeated unchanged.
  const Case cases[] = {
      {KeyDownEvent{keystroke, true, false}, KeyDownEvent{keystroke, true, false}, "keys carry no position"},
      {KeyUpEvent{keystroke}, KeyUpEvent{keystroke}, "key up"},
      {ModifiersChangedEvent{{.shift = true}, {true}}, ModifiersChangedEvent{{.shift = true}, {true}},
       "modifier changes"},
      {MouseDownEvent{pt(10, 20), MouseButton::Right, 2, {}, true},
       MouseDownEvent{pt(5, 10), MouseButton::Right, 2, {}, true}, "mouse down"},
      {MouseUpEvent{pt(10, 20), MouseButton::Left, 1, {}}, MouseUpEvent{pt(5, 10), MouseButton::Left, 1, {}},
       "mouse up"},
      {MousePressureEvent{pt(4, 4), 0.5f, PressureStage::Normal, {}},
       MousePressureEvent{pt(2, 2), 0.5f, PressureStage::Normal, {}}, "pressure stays"},
      {MouseMoveEvent{pt(8, 2), MouseButton::Left, {}}, MouseMoveEvent{pt(4, 1), MouseButton::Left, {}}, "move"},
      {MouseExitEvent{pt(8, 2), {}, {}}, MouseExitEvent{pt(4, 1), {}, {}}, "exit"},
      {ScrollWheelEvent{pt(10, 10), ScrollDelta::pixels(pt(6, -4)), {}, TouchPhase::Moved},
       ScrollWheelEvent{pt(5, 5), ScrollDelta::pixels(pt(3, -2)), {}, TouchPhase::Moved},
       "a pixel delta is halved with the position"},
      {ScrollWheelEvent{pt(10, 10), ScrollDelta::lines({1, 3}), {}, TouchPhase::Moved},
       ScrollWheelEvent{pt(5, 5), ScrollDelta::lines({1, 3}), {}, TouchPhase::Moved}, "a line delta stays"},
      {PinchEvent{pt(10, 10), 0.25f, TouchPhase::Moved, {}}, PinchEvent{pt(5, 5), 0.25f, TouchPhase::Moved, {}},
       "a pinch's zoom delta stays"},
      {LongPressEvent{pt(2, 2), pt(4, 6), TouchPhase::Started}, LongPressEvent{pt(1, 1), pt(2, 3), TouchPhase::Started},
       "long press origin and position"},
      {TouchDragEvent{pt(2, 2), pt(4, 6), TouchPhase::Moved}, TouchDragEvent{pt(1, 1), pt(2, 3), TouchPhase::Moved},
       "touch drag origin and position"},
      {FileDropEvent{FileDropEvent::Entered{pt(8, 8), {{"/a"}}}}, FileDropEvent{FileDropEvent::Entered{pt(4, 4), {{"/a"}}}},
       "an entering drop"},
      {FileDropEvent{FileDropEvent::Pending{pt(8, 8)}}, FileDropEvent{FileDropEvent::Pending{pt(4, 4)}}, "pending"},
      {FileDropEvent{FileDropEvent::Submit{pt(8, 8)}}, FileDropEvent{FileDropEvent::Submit{pt(4, 4)}}, "submit"},
      {FileDropEvent{FileDropEvent::Exited{}}, FileDropEvent{FileDropEvent::Exited{}}, "an exit has no position"},
      {TouchEvent{7, pt(6, 6), std::nullopt, TouchPhase::Moved}, TouchEvent{7, pt(3, 3), std::nullopt, TouchPhase::Moved},
       "an absent alternate position stays absent"},
      {TouchEvent{7, pt(6, 6), pt(2, 4), TouchPhase::Ended}, TouchEvent{7, pt(3, 3), pt(1, 2), TouchPhase::Ended},
       "both touch points are scaled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // The table is const and scaling works in place, so each case scales a copy.
    auto input = c.input;
    // Halving these small whole numbers is exact in float, so the comparison needs no tolerance.
    input.scale_coordinates(0.5f);
    EXPECT_EQ(input, c.expected);
  }
}

// The kind enumerators and the variant's alternatives have to stay in the same order. The samples
// include the first and the last alternative, so a shift between the two lists shows.
TEST(PlatformInputTest, KindsFollowTheVariantOrder) {
  EXPECT_EQ(PlatformInput(KeyDownEvent{}).kind(), PlatformInputKind::KeyDown);
  EXPECT_EQ(PlatformInput(MouseExitEvent{}).kind(), PlatformInputKind::MouseExited);
  EXPECT_EQ(PlatformInput(FileDropEvent{FileDropEvent::DragEnded{}}).kind(), PlatformInputKind::FileDrop);
  EXPECT_EQ(PlatformInput(TouchEvent{}).kind(), PlatformInputKind::Touch);
  // Adding or removing an event type breaks this count, a reminder to update the kinds with it.
  EXPECT_EQ(std::variant_size_v<PlatformInput::Event>, 14u);
}

TEST(PlatformInputTest, DeepCopiesOwnTheirTextsAndPaths) {
  PlatformInput drop = FileDropEvent{FileDropEvent::Entered{pt(1, 1), {{"/one", "/two", "/three"}}}};
  auto copy = drop.clone();
  // The original is changed after cloning. If the two shared their path list, the change would
  // show up in the copy.
  std::get<FileDropEvent::Entered>(std::get<FileDropEvent>(drop.event()).phase).paths.paths[0] = "/changed";
  const auto& copied = std::get<FileDropEvent::Entered>(copy.get_if<FileDropEvent>()->phase).paths.paths;
  EXPECT_EQ(copied, (std::vector<std::filesystem::path>{"/one", "/two", "/three"}));

  PlatformInput key = KeyDownEvent{Keystroke{{}, "a", "a"}, false, false};
  auto key_copy = key.clone();
  // Editing the string in place, without replacing the optional, would reveal a text shared
  // between the original and its clone.
  std::get<KeyDownEvent>(key.event()).keystroke.key_char->assign("b");
  EXPECT_EQ(*key_copy.get_if<KeyDownEvent>()->keystroke.key_char, "a");
}

TEST(MouseButtonTest, MapsEvdevCodes) {
  struct Case {
    std::uint32_t code;
    std::optional<MouseButton> button;
    const char* why;
  };
  // Two codes lead to each navigation button: 0x113 and 0x116 go back, 0x114 and 0x115 go forward.
  // A neighbouring code outside the set gives nullopt, not a default button.
  const Case cases[] = {
      {0x110, MouseButton::Left, "BTN_LEFT"},       {0x111, MouseButton::Right, "BTN_RIGHT"},
      {0x112, MouseButton::Middle, "BTN_MIDDLE"},   {0x113, MouseButton::NavigateBack, "BTN_SIDE"},
      {0x116, MouseButton::NavigateBack, "BTN_BACK"}, {0x114, MouseButton::NavigateForward, "BTN_EXTRA"},
      {0x115, MouseButton::NavigateForward, "BTN_FORWARD"}, {0x117, std::nullopt, "BTN_TASK is not a button we use"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(mouse_button_from_evdev(c.code), c.button);
  }
}

}  // namespace
}  // namespace fendrel
