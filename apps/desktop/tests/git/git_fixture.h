// The source-control entity in a test window over real repositories: opens
// it as the window's view, runs updates in its window,
// records its events and notifications, and answers the window's prompts.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/git/git.h"
#include "desktop/shell/look.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/prompt.h"
#include "fendrel/window/window.h"
#include "fendrel_component/init.h"
#include "tavrolith_ui/assets/assets.h"
#include "support/git_repo.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::git::testing {

using Cx = Git::Cx;

// The window's root: the page's own view, which places the branch menu's
// focus area around its search input and tracks the page's focus.
struct GitHost {
  fendrel::Entity<Git> git;

  fendrel::Div render(fendrel::Window&, fendrel::Context<GitHost>&) {
    return fendrel::div()
        .size(fendrel::Size<fendrel::Length>{fendrel::Length(fendrel::relative(1)), fendrel::Length(fendrel::relative(1))})
        .child(fendrel::AnyView(git));
  }
};

// A merge of a branch "topic" into "main" stopped before its commit: each
// side added a file of its own.
inline void start_merge(const engine::test::GitRepo& repo) {
  repo.must({"switch", "-q", "-c", "topic"});
  repo.write("topic.txt", "t\n");
  repo.commit_all("Topic work");
  repo.must({"switch", "-q", "main"});
  repo.write("main.txt", "m\n");
  repo.commit_all("Main work");
  repo.must({"merge", "-q", "--no-ff", "--no-commit", "topic"});
}

// A merge of "topic" into "main" stopped at its conflicts: both sides
// changed README.md and other.txt. False when git did not stop.
inline bool stop_merge_at_conflicts(const engine::test::GitRepo& repo) {
  repo.must({"switch", "-q", "-c", "topic"});
  repo.write("README.md", "topic\n");
  repo.write("other.txt", "topic\n");
  repo.commit_all("Topic work");
  repo.must({"switch", "-q", "main"});
  repo.write("README.md", "main\n");
  repo.write("other.txt", "main\n");
  repo.commit_all("Main work");
  return repo.run({"merge", "-q", "topic"}).code != 0;
}

// One question the window asked.
struct Asked {
  fendrel::PromptLevel level = fendrel::PromptLevel::Info;
  std::string message;
  std::optional<std::string> detail;
  std::vector<std::string> answers;
};

struct GitHarness {
  fendrel::testing::TestAppContext cx;
  std::optional<fendrel::AnyWindowHandle> window;
  std::optional<fendrel::Entity<Git>> git;
  std::vector<GitEvent> events;
  std::size_t notified = 0;
  std::shared_ptr<std::vector<Asked>> asked = std::make_shared<std::vector<Asked>>();
  std::vector<fendrel::Subscription> watching;

  fendrel::Size<fendrel::Pixels> window_size{fendrel::px(900), fendrel::px(600)};

  explicit GitHarness(fendrel::testing::TestDispatcherOptions options = {}) : cx(options) {}
  ~GitHarness() {
    watching.clear();
    git.reset();
  }

