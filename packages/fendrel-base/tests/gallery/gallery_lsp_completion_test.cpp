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
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/x11/x_client.h"
#include "fendrel/window/window.h"
#include "form_view.h"
#include "gallery_headless.h"
#include "gallery_views.h"
#include "gallery_window_run.h"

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

using GlcStep = window_test::Step<GlcSeen>;

// Opens the form view with `input` in a window of a fresh Xvfb, waits until
// it is drawn and active, then runs `steps`, each until it holds. Returns
// the step that did not hold ("" when all did) and what was seen last.
std::pair<std::string, GlcSeen> glc_run(const GalleryView& view, std::vector<GlcStep> steps, GalleryInput input) {
  return window_test::run_window_steps<GlcSeen>(
      view, std::move(steps),
      {.input = std::move(input), .read = [](Window& window, App& app, const AnyView& root, GlcSeen& seen) {
         seen.form = form_snapshot(window, app, root);
       }});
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
    for (GlcStep& step : window_test::tap_key<GlcSeen>(key))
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
  for (GlcStep& step : window_test::tap_key<GlcSeen>("Tab"))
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
