// The form view's code editor with the gallery's stand-in language sources,
// in a real SDL window under a private Xvfb driven through XTest: typing a
// word's first letters and pausing draws the rest of the word as ghost text
// after the caret, and Tab takes it into the text.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fake_completion_sources.h"
#include "fendrel/app/application.h"
#include "fendrel/sdl/sdl_platform.h"
#include "fendrel/sdl/sdl_window.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/x11/x_client.h"
#include "fendrel/testing/x11/x_session.h"
#include "fendrel/window/window.h"
#include "form_view.h"
#include "gallery_headless.h"
#include "gallery_views.h"

namespace fendrel_base::gallery {
namespace {

using namespace std::chrono_literals;
using namespace fendrel;
namespace ft = fendrel::testing;

// What the test reads of the window after each step. Plain value.
struct GlcSeen {
  std::optional<unsigned long> x_window;
  bool active = false;
  std::optional<FormSnapshot> form;
  ft::XClient* client = nullptr;
};

// What the X client does, then a condition polled until it holds (none:
// the step only waits a turn).
struct GlcStep {
  std::string name;
  std::function<void(ft::XClient&, const GlcSeen&)> act;
  std::function<bool(const GlcSeen&)> holds;
};

// Opens the form view with `input` in a window of a fresh Xvfb, waits until
// it is drawn and active, then runs `steps`, each until it holds (for at
// most 200 turns of 25 ms). Returns the step that did not hold ("" when all
// did) and what was seen last.
std::pair<std::string, GlcSeen> glc_run(const GalleryView& view, std::vector<GlcStep> steps, GalleryInput input) {
  auto session = ft::XSession::start();
  if (!session)
    return {session.error().message, {}};
  ft::XClient* client = &session->client;
  steps.insert(steps.begin(), GlcStep{"the window is drawn and active",
                                      [](ft::XClient& c, const GlcSeen& seen) {
                                        if (seen.x_window && !seen.active)
                                          c.focus(*seen.x_window);
                                      },
                                      [](const GlcSeen& seen) { return seen.active; }});
  std::string failure;
  GlcSeen seen;
  std::optional<AnyView> root;
  std::optional<Task<void>> script;
  Application::with_platform(session->platform).run([&](App& app) {
    start_gallery(app, std::move(input));
    base::Result<AnyWindowHandle> opened = app.open_window(
        gallery_window_options(view, view.size),
        [&](Window& window, App& app) { return make_gallery_root(view, window, app, &root); });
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
            seen.client = client;
          }));
        });
      };
      for (const GlcStep& step : steps) {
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

// A key pressed and released on two turns, so that SDL sees both.
std::vector<GlcStep> glc_tap(const std::string& keysym) {
  return {
      {keysym + " down", [keysym](ft::XClient& c, const GlcSeen&) { ASSERT_TRUE(c.key(keysym, true)); }, nullptr},
      {keysym + " up", [keysym](ft::XClient& c, const GlcSeen&) { ASSERT_TRUE(c.key(keysym, false)); }, nullptr},
  };
}

// The pixels of a rectangle of the screen that differ from `base`, where
// both were read; SIZE_MAX when a read failed.
std::size_t glc_differing(const std::optional<ft::ScreenImage>& base, const std::optional<ft::ScreenImage>& now) {
  if (!base || !now || base->pixels.size() != now->pixels.size())
    return SIZE_MAX;
  std::size_t count = 0;
  for (std::size_t i = 0; i < base->pixels.size(); ++i) {
    const ft::ScreenColor& a = base->pixels[i];
    const ft::ScreenColor& b = now->pixels[i];
    count += (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b)) > 24 ? 1 : 0;
  }
  return count;
}

TEST(GalleryLspCompletion, APauseAfterAPrefixShowsGhostTextThatTabAccepts) {
  ft::use_test_fonts();
  const GalleryView* view = find_gallery_view("form");
  ASSERT_NE(view, nullptr);
  HeadlessRunOptions options;
  options.a11y = true;
  base::Result<HeadlessRunResult> laid_out = run_gallery_headless(*view, options);
  ASSERT_TRUE(laid_out) << laid_out.error().message;
  std::optional<A11yRect> box;
  for (const auto& [id, node] : laid_out->a11y->nodes)
    if (node.label == "Code editor" && node.bounds)
      box = *node.bounds;
  ASSERT_TRUE(box);
  // The first row right of where the caret stands after two letters: empty
  // until the suggestion draws its letters there.
  const int left = static_cast<int>(box->x0) + 32;
  const int top = static_cast<int>(box->y0) + 5;
  const int width = 80;
  const int height = 20;
  auto read = [=](const GlcSeen& seen) -> std::optional<ft::ScreenImage> {
    base::Result<ft::ScreenImage> image = seen.client->capture(left, top, width, height);
    return image ? std::optional<ft::ScreenImage>(std::move(*image)) : std::nullopt;
  };

  auto blank = std::make_shared<std::optional<ft::ScreenImage>>();
  auto most = std::make_shared<std::size_t>(0);
  std::vector<GlcStep> steps;
  steps.push_back({"the code editor has the focus", [](ft::XClient&, const GlcSeen&) {},
                   [](const GlcSeen& seen) { return seen.form && seen.form->focused == "editor"; }});
  steps.push_back({"the row is read before typing", [=](ft::XClient&, const GlcSeen& seen) { *blank = read(seen); },
                   [=](const GlcSeen&) { return blank->has_value(); }});
  for (const char* key : {"p", "r"})
    for (GlcStep& step : glc_tap(key))
      steps.push_back(std::move(step));
  steps.push_back({"the prefix is in", [](ft::XClient&, const GlcSeen&) {},
                   [](const GlcSeen& seen) { return seen.form && seen.form->editor == "pr"; }});
  steps.push_back({"after the pause the rest of the word shows after the caret", [](ft::XClient&, const GlcSeen&) {},
                   [=](const GlcSeen& seen) {
                     if (!seen.form || seen.form->editor_ghost != "int")
                       return false;
                     const std::size_t differing = glc_differing(*blank, read(seen));
                     if (differing != SIZE_MAX)
                       *most = std::max(*most, differing);
                     return differing != SIZE_MAX && differing >= 40;
                   }});
  for (GlcStep& step : glc_tap("Tab"))
    steps.push_back(std::move(step));
  steps.push_back({"Tab took the suggestion in", [](ft::XClient&, const GlcSeen&) {},
                   [](const GlcSeen& seen) { return seen.form && seen.form->editor == "print"; }});

  GalleryInput input;
  input.focus = "editor";
  input.fake_language_server = true;
  auto [failure, seen] = glc_run(*view, std::move(steps), std::move(input));
  EXPECT_EQ(failure, "") << "most pixels changed on the row: " << *most;
  ASSERT_TRUE(seen.form);
  EXPECT_EQ(seen.form->editor, "print") << "inserted at the caret, not indented";
  EXPECT_FALSE(seen.form->editor_ghost.has_value());
  EXPECT_EQ(seen.form->selections["editor"], (std::vector<std::pair<std::size_t, std::size_t>>{{5, 5}}));
}

}  // namespace
}  // namespace fendrel_base::gallery
