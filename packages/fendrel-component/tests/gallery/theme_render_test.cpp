// The "theme" view drawn headless on the GPU matches its reference picture
// (light, dark and gradient columns), its rows are named by their keys, and a
// colour whose lightness a rule lifted above 1 still reaches the screen as a
// valid colour.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/view/view.h"
#include "fendrel_component/theme/theme_color.h"
#include "fendrel_component/theme/theme_set.h"
#include "gallery_views.h"

namespace fendrel_component::gallery {
namespace {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

TEST(ThemeView, MatchesItsReference) {
  fendrel::testing::use_test_fonts();
  const GalleryShell shell = component_gallery_shell();
  const GalleryView* view = shell.find_view("theme");
  ASSERT_NE(view, nullptr);
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, *view, ShellRunOptions{});
  ASSERT_TRUE(drawn) << drawn.error().message;
  fendrel::testing::expect_matches_reference(drawn->pixels,
                                             {FENDREL_COMPONENT_REFERENCES, FENDREL_COMPONENT_RENDER_OUTPUT},
                                             "gallery-theme");
}

TEST(ThemeView, EveryRowIsNamedByItsKey) {
  fendrel::testing::use_test_fonts();
  const GalleryShell shell = component_gallery_shell();
  ShellRunOptions options;
  options.a11y = true;
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, *shell.find_view("theme"), options);
  ASSERT_TRUE(drawn) << drawn.error().message;
  std::set<std::string> rows;
  for (const auto& [id, node] : drawn->a11y->nodes)
    if (node.role == fendrel::A11yRole::Row && node.label)
      rows.insert(*node.label);
  EXPECT_EQ(rows.size(), theme::k_theme_color_fields);
  for (const theme::ThemeColorKey& names : theme::k_theme_color_keys)
    EXPECT_TRUE(rows.contains(std::string(names.key))) << names.key;
  EXPECT_FALSE(rows.contains("group_box.title.foreground"));
}

// chart_1 is base_blue with lightness × 1.4, not clamped: from a light blue
// that is 1.12. Drawn, it must come out as the clamped colour (white), not
// wrap round or turn black.
fendrel::Hsla g_chart_probe_colour;

struct ChartProbe {
  fendrel::Div render(fendrel::Window&, fendrel::Context<ChartProbe>&) {
    return fendrel::div()
        .size(fendrel::Size<fendrel::Length>{fendrel::Length(fendrel::relative(1)),
                                             fendrel::Length(fendrel::relative(1))})
        .background(fendrel::Fill(g_chart_probe_colour));
  }
};

fendrel::AnyView make_chart_probe(fendrel::App& app) {
  return fendrel::AnyView(app.new_entity<ChartProbe>([](fendrel::Context<ChartProbe>&) { return ChartProbe{}; }));
}

TEST(ThemeView, ALightnessAboveOneDrawsClamped) {
  theme::ThemeColor base{};
  base.base_blue = fendrel::Hsla{0.6f, 0.9f, 0.8f, 1};
  theme::schema::ThemeConfig config;
  theme::ThemeColor colors{};
  colors.apply_config(config, base);
  ASSERT_FLOAT_EQ(colors.chart_1.l, 1.12f);
  g_chart_probe_colour = colors.chart_1;

  GalleryShell shell = component_gallery_shell();
  shell.add_view({"chart-probe", "", {fendrel::Pixels(16), fendrel::Pixels(16)}, &make_chart_probe});
  const base::Result<HeadlessRunResult> drawn =
      run_shell_headless(shell, *shell.find_view("chart-probe"), ShellRunOptions{});
  ASSERT_TRUE(drawn) << drawn.error().message;
  for (const auto& [x, y] : {std::pair{2, 2}, std::pair{8, 8}, std::pair{13, 13}}) {
    const auto pixel = drawn->pixels.pixel(x, y);
    for (int channel = 0; channel < 4; ++channel)
      EXPECT_GE(pixel[channel], 252) << "channel " << channel << " at " << x << "," << y;
  }
}

}  // namespace
}  // namespace fendrel_component::gallery
