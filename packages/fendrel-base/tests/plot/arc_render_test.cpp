// The plot arc in pixels: sectors painted by a window of the test platform,
// drawn by the headless GPU renderer and matched against reference pictures
// (FENDREL_UPDATE_REFERENCES=1 rewrites them). A span of two and a half
// turns must give the very picture of one full turn.
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/elements/canvas.h"
#include "fendrel/headless/gpu_canvas.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_base/plot/shape/arc.h"

namespace fendrel_base::plot::shape {
namespace {

using namespace fendrel;

constexpr float k_turn = 2 * std::numbers::pi_v<float>;
constexpr float k_stage = 96;

struct StageDatum {};

// One sector, its angles in radians. Plain value.
struct StageSector {
  float inner;
  float outer;
  float start;
  float end;
  float pad;
  Hsla colour;
};

constexpr Hsla k_blue = hsla(0.6f, 0.7f, 0.5f, 1);
constexpr Hsla k_orange = hsla(0.08f, 0.85f, 0.55f, 1);
constexpr Hsla k_green = hsla(0.38f, 0.55f, 0.45f, 1);

// The sectors painted in order over white in a stage of 96 × 96 logical
// pixels, each centred in the stage, drawn at `scale` and read back.
base::Result<headless::Pixmap> draw_stage(std::vector<StageSector> sectors, float scale) {
  fendrel::testing::TestAppContext cx;
  const AnyWindowHandle handle = fendrel::testing::open_view<fendrel::testing::Tree>(
      cx,
      [&](auto&) {
        return fendrel::testing::Tree{[sectors](Window&, App&) {
          auto picture = canvas([](Bounds<Pixels>, Window&, App&) {},
                                [sectors](Bounds<Pixels> bounds, NoState&, Window& window, App&) {
                                  static constexpr StageDatum datum;
                                  for (std::size_t i = 0; i < sectors.size(); ++i) {
                                    const StageSector& s = sectors[i];
                                    Arc{s.inner, s.outer}.paint(
                                        ArcSpan<StageDatum>{datum, i, 0, s.start, s.end, s.pad}, s.colour, bounds,
                                        window);
                                  }
                                })
                             .size(Size<Length>{Length(px(k_stage)), Length(px(k_stage))});
          return into_any_element(fendrel::testing::sized(div(), k_stage, k_stage)
                                      .background(Fill(hsla(0, 0, 1, 1)))
                                      .child(std::move(picture)));
        }};
      },
      {px(k_stage), px(k_stage)});
  fendrel::testing::TestWindow& window = fendrel::testing::test_window(cx, handle);
  window.simulate_resize({px(k_stage), px(k_stage)}, scale);
  window.simulate_request_frame({.must_present = false, .must_render = true});
  const Scene* scene = window.last_drawn_scene();
  if (scene == nullptr)
    return base::failure("nothing drawn");
  const auto device = static_cast<std::int32_t>(k_stage * scale);
  std::unique_ptr<headless::GpuCanvas> gpu = TRY(headless::GpuCanvas::create({DevicePixels(device), DevicePixels(device)}));
  TRY(gpu->draw(*scene, Rgba{1, 1, 1, 1}));
  return gpu->read_pixels();
}

void expect_stage(std::vector<StageSector> sectors, float scale, const char* reference) {
  base::Result<headless::Pixmap> drawn = draw_stage(std::move(sectors), scale);
  ASSERT_TRUE(drawn) << drawn.error().message;
  fendrel::testing::expect_matches_reference(*drawn, {FENDREL_BASE_REFERENCES, FENDREL_BASE_RENDER_OUTPUT},
                                             reference);
}

TEST(ArcPixels, AFullRingIsClosedAndTwoAndAHalfTurnsDrawExactlyOneTurn) {
  // The ring's 1e-4 rad gap at twelve o'clock is far below a pixel.
  expect_stage({{28, 40, 0, k_turn, 0.3f, k_blue}}, 1, "arc-full-ring");
  expect_stage({{28, 40, 0, 2.5f * k_turn, 0.3f, k_blue}}, 1, "arc-full-ring");
  expect_stage({{28, 40, 0, k_turn, 0.3f, k_blue}}, 2, "arc-full-ring@2x");
}

TEST(ArcPixels, PaddedRingSectorsPieSlicesAndAThinSectorKeepTheirGaps) {
  // Three ring sectors with gaps of 0.2 × 40 = 8 px on both circles; a pie
  // slice inside them; a thin sector on a small inner circle whose inner gap
  // is held to 80 % of its sweep.
  const std::vector<StageSector> sectors = {
      {30, 40, 0, k_turn / 3, 0.2f, k_blue},
      {30, 40, k_turn / 3, 2 * k_turn / 3, 0.2f, k_orange},
      {30, 40, 2 * k_turn / 3, k_turn, 0.2f, k_green},
      {0, 24, k_turn / 4, k_turn / 2, 0, k_orange},
      {8, 24, 0.85f * k_turn, 0.95f * k_turn, 0.5f, k_blue},
  };
  expect_stage(sectors, 1, "arc-sectors");
  expect_stage(sectors, 2, "arc-sectors@2x");
}

}  // namespace
}  // namespace fendrel_base::plot::shape
