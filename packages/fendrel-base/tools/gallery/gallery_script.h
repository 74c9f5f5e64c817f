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
//   wait MS                       frames go on for that many milliseconds
//
// Positions are window coordinates in logical pixels.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "fendrel/platform/input_event.h"

namespace fendrel_base::gallery {

// One step. Plain value.
struct ScriptStep {
  // The step as written, for messages.
  std::string text;
  // What the shell would deliver, in order; empty for a wait.
  std::vector<fendrel::PlatformInput> inputs;
  std::chrono::milliseconds wait{0};
};

// The usage lines that name the steps.
std::string_view script_usage();

// Fails on the first malformed step with one line that names it and says
// what is wrong ("script step 2 `clik 1,2`: no step is called clik"). Empty
// steps (a trailing ";") are skipped.
base::Result<std::vector<ScriptStep>> parse_script(std::string_view script);

}  // namespace fendrel_base::gallery
