// The "inputs" view's code editor with the gallery's stand-in language
// sources, in a real SDL window under a private Xvfb driven through XTest:
// a word's first letters open the completion menu, Down then Enter puts the
// second word in, Escape closes it and puts nothing in; a word under the
// pointer shows its hover text, which stays while the pointer moves into
// it and goes when the pointer leaves; the error under the pointer shows
// its message in the error's colours.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/x11/x_client.h"
#include "fendrel/window/window.h"
#include "fendrel_base/root/root.h"
#include "fendrel_component/highlighter/diagnostic_styles.h"
#include "fendrel_component/theme/theme.h"
#include "gallery_views.h"
#include "inputs_view.h"
#include "shell_window_run.h"

namespace fendrel_component::gallery {
namespace {

using namespace std::chrono_literals;
using namespace fendrel;
namespace ft = fendrel::testing;
namespace window_test = fendrel_base::gallery::window_test;
using fendrel_base::input::DiagnosticSeverity;
using fendrel_base::input::EditorMode;
using fendrel_base::input::InputBaseState;

// What a step reads of the window. Plain value.
struct Seen {
  std::optional<unsigned long> x_window;
  bool active = false;
  ft::XClient* client = nullptr;
  // The code editor's text and caret, whether it has the focus and whether
  // its completion menu is open.
  std::string text;
  std::size_t caret = 0;
  bool focused = false;
  bool completion_open = false;
  // Window places (the middle of the line) of the editor's characters:
  // the end of the second line, "println", "main" and the error's "42".
  std::optional<Point<Pixels>> line_end_at;
  std::optional<Point<Pixels>> println_at;
  std::optional<Point<Pixels>> main_at;
  std::optional<Point<Pixels>> error_at;
  float line_height = 0;
  // The error popover's colours over the page's background.
  Rgba error_background;
  Rgba error_foreground;
  Instant now{};
};

using Step = window_test::Step<Seen>;

int x_of(const std::optional<Point<Pixels>>& p) { return p ? static_cast<int>(p->x.value()) : 0; }
int y_of(const std::optional<Point<Pixels>>& p) { return p ? static_cast<int>(p->y.value()) : 0; }

std::optional<Point<Pixels>> ilw_point(const InputBaseState<EditorMode>& editor, std::size_t offset) {
  const std::optional<fendrel_base::input::LaidOutPosition> at = editor.line_and_position_for_offset(offset);
  if (!at || !editor.last_bounds() || !editor.last_layout())
    return std::nullopt;
  return Point<Pixels>{editor.last_bounds()->origin.x + at->point.x,
                       editor.last_bounds()->origin.y + at->point.y + editor.last_layout()->line_height / 2.0F};
}

// `color` as drawn over `under`.
Rgba ilw_over(Hsla color, Hsla under) {
  const Rgba top = color.to_rgba();
  const Rgba bottom = under.to_rgba();
  const float a = top.a;
  return {top.r * a + bottom.r * (1 - a), top.g * a + bottom.g * (1 - a), top.b * a + bottom.b * (1 - a), 1};
}

// Opens the "inputs" view with the stand-in sources in a window of a fresh
// Xvfb, then runs the steps, each until it holds. The failed step's name
// ("" when all held) and what was seen last.
std::pair<std::string, Seen> ilw_run(std::vector<Step> steps) {
  const GalleryShell shell = component_gallery_shell();
  const GalleryView* view = shell.find_view("inputs");
  if (view == nullptr)
    return {"no inputs view", {}};
  window_test::ShellWindowRun<Seen> run;
  run.start = [&shell](App& app) {
    shell.start(app);
    InputsViewOptions options;
    options.fake_language_server = true;
    app.set_global(options);
  };
  run.make_root = [](const GalleryView& shown, Window& window, App& app, std::optional<AnyView>& made) {
    AnyView content = shown.make(app);
    made = content;
    return AnyView(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& cx) {
      return fendrel_base::root::Root(std::move(content), window, cx);
    }));
  };
  run.options = [&shell](const GalleryView& shown) {
    return fendrel_base::gallery::shell_window_options(shell, shown, shown.size);
  };
  run.read = [](Window& window, App& app, const AnyView& root, Seen& seen) {
    const std::optional<Entity<InputBaseState<EditorMode>>> code = inputs_view_code_editor(root, app);
    if (!code)
      return;
    const InputBaseState<EditorMode>& editor = code->read(app);
    seen.text = editor.text().to_string();
    seen.caret = editor.selections().primary().head();
    seen.focused = window.focused() == editor.focus_handle().id();
    seen.completion_open = editor.extras().context_menu.completion_open;
    const std::size_t second_line_end = seen.text.find('\n', seen.text.find('\n') + 1);
    seen.line_end_at = second_line_end == std::string::npos ? std::nullopt : ilw_point(editor, second_line_end);
    const std::size_t println = seen.text.find("println");
    seen.println_at = println == std::string::npos ? std::nullopt : ilw_point(editor, println);
    const std::size_t main = seen.text.find("main");
    seen.main_at = main == std::string::npos ? std::nullopt : ilw_point(editor, main);
    const std::size_t error = seen.text.find("42");
    seen.error_at = error == std::string::npos ? std::nullopt : ilw_point(editor, error);
    seen.line_height = editor.last_layout() ? editor.last_layout()->line_height.value() : 0;
    const Hsla page = theme::Theme::global(app).colors.background;
    seen.error_background =
        ilw_over(highlighter::diagnostic_styles::diagnostic_background(DiagnosticSeverity::Error, app), page);
    seen.error_foreground = highlighter::diagnostic_styles::diagnostic_foreground(DiagnosticSeverity::Error, app)
                                .to_rgba();
    seen.now = app.background_executor().now();
  };
  run.ready = [](const Seen& seen) { return seen.line_end_at && seen.println_at && seen.main_at && seen.error_at; };
  return window_test::run_shell_window_steps<Seen>(*view, std::move(steps), std::move(run));
}

