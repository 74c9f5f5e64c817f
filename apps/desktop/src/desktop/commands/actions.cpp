// Registering the window's commands.
#include "desktop/commands/actions.h"

#include "fendrel/action/action_registry.h"

namespace desktop::commands {

// Adds the window's command kinds to the registry one by one, each by its type, and keeps no state
// of its own. The list is written by hand, so a kind declared in the header is not registered
// until it gets a call here, and `k_action_count` has to change with it: 35 kinds without data
// plus `JumpToThread` make 36.
void register_actions(fendrel::ActionRegistry& registry) {
  registry.add<ShowAi>();
  registry.add<ShowFiles>();
  registry.add<ShowTerminal>();
  registry.add<ShowGit>();
  registry.add<ShowAiSettings>();
  registry.add<ShowSettings>();
  registry.add<ToggleDarkMode>();
  registry.add<NewThread>();
  registry.add<SearchThreads>();
  registry.add<NextThread>();
  registry.add<PreviousThread>();
  registry.add<ThreadBack>();
  registry.add<ThreadForward>();
  registry.add<JumpToThread>();
  registry.add<FindInThread>();
  registry.add<FindFile>();
  registry.add<FindText>();
  registry.add<SaveFile>();
  registry.add<CloseFile>();
  registry.add<RefreshFiles>();
  registry.add<NewTerminal>();
  registry.add<SplitTerminal>();
  registry.add<FocusNextTerminal>();
  registry.add<FocusPreviousTerminal>();
  registry.add<CloseSettings>();
  registry.add<ZoomIn>();
  registry.add<ZoomOut>();
  registry.add<ResetZoom>();
  registry.add<OpenProject>();
  registry.add<NewWindow>();
  registry.add<MoveProject>();
  registry.add<ToggleSidebar>();
  registry.add<CloseProject>();
  registry.add<ProjectMenu>();
  registry.add<NextProject>();
  registry.add<PreviousProject>();
}

}  // namespace desktop::commands
