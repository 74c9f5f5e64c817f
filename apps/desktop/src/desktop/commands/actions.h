// The window's commands: 36 action kinds named "tavrolith::" followed by the
// kind's name, which key bindings, menus and buttons dispatch to a desktop
// window. 35 carry nothing; `JumpToThread` carries the place of a thread in
// the agent sidebar's visible order and is only ever made in code.
//
// Threading: actions are values (thread-compatible); registration runs on
// the main thread while the application starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "fendrel/action/action.h"

namespace fendrel {
class ActionRegistry;
}  // namespace fendrel

namespace desktop::commands {

#define DESKTOP_COMMAND_UNIT_ACTION(Kind)                                       \
  class Kind final : public fendrel::UnitAction<Kind> {                       \
   public:                                                                    \
    static constexpr std::string_view k_name = "tavrolith::" #Kind;           \
  };
DESKTOP_COMMAND_UNIT_ACTION(ShowAi)
DESKTOP_COMMAND_UNIT_ACTION(ShowFiles)
DESKTOP_COMMAND_UNIT_ACTION(ShowTerminal)
DESKTOP_COMMAND_UNIT_ACTION(ShowGit)
DESKTOP_COMMAND_UNIT_ACTION(ShowAiSettings)
DESKTOP_COMMAND_UNIT_ACTION(ShowSettings)
DESKTOP_COMMAND_UNIT_ACTION(ToggleDarkMode)
DESKTOP_COMMAND_UNIT_ACTION(NewThread)
DESKTOP_COMMAND_UNIT_ACTION(SearchThreads)
DESKTOP_COMMAND_UNIT_ACTION(NextThread)
DESKTOP_COMMAND_UNIT_ACTION(PreviousThread)
DESKTOP_COMMAND_UNIT_ACTION(ThreadBack)
DESKTOP_COMMAND_UNIT_ACTION(ThreadForward)
DESKTOP_COMMAND_UNIT_ACTION(FindInThread)
DESKTOP_COMMAND_UNIT_ACTION(FindFile)
DESKTOP_COMMAND_UNIT_ACTION(FindText)
DESKTOP_COMMAND_UNIT_ACTION(SaveFile)
DESKTOP_COMMAND_UNIT_ACTION(CloseFile)
DESKTOP_COMMAND_UNIT_ACTION(RefreshFiles)
DESKTOP_COMMAND_UNIT_ACTION(NewTerminal)
DESKTOP_COMMAND_UNIT_ACTION(SplitTerminal)
DESKTOP_COMMAND_UNIT_ACTION(FocusNextTerminal)
DESKTOP_COMMAND_UNIT_ACTION(FocusPreviousTerminal)
DESKTOP_COMMAND_UNIT_ACTION(CloseSettings)
DESKTOP_COMMAND_UNIT_ACTION(ZoomIn)
DESKTOP_COMMAND_UNIT_ACTION(ZoomOut)
DESKTOP_COMMAND_UNIT_ACTION(ResetZoom)
DESKTOP_COMMAND_UNIT_ACTION(OpenProject)
DESKTOP_COMMAND_UNIT_ACTION(NewWindow)
DESKTOP_COMMAND_UNIT_ACTION(MoveProject)
DESKTOP_COMMAND_UNIT_ACTION(ToggleSidebar)
DESKTOP_COMMAND_UNIT_ACTION(CloseProject)
DESKTOP_COMMAND_UNIT_ACTION(ProjectMenu)
DESKTOP_COMMAND_UNIT_ACTION(NextProject)
DESKTOP_COMMAND_UNIT_ACTION(PreviousProject)
#undef DESKTOP_COMMAND_UNIT_ACTION

// Selects the thread at `index` (0 is the first) of the agent sidebar's
// visible order; a place past the list selects nothing. The alt-digit keys
// make it: a key map or settings file that names it fails to load with
// "tavrolith::JumpToThread cannot be built from JSON".
class JumpToThread final : public fendrel::DataAction<JumpToThread> {
 public:
  static constexpr std::string_view k_name = "tavrolith::JumpToThread";
  static constexpr std::optional<std::string_view> k_description =
      "Alt+1 to Alt+9 (Control on macOS): the thread at that place in the AI sidebar's order.";

  JumpToThread() = default;
  explicit JumpToThread(std::uint64_t index) : index(index) {}

  std::uint64_t index = 0;

  friend bool operator==(const JumpToThread& a, const JumpToThread& b) { return a.index == b.index; }
};

// How many kinds `register_actions` adds.
inline constexpr std::size_t k_action_count = 36;

// Adds the 36 kinds to `registry`, in the order of the declarations above
// with `JumpToThread` after `ThreadForward`. The start callback calls it once,
// through `App::register_actions`, before it binds any key to them.
void register_actions(fendrel::ActionRegistry& registry);

}  // namespace desktop::commands