void ilw_append(std::vector<Step>& steps, std::vector<Step> more) {
  for (Step& step : more)
    steps.push_back(std::move(step));
}

// A screen rectangle, read back when the step that names it holds.
struct Shot {
  int x = 0, y = 0, width = 0, height = 0;
  std::optional<ft::ScreenImage> image;
};

std::optional<ft::ScreenImage> ilw_capture(const Seen& seen, const Shot& where) {
  if (!seen.client)
    return std::nullopt;
  base::Result<ft::ScreenImage> shot = seen.client->capture(where.x, where.y, where.width, where.height);
  if (!shot)
    return std::nullopt;
  return *shot;
}

// The pixels of `where` that differ from what it held when first read;
// SIZE_MAX when either read failed.
std::size_t ilw_changed(const Seen& seen, const Shot& where) {
  const std::optional<ft::ScreenImage> now = ilw_capture(seen, where);
  if (!now || !where.image || now->pixels.size() != where.image->pixels.size())
    return SIZE_MAX;
  std::size_t count = 0;
  for (std::size_t i = 0; i < now->pixels.size(); ++i) {
    const ft::ScreenColor& a = now->pixels[i];
    const ft::ScreenColor& b = where.image->pixels[i];
    count += (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b)) > 24 ? 1 : 0;
  }
  return count;
}

// The pixels of the whole window within a little of `colour`.
std::size_t ilw_pixels_of(const Seen& seen, Rgba colour) {
  const std::optional<ft::ScreenImage> screen = ilw_capture(seen, {0, 0, 900, 620, std::nullopt});
  if (!screen)
    return 0;
  const int r = static_cast<int>(colour.r * 255 + 0.5f);
  const int g = static_cast<int>(colour.g * 255 + 0.5f);
  const int b = static_cast<int>(colour.b * 255 + 0.5f);
  std::size_t count = 0;
  for (const ft::ScreenColor& pixel : screen->pixels)
    count += std::abs(pixel.r - r) <= 12 && std::abs(pixel.g - g) <= 12 && std::abs(pixel.b - b) <= 12;
  return count;
}