  void open(std::filesystem::path folder) {
    cx.update([&](fendrel::App& app) {
      // The page's own view draws the component library's controls.
      app.set_asset_source(std::make_shared<tavrolith_ui::assets::Assets>());
      fendrel_component::init(app);
      shell::apply_look(shell::built_in_look(), app);
      app.set_global(tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, false));
      app.set_prompt_builder(fendrel::PromptBuilder::custom(
          [asked = asked](fendrel::PromptLevel level, std::string_view message, std::optional<std::string_view> detail,
                          std::span<const fendrel::PromptButton> buttons, fendrel::PromptHandle handle,
                          fendrel::Window& window, fendrel::App& app) {
            Asked one{level, std::string(message), detail ? std::optional<std::string>(*detail) : std::nullopt, {}};
            for (const fendrel::PromptButton& button : buttons)
              one.answers.push_back(std::string(button.label().view()));
            asked->push_back(std::move(one));
            return fendrel::fallback_prompt_renderer(level, message, detail, buttons, std::move(handle), window, app);
          }));
      fendrel::WindowOptions options;
      options.window_bounds = fendrel::WindowBounds::windowed({{}, window_size});
      auto opened = app.open_window(std::move(options), [&](fendrel::Window& w, fendrel::App& app) {
        fendrel::Entity<Git> made =
            app.new_entity<Git>([&](fendrel::Context<Git>& c) { return Git::make(folder, w, c); });
        git = made;
        return fendrel::AnyView(
            app.new_entity<GitHost>([&](fendrel::Context<GitHost>&) { return GitHost{made}; }));
      });
      if (!opened)
        throw std::runtime_error("cannot open the page's window: " + opened.error().message);
      window = *opened;
      watching.push_back(app.observe(*git, [this](fendrel::Entity<Git>, fendrel::App&) { ++notified; }));
      watching.push_back(app.subscribe<GitEvent>(
          *git, [this](fendrel::Entity<Git>, const GitEvent& event, fendrel::App&) { events.push_back(event); }));
    });
    cx.run_until_parked();
  }

  // Runs `f(Git&, Window&, Cx&)` in an update of the page in its window.
  template <class F>
  decltype(auto) update(F&& f) {
    return fendrel::testing::in_window(cx, *window, [&](fendrel::Window& w, fendrel::App& app) -> decltype(auto) {
      return git->update(app, [&](Git& g, Cx& c) -> decltype(auto) { return f(g, w, c); });
    });
  }
  // Runs `f(const Git&, const App&)` and returns its result.
  template <class F>
  decltype(auto) read(F&& f) {
    return cx.update([&](fendrel::App& app) -> decltype(auto) { return f(git->read(app), app); });
  }
  const Git& page() {
    return cx.update([&](fendrel::App& app) -> const Git& { return git->read(app); });
  }

  // Shows the page and lets every reading land.
  void show() {
    update([](Git& g, fendrel::Window& w, Cx& c) { g.set_visible(true, w, c); });
    cx.run_until_parked();
  }
  void hide() {
    update([](Git& g, fendrel::Window& w, Cx& c) { g.set_visible(false, w, c); });
    cx.run_until_parked();
  }
  void settle() { cx.run_until_parked(); }

  void draw() { fendrel::testing::draw_frame(cx, *window, true); }
  void keys(std::string_view keystrokes) {
    fendrel::testing::simulate_keystrokes(fendrel::testing::test_window(cx, *window), keystrokes);
    cx.run_until_parked();
  }
  void set_active(bool active) {
    fendrel::testing::test_window(cx, *window).simulate_active_status_change(active);
    cx.run_until_parked();
  }

  // Chooses the answer of the question shown, as a click on it does.
  void answer(std::size_t index) {
    fendrel::testing::in_window(cx, *window, [&](fendrel::Window& w, fendrel::App& app) {
      const auto* shown = dynamic_cast<const fendrel::EntityPromptView<fendrel::FallbackPromptRenderer>*>(w.prompt_view());
      if (!shown)
        throw std::runtime_error("no question is shown");
      shown->entity().update(app, [&](fendrel::FallbackPromptRenderer&, fendrel::Context<fendrel::FallbackPromptRenderer>& pcx) {
        pcx.emit(fendrel::PromptResponse{index});
      });
    });
    cx.run_until_parked();
  }

  // The texts of the inputs.
  std::string summary_text() {
    return read([](const Git& g, const fendrel::App& app) { return g.summary.read(app).text().to_string(); });
  }
  std::string description_text() {
    return read([](const Git& g, const fendrel::App& app) { return g.description.read(app).text().to_string(); });
  }
  void type_summary(std::string_view summary, std::string_view description = {}) {
    update([&](Git& g, fendrel::Window& w, Cx& c) { g.set_message(summary, description, w, c); });
  }

  std::vector<GitEvent::FilesChanged> files_changed() const {
    std::vector<GitEvent::FilesChanged> out;
    for (const GitEvent& event : events) {
      if (const auto* changed = std::get_if<GitEvent::FilesChanged>(&event.what))
        out.push_back(*changed);
    }
    return out;
  }

  // The paths of the status's changes, in order.
  std::vector<std::string> changed_paths() {
    return read([](const Git& g, const fendrel::App&) {
      std::vector<std::string> out;
      if (g.status)
        for (const Change& change : g.status->changes)
          out.push_back(change.path);
      return out;
    });
  }
};

}  // namespace desktop::git::testing
