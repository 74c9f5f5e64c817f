// The gallery's input scripts: steps separated by ";" that become the input
// events a window receives from the SDL shell, and waits between them.
//
//   move X,Y                      the pointer moves there
//   click X,Y [COUNT] [MODIFIERS] a left click (COUNT 2 a double click), with
//                                 modifiers held ("shift", "ctrl-alt")
//   drag X,Y X,Y                  press, moves along the way, release
//   key KEYSTROKES                keystrokes separated by spaces ("tab space",
//                                 "ctrl-a")
//   type TEXT                     each character typed as its key
//   compose WORD... [= COMMIT]    an input method's composition: each WORD in
//                                 turn becomes the marked text of the focused
//                                 input, then COMMIT (the rest of the step)
//                                 replaces it; without "= COMMIT" the
//                                 composition ends keeping the last WORD
//                                 ("compose k ka = か" leaves か, "compose k
//                                 ka" leaves ka)
//   paste TEXT                    TEXT (the rest of the step, "\n" a line
//                                 feed, "\\" a backslash) is put on the
//                                 clipboard, then ctrl-v is pressed
//   wait MS                       frames go on for that many milliseconds
//   settle                        frames go on until no picture loads and the
//                                 view's own work (what the program says it
//                                 has set going) has ended
//
// Positions are window coordinates in logical pixels. Texts are UTF-8 and
// cannot hold ";". A composition goes to the platform's text-input handler
// of the window, which only a focused input registers: with nothing
// focused it reaches nothing, as an input method's would.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "fendrel/platform/input_event.h"

namespace fendrel_base::gallery {

// What a script asks of the platform rather than of the window's event
// path: the calls an input method makes on the window's text-input handler
// (`replace_and_mark_text_in_range`, `replace_text_in_range`,
// `unmark_text`, each without a range) and a write to the clipboard. Plain
// values.
struct ComposeText {
  std::string text;
  friend bool operator==(const ComposeText&, const ComposeText&) = default;
};
struct CommitText {
  std::string text;
  friend bool operator==(const CommitText&, const CommitText&) = default;
};
struct EndComposition {
  friend bool operator==(const EndComposition&, const EndComposition&) = default;
};
struct WriteClipboard {
  std::string text;
  friend bool operator==(const WriteClipboard&, const WriteClipboard&) = default;
};
using PlatformCall = std::variant<ComposeText, CommitText, EndComposition, WriteClipboard>;

// One step. Plain value.
struct ScriptStep {
  // The step as written, for messages.
  std::string text;
  // What the shell would deliver, in order, after `calls`.
  std::vector<fendrel::PlatformInput> inputs;
  std::chrono::milliseconds wait{0};
  // Wait until the window has nothing left loading or working on.
  bool settle = false;
  // What the platform does first, in order. A step with neither calls nor
  // inputs is a wait (or a settle).
  std::vector<PlatformCall> calls = {};
};

// The usage lines that name the steps.
std::string_view script_usage();

// Fails on the first malformed step with one line that names it and says
// what is wrong ("script step 2 `clik 1,2`: no step is called clik"). Empty
// steps (a trailing ";") are skipped.
base::Result<std::vector<ScriptStep>> parse_script(std::string_view script);

}  // namespace fendrel_base::gallery