// A step that reads `shot` back once the window is ready and holds then.
Step ilw_take(std::string name, std::shared_ptr<Shot> shot, std::function<Shot(const Seen&)> where) {
  return {std::move(name), [](ft::XClient&, const Seen&) {},
          [shot, where](const Seen& seen) {
            Shot placed = where(seen);
            placed.image = ilw_capture(seen, placed);
            *shot = std::move(placed);
            return shot->image.has_value();
          }};
}

// A click past the end of the editor's second line puts the caret there;
// then " pri" is typed and the menu opens under the caret. `below` is the
// band under the caret's line, read before the typing.
std::vector<Step> ilw_open_menu(std::shared_ptr<Shot> below) {
  std::vector<Step> steps;
  steps.push_back({"onto the second line's end",
                   [](ft::XClient& c, const Seen& seen) { c.move_pointer(x_of(seen.line_end_at) + 30, y_of(seen.line_end_at)); },
                   {}});
  steps.push_back({"press", [](ft::XClient& c, const Seen&) { c.button(1, true); }, {}});
  steps.push_back({"release, the caret is at the line's end", [](ft::XClient& c, const Seen&) { c.button(1, false); },
                   [](const Seen& seen) { return seen.focused && seen.caret == seen.text.find("42;") + 3; }});
  steps.push_back(ilw_take("the band under the line", below, [](const Seen& seen) {
    return Shot{x_of(seen.line_end_at) - 40, y_of(seen.line_end_at) + static_cast<int>(seen.line_height / 2) + 8, 200,
                60, std::nullopt};
  }));
  for (const char* key : {"space", "p", "r", "i"})
    ilw_append(steps, window_test::tap_key<Seen>(key));
  steps.push_back({"the menu opens under the caret", [](ft::XClient&, const Seen&) {},
                   [below](const Seen& seen) {
                     const std::size_t changed = ilw_changed(seen, *below);
                     return seen.text.find("42; pri\n") != std::string::npos && seen.completion_open &&
                            changed != SIZE_MAX && changed > 200;
                   }});
  return steps;
}

TEST(InputsLanguageWindow, AWordsFirstLettersOpenTheMenuAndDownThenEnterPutsInTheSecondWord) {
  ft::use_test_fonts();
  auto below = std::make_shared<Shot>();
  std::vector<Step> steps = ilw_open_menu(below);
  ilw_append(steps, window_test::tap_key<Seen>("Down"));
  ilw_append(steps, window_test::tap_key<Seen>("Return"));
  steps.push_back({"the second word replaces the letters and the menu closes", [](ft::XClient&, const Seen&) {},
                   [below](const Seen& seen) {
                     return seen.text.find("42; println\n") != std::string::npos && !seen.completion_open &&
                            ilw_changed(seen, *below) < 20;
                   }});
  const auto [failure, seen] = ilw_run(std::move(steps));
  EXPECT_EQ(failure, "") << seen.text;
}

TEST(InputsLanguageWindow, EscapeClosesTheMenuAndPutsNothingIn) {
  ft::use_test_fonts();
  auto below = std::make_shared<Shot>();
  std::vector<Step> steps = ilw_open_menu(below);
  ilw_append(steps, window_test::tap_key<Seen>("Escape"));
  steps.push_back({"the menu is gone and the letters stay", [](ft::XClient&, const Seen&) {},
                   [below](const Seen& seen) {
                     return !seen.completion_open && ilw_changed(seen, *below) < 20;
                   }});
  // A turn later nothing has been put in either.
  steps.push_back({"still only the letters", [](ft::XClient&, const Seen&) {},
                   [](const Seen& seen) { return seen.text.find("42; pri\n") != std::string::npos; }});
  const auto [failure, seen] = ilw_run(std::move(steps));
  EXPECT_EQ(failure, "") << seen.text;
}

