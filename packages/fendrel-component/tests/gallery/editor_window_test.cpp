// The "editor" view in a real SDL window under a private Xvfb, typed into
// through XTest: in Python, "(" inserts "()" in code and only "(" inside a
// string; in a 100,000-line Rust file, "//" typed at the start shows in the
// text at once, while the parse still runs, and the line turns the comment
// colour on the screen once the background parse lands.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "editor_view.h"
#include "fendrel/app/application.h"
#include "fendrel/sdl/sdl_platform.h"
#include "fendrel/sdl/sdl_window.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/x11/x_client.h"
#include "fendrel/testing/x11/x_session.h"
#include "fendrel/window/window.h"
#include "fendrel_base/root/root.h"
#include "fendrel_component/highlighter/theme.h"
#include "gallery_views.h"

namespace fendrel_component::gallery {
namespace {

using namespace std::chrono_literals;
using namespace fendrel;
namespace ft = fendrel::testing;

// What the script sees at each turn.
struct EditorSeen {
  bool active = false;
  std::optional<unsigned long> x_window;
  std::optional<EditorViewSnapshot> editor;
  Instant now{};
};

// One step: what the X client does, then what must hold (polled every
// 25 ms, at most `attempts` times).
struct EditorStep {
  std::string name;
  std::function<void(ft::XClient&, const EditorSeen&)> act;
  std::function<bool(ft::XClient&, const EditorSeen&)> holds;
  int attempts = 200;
};

std::vector<EditorStep> editor_key(const char* keysym, bool shift = false) {
  std::vector<EditorStep> steps;
  if (shift)
    steps.push_back({"shift down", [](ft::XClient& c, const EditorSeen&) { ASSERT_TRUE(c.key("Shift_L", true)); }, {}});
  steps.push_back({fmt::format("{} down", keysym),
                   [=](ft::XClient& c, const EditorSeen&) { ASSERT_TRUE(c.key(keysym, true)); }, {}});
  steps.push_back({fmt::format("{} up", keysym),
                   [=](ft::XClient& c, const EditorSeen&) { ASSERT_TRUE(c.key(keysym, false)); }, {}});
  if (shift)
    steps.push_back({"shift up", [](ft::XClient& c, const EditorSeen&) { ASSERT_TRUE(c.key("Shift_L", false)); }, {}});
  return steps;
}

void editor_append(std::vector<EditorStep>& steps, std::vector<EditorStep> more) {
  for (EditorStep& step : more)
    steps.push_back(std::move(step));
}

// Runs the view with `input` in a window of a fresh Xvfb; each step runs
// once the one before held. Returns the failed step's name, "" when all held.
std::string editor_run(EditorViewInput input, std::vector<EditorStep> steps) {
  auto session = ft::XSession::start();
  if (!session)
    return session.error().message;
  ft::XClient* client = &session->client;
  std::shared_ptr<sdl::SdlPlatform> shared = session->platform;

  const GalleryShell shell = component_gallery_shell();
  const GalleryView* view = shell.find_view("editor");
  if (view == nullptr)
    return "no editor view";
  steps.insert(steps.begin(), EditorStep{"the window is drawn, active and the editor focused",
                                         [](ft::XClient& c, const EditorSeen& seen) {
                                           if (seen.x_window && !seen.active)
                                             c.focus(*seen.x_window);
                                         },
                                         [](ft::XClient& c, const EditorSeen& seen) {
                                           if (seen.x_window && !seen.active)
                                             c.focus(*seen.x_window);
                                           return seen.active && seen.editor && seen.editor->focused;
                                         },
                                         800});
  std::string failure;
  std::optional<AnyView> root;
  std::optional<Task<void>> script;
  Application::with_platform(shared).run([&](App& app) {
    shell.start(app);
    app.set_global(input);
    base::Result<AnyWindowHandle> opened =
        app.open_window(fendrel_base::gallery::shell_window_options(shell, *view, view->size),
                        [&](Window& window, App& app) {
                          // The gallery's window root around the view, which
                          // the script reads.
                          AnyView content = view->make(app);
                          root = content;
                          return AnyView(app.new_entity<fendrel_base::root::Root>(
                              [&](Context<fendrel_base::root::Root>& cx) {
                                return fendrel_base::root::Root(std::move(content), window, cx);
                              }));
                        });
    if (!opened) {
      failure = opened.error().message;
      app.platform()->quit();
      return;
    }
    const AnyWindowHandle handle = *opened;
    script = app.spawn([&, handle](AsyncApp& async) -> Task<void> {
      EditorSeen seen;
      auto look = [&] {
        return async.update([&](App& app) {
          static_cast<void>(app.update_window(handle, [&](AnyView&, Window& window, App& app) {
            seen.active = window.is_window_active();
            if (auto* sdl = dynamic_cast<sdl::SdlWindow*>(&window.platform_window()))
              seen.x_window = ft::x_window_of(sdl->sdl_window());
            seen.editor = editor_view_snapshot(window, app, *root);
            seen.now = app.background_executor().now();
          }));
        });
      };
      for (const EditorStep& step : steps) {
        bool held = false;
        for (int attempt = 0; attempt < step.attempts && !held; ++attempt) {
          if (!look())
            break;
          if (attempt == 0 && step.act)
            step.act(*client, seen);
          co_await async.background_executor().timer(25ms);
          if (!look())
            break;
          held = !step.holds || step.holds(*client, seen);
        }
        if (!held) {
          failure = step.name;
          break;
        }
      }
      static_cast<void>(async.update([](App& app) { app.platform()->quit(); }));
    });
  });
  script.reset();
  return failure;
}

TEST(EditorWindow, AParenClosesInPythonCodeButNotInsideAString) {
  EditorViewInput input;
  input.language = "python";
  input.text = "s = \" \"";
  std::vector<EditorStep> steps;
  editor_append(steps, editor_key("End"));
  steps.push_back({"the caret is at the end", {}, [](ft::XClient&, const EditorSeen& seen) {
                     return seen.editor->caret == 7;
                   }});
  editor_append(steps, editor_key("parenleft", true));
  steps.push_back({"a pair in code", {}, [](ft::XClient&, const EditorSeen& seen) {
                     return seen.editor->head == "s = \" \"()";
                   }});
  for (int i = 0; i < 3; ++i)
    editor_append(steps, editor_key("Left"));
  steps.push_back({"the caret is inside the string", {}, [](ft::XClient&, const EditorSeen& seen) {
                     return seen.editor->caret == 5;
                   }});
  editor_append(steps, editor_key("parenleft", true));
  steps.push_back({"one paren inside the string", {}, [](ft::XClient&, const EditorSeen& seen) {
                     return seen.editor->head == "s = \"( \"()";
                   }});
  EXPECT_EQ(editor_run(std::move(input), std::move(steps)), "");
}

// The share of the first line's band that shows `colour` (within a little
// of it): glyph cores are drawn in their exact colour.
std::size_t editor_pixels_of(const ft::ScreenImage& screen, Rgba colour) {
  const int r = static_cast<int>(colour.r * 255 + 0.5f);
  const int g = static_cast<int>(colour.g * 255 + 0.5f);
  const int b = static_cast<int>(colour.b * 255 + 0.5f);
  std::size_t count = 0;
  for (const ft::ScreenColor& pixel : screen.pixels)
    count += std::abs(pixel.r - r) <= 24 && std::abs(pixel.g - g) <= 24 && std::abs(pixel.b - b) <= 24;
  return count;
}

// The first text line of the editor, in window coordinates (below the
// caption, inside the box's border and padding).
constexpr int k_editor_first_line_x = 60;
constexpr int k_editor_first_line_y = 44;
constexpr int k_editor_first_line_width = 560;
constexpr int k_editor_first_line_height = 18;

std::size_t editor_comment_pixels(ft::XClient& client) {
  const Rgba comment = highlighter::HighlightThemeResolver(highlighter::HighlightTheme::default_light())
                           .style("comment")
                           .value_or(HighlightStyle{})
                           .color.value_or(Hsla::black())
                           .to_rgba();
  base::Result<ft::ScreenImage> band = client.capture(k_editor_first_line_x, k_editor_first_line_y,
                                                      k_editor_first_line_width, k_editor_first_line_height);
  return band ? editor_pixels_of(*band, comment) : 0;
}

// In a 100,000-line file (well past the size parsed at once) the first line
// becomes a comment: the typed slashes show at once, before the background
// parse lands; then the line turns the comment colour on the screen.
TEST(EditorWindow, AnEditOfAHundredThousandLinesShowsItsColoursSoonAndKeysAtOnce) {
  EditorViewInput input;
  input.text = generated_rust_lines(100000);
  auto typed_at = std::make_shared<std::optional<Instant>>();
  auto coloured_after = std::make_shared<std::optional<Duration>>();
  auto seen_pending = std::make_shared<bool>(false);
  std::vector<EditorStep> steps;
  steps.push_back({"the first parse landed and the first line is code", {},
                   [](ft::XClient& client, const EditorSeen& seen) {
                     return seen.editor->highlighter && !seen.editor->parse_pending && editor_comment_pixels(client) < 5;
                   },
                   2400});
  editor_append(steps, editor_key("slash"));
  editor_append(steps, editor_key("slash"));
  steps.push_back({"the slashes show at once", {},
                   [typed_at, seen_pending](ft::XClient&, const EditorSeen& seen) {
                     if (!seen.editor->head.starts_with("//fn item_0"))
                       return false;
                     *typed_at = seen.now;
                     *seen_pending = seen.editor->parse_pending;
                     return true;
                   },
                   4});
  steps.push_back({"the first line is a comment on the screen", {},
                   [typed_at, coloured_after](ft::XClient& client, const EditorSeen& seen) {
                     if (editor_comment_pixels(client) < 20)
                       return false;
                     *coloured_after = seen.now - **typed_at;
                     return true;
                   },
                   400});
  EXPECT_EQ(editor_run(std::move(input), std::move(steps)), "");
  EXPECT_TRUE(*seen_pending) << "the text showed while its parse was still to come";
  ASSERT_TRUE(coloured_after->has_value());
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(**coloured_after).count();
  std::printf("the new colours showed %lld ms after the keys\n", static_cast<long long>(ms));
}

}  // namespace
}  // namespace fendrel_component::gallery
