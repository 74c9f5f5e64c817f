// The program's entry and its start callback.
#include "desktop/main/main.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "base/panic.h"
#include "base/system.h"
#include "desktop/app_windows/app_windows.h"
#include "desktop/commands/actions.h"
#include "desktop/commands/shortcuts.h"
#include "desktop/self_test/self_test.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/look.h"
#include "engine/logs.h"
#include "engine/process/owned_child.h"
#include "fendrel/app/application.h"
#include "fendrel/dbus/file_chooser.h"
#include "fendrel/dbus/file_manager.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/window/window.h"
#include "fendrel_component/init.h"
#include "tavrolith_components/actions.h"
#include "tavrolith_ui/assets/assets.h"

namespace desktop::main {

namespace {

using namespace fendrel;

// The start callback's first window, centred on the default display.
Bounds<Pixels> first_window_bounds(App& app) {
  Size<Pixels> size{Pixels(1360), Pixels(860)};
  std::optional<Bounds<Pixels>> visible;
  if (std::shared_ptr<PlatformDisplay> display = app.platform()->primary_display())
    visible = display->visible_bounds();
  // A compositor such as Weston keeps a window's content on the display and
  // the title bar drawn above it (libdecor's) may not fit: a window as tall
  // as the display or taller has its title bar off the screen. On a smaller
  // display the window leaves a tenth of each side free, down to its
  // minimum size.
  if (visible) {
    const auto fit = [](Pixels wanted, Pixels room, Pixels least) {
      return std::max(least, std::min(wanted, Pixels(std::floor(room.value() * 0.9f))));
    };
    size = {fit(size.width, visible->size.width, app_windows::k_min_size.width),
            fit(size.height, visible->size.height, app_windows::k_min_size.height)};
  }
  return Bounds<Pixels>::centered(visible, size);
}

void on_window_closed(App& app, WindowId) {
  if (!app.windows().empty())
    return;
  if (app.has_global<app_windows::Engine>())
    static_cast<void>(app.remove_global<app_windows::Engine>());
  app.platform()->quit();
}

}  // namespace

void start(App& app, const std::optional<std::filesystem::path>& receipt) {
  fendrel_component::init(app);
  // The desktop portal's folder chooser on the session bus. Under the test
  // dispatcher no test reaches the machine's desktop: tests install one on
  // a bus of their own. A chooser installed before start-up is kept.
  if (!app.background_executor().dispatcher()->is_test() && !app.platform()->path_prompt_service())
    app.platform()->set_path_prompt_service(dbus::desktop_file_chooser(app));
  // The file manager that shows the crash log, likewise.
  if (!app.background_executor().dispatcher()->is_test() && !app.platform()->file_manager_service())
    app.platform()->set_file_manager_service(dbus::desktop_file_manager(app));
  app.register_actions(&tavrolith_components::register_actions);
  app.register_actions(&commands::register_actions);
  app.set_global(InteractionMotion{std::chrono::milliseconds(300), std::chrono::milliseconds(450),
                                   std::chrono::milliseconds(50), std::chrono::milliseconds(180)});
  shell::load_fonts(app);
  shell::apply_look(shell::built_in_look(), app);
  commands::shortcuts::bind({}, app);
  std::move(app.on_window_closed(&on_window_closed)).detach();
  std::optional<std::pair<AnyWindowHandle, Entity<shell::Desktop>>> opened =
      app_windows::open(first_window_bounds(app), &shell::Desktop::create, app);
  if (!opened)
    base::panic(std::string(k_open_failed));
  if (!receipt)
    app.platform()->activate(true);
  else
    self_test::run(*receipt, opened->first, app);
}

namespace {

bool has_display() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0')
      return true;
  }
  return false;
}

}  // namespace

CommandLine read_command_line(const std::vector<std::string>& arguments, bool data_dir_set) {
  CommandLine line;
  if (arguments.empty())
    return line;
  if (arguments[0] == "--version") {
    line.kind = CommandLine::Kind::Version;
  } else if (arguments[0] == "--self-test") {
    if (arguments.size() < 2) {
      line.kind = CommandLine::Kind::RefuseUsage;
    } else if (!data_dir_set) {
      line.kind = CommandLine::Kind::RefuseDataFolder;
    } else {
      line.kind = CommandLine::Kind::SelfTest;
      line.receipt = std::filesystem::path(arguments[1]);
    }
  }
  return line;
}

void clean_environment() {
  for (const std::string& name : engine::process::host_variables())
    static_cast<void>(base::system::unsetenv(name));
}

int run(int argc, char** argv, const PlatformFactory& make_platform) {
  std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
  const char* data_dir = std::getenv("TAVROLITH_DATA_DIR");
  const CommandLine line = read_command_line(arguments, data_dir != nullptr && *data_dir != '\0');
  switch (line.kind) {
    case CommandLine::Kind::RefuseUsage:
      self_test::refuse(self_test::k_usage);
    case CommandLine::Kind::RefuseDataFolder:
      self_test::refuse(self_test::k_no_data_folder);
    case CommandLine::Kind::Version:
      fmt::print("{}\n", k_version_line);
      std::fflush(stdout);
      return 0;
    case CommandLine::Kind::Start:
    case CommandLine::Kind::SelfTest:
      break;
  }
  engine::logs::record_panics("app", engine::logs::CrashMarker::Leave);
  clean_environment();
  const bool headless = line.receipt.has_value() && !has_display();
  base::Result<std::shared_ptr<Platform>> platform = make_platform(headless);
  if (!platform) {
    // No display to open windows on (none set, none answering, a compositor
    // without a seat) is where the program was started, not a broken
    // invariant: said plainly, and the program ends with status 1.
    std::fflush(stdout);
    fmt::print(stderr, "{}: {}\n", k_open_failed, platform.error().message);
    std::fflush(stderr);
    return 1;
  }
  Application::with_platform(std::move(*platform))
      .with_assets(std::make_shared<tavrolith_ui::assets::Assets>())
      .run([receipt = line.receipt](App& app) { start(app, receipt); });
  return 0;
}

}  // namespace desktop::main