// The hover text of a word goes above its line. For "println" on the third
// line it lies over the second line, inside the editor; for "main" on the
// first line it lies above the editor, and the way up to it crosses the
// editor's frame beyond its text. The pointer moves up from the word to
// `into` pixels above the word's line, inside the popover.
TEST(InputsLanguageWindow, AWordsHoverStaysWhileThePointerMovesIntoItAndGoesWhenItLeaves) {
  ft::use_test_fonts();
  struct Case {
    const char* name;
    std::optional<Point<Pixels>> Seen::*word;
    int into;
  };
  const Case cases[] = {
      {"over the text", &Seen::println_at, 5},
      {"above the editor", &Seen::main_at, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto word = c.word;
    auto above = std::make_shared<Shot>();
    std::vector<Step> steps;
    steps.push_back(ilw_take("the band above the word", above, [word](const Seen& seen) {
      return Shot{x_of(seen.*word) - 10, y_of(seen.*word) - static_cast<int>(seen.line_height * 2), 160,
                  static_cast<int>(seen.line_height * 1.5f), std::nullopt};
    }));
    steps.push_back({"onto the word",
                     [word](ft::XClient& x, const Seen& seen) { x.move_pointer(x_of(seen.*word) + 15, y_of(seen.*word)); },
                     [above](const Seen& seen) {
                       const std::size_t changed = ilw_changed(seen, *above);
                       return changed != SIZE_MAX && changed > 30;
                     }});
    // Up from the word's middle into the popover 2 px a turn, as a hand
    // moves, over whatever lies between.
    for (int up = 2; up < 40; up += 2) {
      steps.push_back({"up towards the hover text",
                       [word, up, into = c.into](ft::XClient& x, const Seen& seen) {
                         const int target = y_of(seen.*word) - static_cast<int>(seen.line_height / 2) - into;
                         x.move_pointer(x_of(seen.*word) + 15, std::max(target, y_of(seen.*word) - up));
                       },
                       {}});
    }
    auto entered = std::make_shared<std::optional<Instant>>();
    steps.push_back({"into the hover text, which stays",
                     [word, entered, into = c.into](ft::XClient& x, const Seen& seen) {
                       x.move_pointer(x_of(seen.*word) + 15,
                                      y_of(seen.*word) - static_cast<int>(seen.line_height / 2) - into);
                       *entered = seen.now;
                     },
                     [above, entered](const Seen& seen) {
                       const std::size_t changed = ilw_changed(seen, *above);
                       return *entered && seen.now - **entered >= 400ms && changed != SIZE_MAX && changed > 30;
                     }});
    steps.push_back({"away, and it goes",
                     [](ft::XClient& x, const Seen&) { x.move_pointer(60, 600); },
                     [above](const Seen& seen) { return ilw_changed(seen, *above) < 5; }});
    const auto [failure, seen] = ilw_run(std::move(steps));
    EXPECT_EQ(failure, "");
  }
}

TEST(InputsLanguageWindow, TheErrorUnderThePointerShowsItsMessageInTheErrorsColours) {
  ft::use_test_fonts();
  auto before = std::make_shared<std::pair<std::size_t, std::size_t>>();
  auto after = std::make_shared<std::pair<std::size_t, std::size_t>>();
  std::vector<Step> steps;
  steps.push_back({"the colours before", [](ft::XClient&, const Seen&) {},
                   [before](const Seen& seen) {
                     *before = {ilw_pixels_of(seen, seen.error_background), ilw_pixels_of(seen, seen.error_foreground)};
                     return true;
                   }});
  steps.push_back({"onto the error, its message shows in its colours",
                   [](ft::XClient& c, const Seen& seen) { c.move_pointer(x_of(seen.error_at) + 4, y_of(seen.error_at)); },
                   [before, after](const Seen& seen) {
                     *after = {ilw_pixels_of(seen, seen.error_background), ilw_pixels_of(seen, seen.error_foreground)};
                     return after->first > before->first + 300 && after->second > before->second + 20;
                   }});
  const auto [failure, seen] = ilw_run(std::move(steps));
  EXPECT_EQ(failure, "") << "background pixels " << before->first << " then " << after->first
                         << ", text pixels " << before->second << " then " << after->second;
}

}  // namespace
}  // namespace fendrel_component::gallery
