// The form view's code editor with the gallery's fake language server, in a
// real SDL window under a private Xvfb driven through XTest: control held
// over a symbol underlines it under a pointing hand and a control-click
// selects its definition; a keyword typed into the editor changes colour on
// the screen a moment after the edit; and a control-click on the symbol
// whose definition is a web address hands that address to the desktop's
// opener (a recording xdg-open first on the search path).
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fendrel/app/application.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/x11/x_client.h"
#include "fendrel/window/window.h"
#include "form_view.h"
#include "gallery_views.h"
#include "gallery_window_run.h"

// Its own namespace: the file may share a compilation unit with the other
// window tests, whose helpers have the same names.
namespace fendrel_base::gallery::lsp_hover {
namespace {

using namespace std::chrono_literals;
using namespace fendrel;
namespace ft = fendrel::testing;

// The editor's text: a function, a call of it, and a word whose definition
// the fake server places on the web.
constexpr std::string_view k_text = "fn greet() {}\ngreet();\nread manual\n";
constexpr std::size_t k_call = 14;     // "greet" on the second line
constexpr std::size_t k_manual = 28;   // "manual" on the third line

// What a step reads of the window. Plain value.
struct Seen {
  std::optional<unsigned long> x_window;
  bool active = false;
  std::optional<FormSnapshot> form;
  // Window places of the editor's characters, by offset: k_call, k_manual
  // and the text's end.
  std::optional<Point<Pixels>> call_at;
  std::optional<Point<Pixels>> manual_at;
  std::optional<Point<Pixels>> end_at;
  // The pointer's shape the window asks for where the pointer is.
  std::optional<CursorStyle> cursor;
  // The X client, for steps that read the screen back.
  ft::XClient* client = nullptr;
};

using Step = window_test::Step<Seen>;

int x_of(const std::optional<Point<Pixels>>& p) { return p ? static_cast<int>(p->x.value()) : 0; }
int y_of(const std::optional<Point<Pixels>>& p) { return p ? static_cast<int>(p->y.value()) : 0; }

// Opens the form view with the fake server and `k_text` in its editor,
// focused, in a window of a fresh Xvfb, then runs the steps, each until it
// holds. The failed step's name ("" when all held) and what was seen last.
std::pair<std::string, Seen> run_form(std::vector<Step> steps) {
  const GalleryView* view = find_gallery_view("form");
  if (view == nullptr)
    return {"no form view", {}};
  window_test::WindowRun<Seen> run;
  run.input.form_texts["editor"] = std::string(k_text);
  run.input.focus = "editor";
  run.input.fake_language_server = true;
  run.read = [](Window& window, App& app, const AnyView& root, Seen& seen) {
    seen.form = form_snapshot(window, app, root);
    seen.call_at = form_editor_point(app, root, k_call);
    seen.manual_at = form_editor_point(app, root, k_manual);
    seen.end_at = seen.form ? form_editor_point(app, root, seen.form->editor.size()) : std::nullopt;
    seen.cursor = window.rendered_frame().cursor_style(window.mouse_hit_test(), window.captured_hitbox());
  };
  run.ready = [](const Seen& seen) { return seen.call_at.has_value(); };
  return window_test::run_window_steps<Seen>(*view, std::move(steps), std::move(run));
}

std::optional<std::pair<std::size_t, std::size_t>> link_of(const Seen& seen) {
  return seen.form ? seen.form->editor_link : std::nullopt;
}

// Control held, the pointer onto the middle of the symbol at `place`.
std::vector<Step> control_hover(std::function<std::optional<Point<Pixels>>(const Seen&)> place) {
  return {{"control down", [](ft::XClient& c, const Seen&) { ASSERT_TRUE(c.key("Control_L", true)); }, {}},
          {"onto the symbol",
           [place](ft::XClient& c, const Seen& seen) {
             const std::optional<Point<Pixels>> at = place(seen);
             c.move_pointer(x_of(at) + 12, y_of(at));
           },
           {}},
          // A second move: the first may reach the window before it knows
          // that control is held.
          {"a little further",
           [place](ft::XClient& c, const Seen& seen) {
             const std::optional<Point<Pixels>> at = place(seen);
             c.move_pointer(x_of(at) + 14, y_of(at));
           },
           {}}};
}

TEST(GalleryLspHover, AControlHoverUnderlinesASymbolAndAControlClickSelectsItsDefinition) {
  ft::use_test_fonts();
  std::vector<Step> steps = control_hover([](const Seen& seen) { return seen.call_at; });
  steps.push_back({"the call is underlined under a pointing hand", [](ft::XClient&, const Seen&) {},
                   [](const Seen& seen) {
                     return link_of(seen) == std::pair<std::size_t, std::size_t>{k_call, k_call + 5} &&
                            seen.cursor == CursorStyle::PointingHand;
                   }});
  steps.push_back({"press", [](ft::XClient& c, const Seen&) { c.button(1, true); }, {}});
  steps.push_back({"release", [](ft::XClient& c, const Seen&) { c.button(1, false); }, {}});
  steps.push_back({"control up, the definition is selected",
                   [](ft::XClient& c, const Seen&) { ASSERT_TRUE(c.key("Control_L", false)); },
                   [](const Seen& seen) {
                     return seen.form && seen.form->selections.at("editor") ==
                                             std::vector<std::pair<std::size_t, std::size_t>>{{3, 8}};
                   }});
  auto [failure, seen] = run_form(std::move(steps));
  EXPECT_EQ(failure, "");
}

// The pixels just left of the caret on the editor's last line that are
// clearly of the keyword colour (a strong red, which nothing else in the
// form uses); -1 when the screen cannot be read.
int keyword_pixels(const Seen& seen) {
  if (!seen.client || !seen.end_at)
    return -1;
  base::Result<ft::ScreenImage> shot = seen.client->capture(x_of(seen.end_at) - 40, y_of(seen.end_at) - 8, 44, 16);
  if (!shot)
    return -1;
  int red = 0;
  for (const ft::ScreenColor& c : shot->pixels)
    if (c.r > 170 && c.g < 90 && c.b < 90)
      ++red;
  return red;
}

// "le" is no keyword and stays in ink; the "t" that makes it "let" turns it
// red once the fake server's tokens for the edited text arrive.
TEST(GalleryLspHover, AKeywordChangesColourShortlyAfterAnEdit) {
  ft::use_test_fonts();
  std::vector<Step> steps;
  for (const char* key : {"l", "e"})
    for (Step& step : window_test::tap_key<Seen>(key))
      steps.push_back(std::move(step));
  auto before = std::make_shared<int>(-1);
  steps.push_back({"\"le\" is typed and drawn without red", [](ft::XClient&, const Seen&) {},
                   [before](const Seen& seen) {
                     *before = keyword_pixels(seen);
                     return seen.form && seen.form->editor == std::string(k_text) + "le" && *before == 0;
                   }});
  for (Step& step : window_test::tap_key<Seen>("t"))
    steps.push_back(std::move(step));
  auto after = std::make_shared<int>(-1);
  steps.push_back({"\"let\" turns red", [](ft::XClient&, const Seen&) {},
                   [after](const Seen& seen) {
                     *after = keyword_pixels(seen);
                     return seen.form && seen.form->editor == std::string(k_text) + "let" && *after > 0;
                   }});
  auto [failure, seen] = run_form(std::move(steps));
  EXPECT_EQ(failure, "") << "red pixels before " << *before << ", after " << *after;
}

using window_test::RecordingOpener;

TEST(GalleryLspHover, AControlClickOnAWebDefinitionOpensItWithTheDesktop) {
  ft::use_test_fonts();
  RecordingOpener opener("lsp-opener");
  std::vector<Step> steps = control_hover([](const Seen& seen) { return seen.manual_at; });
  steps.push_back({"the word is underlined", [](ft::XClient&, const Seen&) {},
                   [](const Seen& seen) {
                     return link_of(seen) == std::pair<std::size_t, std::size_t>{k_manual, k_manual + 6};
                   }});
  steps.push_back({"press", [](ft::XClient& c, const Seen&) { c.button(1, true); }, {}});
  steps.push_back({"release", [](ft::XClient& c, const Seen&) { c.button(1, false); }, {}});
  steps.push_back({"control up, the address reaches the opener",
                   [](ft::XClient& c, const Seen&) { ASSERT_TRUE(c.key("Control_L", false)); },
                   [&opener](const Seen&) { return !opener.opened().empty(); }});
  auto [failure, seen] = run_form(std::move(steps));
  EXPECT_EQ(failure, "");
  EXPECT_EQ(opener.opened(), std::vector<std::string>{"https://example.org/manual"});
  // The click followed the link instead of placing the caret in the word.
  ASSERT_TRUE(seen.form);
  EXPECT_EQ(seen.form->selections["editor"], (std::vector<std::pair<std::size_t, std::size_t>>{
                                                 {k_text.size(), k_text.size()}}));
}

}  // namespace
}  // namespace fendrel_base::gallery::lsp_hover
