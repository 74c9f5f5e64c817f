// The window's fixed keys: the bindings of the window's commands that the
// shortcut table does not hold and the user cannot change.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "desktop/commands/actions.h"
#include "desktop/commands/shortcuts.h"
#include "fendrel/app/app.h"
#include "fendrel/keymap/binding.h"

namespace desktop::commands::shortcuts {

namespace {

using fendrel::KeyBinding;

// The zoom keys also act on the first-run setup screen.
constexpr std::string_view k_fixed_zoom_context = "Tavrolith || TavrolithSetup";

#ifdef TAVROLITH_TEST_ACTIONS
// Only in builds with tests: a key that freezes the main thread for longer
// than the watchdog's limit, so that a test of the real program can see the
// hang recorded.
class FreezeForTest final : public fendrel::UnitAction<FreezeForTest> {
 public:
  static constexpr std::string_view k_name = "tavrolith::FreezeForTest";
};
constexpr std::chrono::seconds k_test_freeze{11};
// Application global: the freeze's listener is installed.
struct FreezeListening {};
#endif

}  // namespace

void bind_fixed_keys(fendrel::App& app) {
  std::vector<KeyBinding> fixed;
  fixed.reserve(15);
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
  // Tab and Shift+Tab belong to the program in a terminal (completion, panel
  // switches), never to the window's focus traversal.
  fixed.emplace_back("tab", fendrel::NoAction{}, "TavrolithTerminal");
  fixed.emplace_back("shift-tab", fendrel::NoAction{}, "TavrolithTerminal");
  fixed.emplace_back("ctrl-shift-5", SplitTerminal{}, "TavrolithTerminal");
  fixed.emplace_back("alt-left", FocusPreviousTerminal{}, "TerminalSplit > TavrolithTerminal");
  fixed.emplace_back("alt-right", FocusNextTerminal{}, "TerminalSplit > TavrolithTerminal");
#ifdef TAVROLITH_TEST_ACTIONS
  // Asked for by the test's environment, so that the keymap of every other
  // run stays the shipped one.
  const char* freeze = std::getenv("TAVROLITH_TEST_FREEZE_KEY");
  if (freeze != nullptr && std::string_view(freeze) == "1")
    fixed.emplace_back("ctrl-alt-shift-f12", FreezeForTest{}, "Tavrolith");
  if (freeze != nullptr && !app.has_global<FreezeListening>()) {
    app.set_global(FreezeListening{});
    app.on_action<FreezeForTest>([](const FreezeForTest&, fendrel::App&) { std::this_thread::sleep_for(k_test_freeze); });
  }
#endif
  app.bind_keys(std::move(fixed));

  std::vector<KeyBinding> threads;
  threads.reserve(9);
  for (std::uint64_t n = 1; n <= 9; ++n)
    threads.emplace_back("alt-" + std::to_string(n), JumpToThread(n - 1), "TavrolithAi");
  app.bind_keys(std::move(threads));
}

}  // namespace desktop::commands::shortcuts
