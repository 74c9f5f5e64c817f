// Every loader kind painted at a quarter of its cycle, drawn headless on the
// GPU at twice the scale, matches its reference picture; the gallery's
// "palette" and "loaders" views name what they show.
#include <set>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "kit_gallery_views.h"
#include "tavrolith_ui/loader/loader.h"

namespace tavrolith_ui::gallery {
namespace {

using namespace fendrel;
using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

// One kind at t = 0.25 in its dark default colour, 9 × 9 dots over 36
// pixels, so glows show too.
template <std::uint8_t Kind>
struct LoaderFrame {
  // The frame is 48 pixels square, and 6 of padding on each side leave exactly the 36 that the
  // canvas takes. The canvas has nothing to prepare, so its first callback is empty and the second
  // does the painting.
  Div render(Window&, Context<LoaderFrame>&) {
    return div()
        .size(Size<Length>{Length(relative(1)), Length(relative(1))})
        .padding(DefiniteLength(px(6)))
        .background(Fill(Hsla{0, 0, 0.08f, 1}))
        .child(canvas([](Bounds<Pixels>, Window&, App&) {},
                      [](Bounds<Pixels> bounds, NoState&, Window& window, App&) {
                        // The time is a constant and not read from a clock, so each run paints the
                        // same moment and can be compared with a stored picture.
                        loader::paint(Kind, 9, loader::default_color(Kind, true), 0.25f, true, bounds, window);
                      })
                   .size(Size<Length>{Length(px(36)), Length(px(36))}));
  }
};

// The kind is a template argument, so each kind has a plain function of its own whose address can
// go into a view with nothing captured.
template <std::uint8_t Kind>
AnyView make_loader_frame(App& app) {
  return AnyView(app.new_entity<LoaderFrame<Kind>>([](Context<LoaderFrame<Kind>>&) { return LoaderFrame<Kind>{}; }));
}

// The fold over the comma runs from left to right, so views are added in the order of their kinds.
// They all share the name "loader", so the test picks them by index and depends on this order.
template <std::uint8_t... Kinds>
void add_loader_frames(GalleryShell& shell, std::integer_sequence<std::uint8_t, Kinds...>) {
  (shell.add_view({"loader", "", {Pixels(48), Pixels(48)}, &make_loader_frame<Kinds>}), ...);
}

TEST(LoaderPictures, EveryKindAtAQuarterMatchesItsReference) {
  fendrel::testing::use_test_fonts();
  GalleryShell shell;
  shell.program = "loader-pictures";
  // The sequence is 0 to k_kinds - 1, made at compile time. A kind added to the loader gets a view
  // by itself, and the test then wants a reference for it: kind 4 is compared with
  // "loader-kind-4-quarter".
  add_loader_frames(shell, std::make_integer_sequence<std::uint8_t, loader::k_kinds>{});
  ShellRunOptions options;
  options.scale = 2;
  for (std::uint8_t kind = 0; kind < loader::k_kinds; ++kind) {
    // Without the cast a std::uint8_t would be printed as a character.
    SCOPED_TRACE(static_cast<int>(kind));
    const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, shell.views()[kind], options);
    ASSERT_TRUE(drawn) << drawn.error().message;
    // 48 layout pixels at scale 2.
    EXPECT_EQ(drawn->pixels.width(), 96);
    fendrel::testing::expect_matches_reference(drawn->pixels, {TAVROLITH_UI_REFERENCES, TAVROLITH_UI_RENDER_OUTPUT},
                                               fmt::format("loader-kind-{}-quarter", kind));
  }
}

// Draws one view with the given options and collects the labels in its accessibility tree. A
// failed draw is reported here and gives an empty set, so the caller's checks for labels fail as
// well.
std::set<std::string> labels_of(const char* view, std::initializer_list<const char*> arguments) {
  GalleryShell shell = kit_gallery_shell();
  for (auto it = arguments.begin(); it != arguments.end(); ++it) {
    const std::string_view argument = *it;
    // The callback steps onto the value before reading it, and the loop then steps past it:
    // {"--theme", "sage"} is one turn of the loop.
    static_cast<void>(shell.parse_option(argument, [&]() -> base::Result<std::string_view> { return *++it; }));
  }
  ShellRunOptions options;
  options.a11y = true;
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, *shell.find_view(view), options);
  // ASSERT_TRUE can't be used in a function that returns a value, so the result is tested again
  // before its tree is read.
  EXPECT_TRUE(drawn) << drawn.error().message;
  std::set<std::string> labels;
  if (drawn)
    for (const auto& [id, node] : drawn->a11y->nodes)
      if (node.label)
        labels.insert(*node.label);
  return labels;
}

TEST(KitGalleryViews, PaletteAndLoadersNameWhatTheyShow) {
  fendrel::testing::use_test_fonts();
  const std::set<std::string> palette = labels_of("palette", {"--theme", "sage"});
  for (const char* label : {"tint", "center", "primary_hover", "success", "ansi 0", "ansi 15", "highlighted code"})
    EXPECT_EQ(palette.count(label), 1u) << label;
  const std::set<std::string> loaders = labels_of("loaders", {"--dark"});
  EXPECT_EQ(loaders.count("0 twinkle 12"), 1u);
  EXPECT_EQ(loaders.count("4 border comet 20"), 1u);
  EXPECT_EQ(loaders.count("7 figure-eight snake 24"), 1u);
}

}  // namespace
}  // namespace tavrolith_ui::gallery
