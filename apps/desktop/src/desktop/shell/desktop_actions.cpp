// The window's fixed keys: the bindings of the window's commands that the
// shortcut table does not hold and the user cannot change.
#include "desktop/shell/desktop.h"

#include <string>
#include <utility>
#include <vector>

#include "desktop/shell/actions.h"
#include "fendrel/app/app.h"
#include "fendrel/keymap/binding.h"

namespace desktop::shell {

namespace {

using fendrel::KeyBinding;

// The zoom keys also act on the first-run setup screen.
constexpr std::string_view k_fixed_zoom_context = "Tavrolith || TavrolithSetup";

}  // namespace

void Desktop::fixed_keys(fendrel::App& app) {
  std::vector<KeyBinding> fixed;
  fixed.reserve(13);
  fixed.emplace_back("ctrl-shift-`", NewTerminal{}, "Tavrolith");
  fixed.emplace_back("secondary-=", ZoomIn{}, k_fixed_zoom_context);
  fixed.emplace_back("secondary-+", ZoomIn{}, k_fixed_zoom_context);
  fixed.emplace_back("secondary-shift-=", ZoomIn{}, k_fixed_zoom_context);
  fixed.emplace_back("secondary-shift-+", ZoomIn{}, k_fixed_zoom_context);
  fixed.emplace_back("secondary--", ZoomOut{}, k_fixed_zoom_context);
  fixed.emplace_back("secondary-0", ResetZoom{}, k_fixed_zoom_context);
  fixed.emplace_back("escape", CloseSettings{}, "TavrolithSettings");
  // A space typed into a thread's name or the model search is text, never a
  // command.
  fixed.emplace_back("space", fendrel::NoAction{}, "TavrolithThreadName");
  fixed.emplace_back("space", fendrel::NoAction{}, "TavrolithModelSearch");
  fixed.emplace_back("ctrl-shift-5", SplitTerminal{}, "TavrolithTerminal");
  fixed.emplace_back("alt-left", FocusPreviousTerminal{}, "TerminalSplit > TavrolithTerminal");
  fixed.emplace_back("alt-right", FocusNextTerminal{}, "TerminalSplit > TavrolithTerminal");
  app.bind_keys(std::move(fixed));

  std::vector<KeyBinding> threads;
  threads.reserve(9);
  for (std::uint64_t n = 1; n <= 9; ++n)
    threads.emplace_back("alt-" + std::to_string(n), JumpToThread(n - 1), "TavrolithAi");
  app.bind_keys(std::move(threads));
}

}  // namespace desktop::shell
