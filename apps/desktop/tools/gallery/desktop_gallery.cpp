// The desktop gallery's options and its view "shell": the window's record
// built as a window beside another is, then given the chosen state.
#include "desktop_gallery.h"

#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "desktop/app_windows/app_windows.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/look.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/root/root.h"
#include "fendrel_component/init.h"
#include "tavrolith_ui/assets/assets.h"

namespace desktop::gallery {

using namespace fendrel;

namespace {

constexpr const char* k_usage =
    "usage: tavrolith-desktop-gallery [--view NAME] [--size WxH] [--scale S] [--state NAME] [--data DIR]\n"
    "       [--headless [--png OUT.png] [--a11y OUT.json] [--script STEPS] | --list]\n"
    "--state picks the window's state: \"empty\" (no projects, the default) or \"tabs\" (three tabs, the\n"
    "second active);\n"
    "--data reads the window's state (projects.json, settings.json) from a state folder instead; nothing\n"
    "is written there.\n";

// What the command line chose. Plain value.
struct Choice {
  std::string state = "empty";
  std::optional<std::filesystem::path> data;
};

projects::Projects tabs_state() {
  projects::Projects projects;
  projects.tabs = {{"/home/ann/web", projects::Mode::Ai, true},
                   {"/home/ann/api-server", projects::Mode::Files, true},
                   {"/srv/docs", projects::Mode::Git, false}};
  projects.active = 1;
  projects.recent = projects.tabs;
  return projects;
}

// What the view table holds for "shell": the root maker builds the real
// view, which needs its window; this stands in where no window is at hand.
struct Unbuilt {
  Div render(Window&, Context<Unbuilt>&) { return div(); }
};

AnyView make_placeholder(App& app) {
  return AnyView(app.new_entity<Unbuilt>([](Context<Unbuilt>&) { return Unbuilt{}; }));
}

}  // namespace

GalleryShell desktop_gallery_shell() {
  GalleryShell shell;
  shell.program = "tavrolith-desktop-gallery";
  shell.default_view = "shell";
  shell.usage = k_usage;
  auto choice = std::make_shared<Choice>();
  shell.start = [](App& app) {
    app.set_asset_source(std::make_shared<tavrolith_ui::assets::Assets>());
    fendrel_component::init(app);
    shell::load_fonts(app);
    shell::apply_look(shell::built_in_look(), app);
  };
  shell.make_root = [choice](const fendrel_base::gallery::GalleryView&, Window& window, App& app) {
    Entity<shell::Desktop> desktop = app.new_entity<shell::Desktop>([&](Context<shell::Desktop>& cx) {
      std::optional<std::filesystem::path> path;
      if (choice->data)
        path = *choice->data / "projects.json";
      shell::Desktop made = shell::Desktop::with_state(path, window, cx);
      // A gallery only shows: it never writes the state it was given.
      made.projects_path.reset();
      made.settings_path.reset();
      if (!choice->data && choice->state == "tabs") {
        made.projects = tabs_state();
        made.saved_projects = made.projects;
      }
      return made;
    });
    AnyView view(std::move(desktop));
    return AnyView(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& cx) {
      return fendrel_base::root::Root(std::move(view), window, cx);
    }));
  };
  shell.parse_option = [choice](std::string_view argument,
                                const std::function<base::Result<std::string_view>()>& value) -> base::Result<bool> {
    if (argument == "--state") {
      const std::string_view name = TRY(value());
      if (name != "empty" && name != "tabs")
        return base::failure(fmt::format("--state takes \"empty\" or \"tabs\", not {}", name));
      choice->state = std::string(name);
      return true;
    }
    if (argument == "--data") {
      const std::string_view folder = TRY(value());
      choice->data = std::filesystem::path(folder);
      return true;
    }
    return false;
  };
  shell.check_options = [choice]() -> base::Result<void> {
    if (choice->data && !std::filesystem::is_directory(*choice->data))
      return base::failure(fmt::format("--data names no folder: {}", choice->data->string()));
    return {};
  };
  shell.add_view({"shell",
                  "the window's placeholder: the palette's window colour and the active project's name, or "
                  "\"Open project\" without one",
                  {Pixels(1360), Pixels(860)},
                  &make_placeholder});
  return shell;
}

}  // namespace desktop::gallery
