// The form view's code editor with the gallery's fake language server, in a
// real SDL window under a private Xvfb driven through XTest: control held
// over a symbol underlines it under a pointing hand and a control-click
// selects its definition; a keyword typed into the editor changes colour on
// the screen a moment after the edit; and a control-click on the symbol
// whose definition is a web address hands that address to the desktop's
// opener (a recording xdg-open first on the search path).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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
#include "fendrel/sdl/sdl_platform.h"
#include "fendrel/sdl/sdl_window.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/x11/x_client.h"
#include "fendrel/testing/x11/x_session.h"
#include "fendrel/window/window.h"
#include "form_view.h"
#include "gallery_views.h"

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

struct Step {
  std::string name;
  std::function<void(ft::XClient&, const Seen&)> act;
  std::function<bool(const Seen&)> holds;
};

int x_of(const std::optional<Point<Pixels>>& p) { return p ? static_cast<int>(p->x.value()) : 0; }
int y_of(const std::optional<Point<Pixels>>& p) { return p ? static_cast<int>(p->y.value()) : 0; }

std::vector<Step> tap(const char* keysym) {
  return {{fmt::format("{} down", keysym), [=](ft::XClient& c, const Seen&) { ASSERT_TRUE(c.key(keysym, true)); }, {}},
          {fmt::format("{} up", keysym), [=](ft::XClient& c, const Seen&) { ASSERT_TRUE(c.key(keysym, false)); }, {}}};
}

// Opens the form view with the fake server and `k_text` in its editor,
// focused, in a window of a fresh Xvfb, then runs the steps, each until it
// holds. The failed step's name ("" when all held) and what was seen last.
std::pair<std::string, Seen> run_form(std::vector<Step> steps) {
  auto session = ft::XSession::start();
  if (!session)
    return {session.error().message, {}};
  ft::XClient* client = &session->client;
  const GalleryView* view = find_gallery_view("form");
  if (view == nullptr)
    return {"no form view", {}};
  GalleryInput input;
  input.form_texts["editor"] = std::string(k_text);
  input.focus = "editor";
  input.fake_language_server = true;

  steps.insert(steps.begin(), Step{"the window is drawn and active",
                                   [](ft::XClient& c, const Seen& seen) {
                                     if (seen.x_window && !seen.active)
                                       c.focus(*seen.x_window);
                                   },
                                   [](const Seen& seen) { return seen.active && seen.call_at.has_value(); }});
  std::string failure;
  Seen seen;
  std::optional<AnyView> root;
  std::optional<Task<void>> script;
  Application::with_platform(session->platform).run([&](App& app) {
    start_gallery(app, std::move(input));
    base::Result<AnyWindowHandle> opened =
        app.open_window(gallery_window_options(*view, view->size), [&](Window& window, App& app) {
          return make_gallery_root(*view, window, app, &root);
        });
    if (!opened || !root) {
      failure = opened ? "the view was not made" : opened.error().message;
      app.platform()->quit();
      return;
    }
    const AnyWindowHandle handle = *opened;
    script = app.spawn([&, handle](AsyncApp& async) -> Task<void> {
      auto look = [&] {
        return async.update([&](App& app) {
          static_cast<void>(app.update_window(handle, [&](AnyView&, Window& window, App& app) {
            seen.active = window.is_window_active();
            if (auto* sdl = dynamic_cast<sdl::SdlWindow*>(&window.platform_window()))
              seen.x_window = ft::x_window_of(sdl->sdl_window());
            seen.form = form_snapshot(window, app, *root);
            seen.call_at = form_editor_point(app, *root, k_call);
            seen.manual_at = form_editor_point(app, *root, k_manual);
            seen.end_at = seen.form ? form_editor_point(app, *root, seen.form->editor.size()) : std::nullopt;
            seen.cursor = window.rendered_frame().cursor_style(window.mouse_hit_test());
            seen.client = client;
          }));
        });
      };
      for (const Step& step : steps) {
        bool held = false;
        for (int attempt = 0; attempt < 200 && !held; ++attempt) {
          if (!look())
            break;
          if (attempt == 0 || !step.holds)
            step.act(*client, seen);
          co_await async.background_executor().timer(25ms);
          if (!look())
            break;
          held = !step.holds || step.holds(seen);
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
  return {failure, seen};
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
    for (Step& step : tap(key))
      steps.push_back(std::move(step));
  auto before = std::make_shared<int>(-1);
  steps.push_back({"\"le\" is typed and drawn without red", [](ft::XClient&, const Seen&) {},
                   [before](const Seen& seen) {
                     *before = keyword_pixels(seen);
                     return seen.form && seen.form->editor == std::string(k_text) + "le" && *before == 0;
                   }});
  for (Step& step : tap("t"))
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

// An xdg-open first on the search path that appends each URL it gets to
// its folder's "opened", one a line.
class RecordingOpener {
 public:
  RecordingOpener() : m_folder(std::filesystem::temp_directory_path() / fmt::format("lsp-opener-{}", ::getpid())) {
    std::filesystem::create_directories(m_folder);
    std::ofstream script(m_folder / "xdg-open");
    script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (m_folder / "opened").string() << "'\n";
    script.close();
    std::filesystem::permissions(m_folder / "xdg-open", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    m_path = path ? path : "";
    ::setenv("PATH", (m_folder.string() + ":" + m_path).c_str(), 1);
  }
  RecordingOpener(const RecordingOpener&) = delete;
  RecordingOpener& operator=(const RecordingOpener&) = delete;
  ~RecordingOpener() {
    ::setenv("PATH", m_path.c_str(), 1);
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }

  std::vector<std::string> opened() const {
    std::ifstream in(m_folder / "opened");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

 private:
  std::filesystem::path m_folder;
  std::string m_path;
};

TEST(GalleryLspHover, AControlClickOnAWebDefinitionOpensItWithTheDesktop) {
  ft::use_test_fonts();
  RecordingOpener opener;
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
