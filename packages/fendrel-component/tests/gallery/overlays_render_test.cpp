// The "overlays" view drawn headless on the GPU against its references:
// the four edge popovers (below start, below end, above start, above end),
// a centred and a side panel with arrows, all inside the window; every
// trigger with an accessibility label. An arrowed panel at fixed times of
// its entrance and the design kit's three floating looks with fixed inputs
// are drawn from the test platform's frames on its virtual clock; their
// triggers carry no text, which the GPU canvas cannot draw from the test
// platform's atlas.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "fendrel/headless/gpu_canvas.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/init.h"
#include "fendrel_component/popover/popover.h"
#include "fendrel_component/theme/theme.h"
#include "gallery_views.h"

namespace fendrel_component::gallery {
namespace {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

base::Result<HeadlessRunResult> overlays_draw(std::string_view mode, ShellRunOptions options = {}) {
  GalleryShell shell = component_gallery_shell();
  EXPECT_TRUE(*shell.parse_option("--theme", [&]() -> base::Result<std::string_view> { return mode; }));
  const GalleryView* view = shell.find_view("overlays");
  if (view == nullptr)
    return base::failure("no overlays view");
  return run_shell_headless(shell, *view, options);
}

TEST(OverlaysView, ThePlacementsAndTheArrowsMatchTheirReferenceInBothModes) {
  fendrel::testing::use_test_fonts();
  // The panels at the end of their entrance, in the first frame.
  ShellRunOptions settled;
  settled.reduce_motion = true;
  for (const char* mode : {"light", "dark"}) {
    const base::Result<HeadlessRunResult> drawn = overlays_draw(mode, settled);
    ASSERT_TRUE(drawn) << drawn.error().message;
    fendrel::testing::expect_matches_reference(drawn->pixels,
                                               {FENDREL_COMPONENT_REFERENCES, FENDREL_COMPONENT_RENDER_OUTPUT},
                                               std::string("gallery-overlays-") + mode);
  }
}

TEST(OverlaysView, EveryTriggerHasAnAccessibilityLabel) {
  fendrel::testing::use_test_fonts();
  ShellRunOptions options;
  options.a11y = true;
  const base::Result<HeadlessRunResult> drawn = overlays_draw("light", options);
  ASSERT_TRUE(drawn) << drawn.error().message;
  std::size_t controls = 0;
  std::size_t panels = 0;
  for (const auto& [id, node] : drawn->a11y->nodes) {
    if (node.role == fendrel::A11yRole::Dialog)
      ++panels;
    if (node.role != fendrel::A11yRole::Button && node.role != fendrel::A11yRole::CheckBox &&
        node.role != fendrel::A11yRole::Switch)
      continue;
    ++controls;
    EXPECT_TRUE(node.label && !node.label->empty()) << "a control without a name";
  }
  // Four tools, the check box, the switch, six popover triggers, the card's.
  EXPECT_EQ(controls, 13u);
  EXPECT_EQ(panels, 6u);
}

// Popovers opened at their first frame on the test platform's virtual clock,
// drawn on the GPU canvas at chosen times.
class PopoverStage {
 public:
  using Build = std::function<fendrel::AnyElement(fendrel::Window&, fendrel::App&)>;

  PopoverStage(fendrel::Size<fendrel::Pixels> size, Build build, bool reduce_motion) : m_size(size) {
    using namespace fendrel;
    m_cx.update([reduce_motion](App& app) {
      fendrel_component::init(app);
      app.set_reduced_motion(reduce_motion);
    });
    m_handle = fendrel::testing::open_view<fendrel::testing::Tree>(
        m_cx,
        [build = std::move(build)](auto&) {
          return fendrel::testing::Tree{[build](Window& window, App& app) {
            Div stage = div().size(Size<Length>{Length(relative(1)), Length(relative(1))});
            stage = auto(std::move(stage)).background(Fill(theme::Theme::global(app).colors.background));
            stage.push_child(build(window, app));
            return into_any_element(std::move(stage));
          }};
        },
        size);
    frame();
  }

  void advance_to(fendrel::Duration at) {
    if (at > m_at)
      m_cx.advance_clock(at - m_at);
    m_at = std::max(m_at, at);
    frame();
  }

  base::Result<fendrel::headless::Pixmap> pixels() {
    if (!m_canvas)
      m_canvas = TRY(fendrel::headless::GpuCanvas::create(
          {fendrel::DevicePixels(static_cast<int>(m_size.width.value())),
           fendrel::DevicePixels(static_cast<int>(m_size.height.value()))}));
    const fendrel::Scene* scene = fendrel::testing::test_window(m_cx, m_handle).last_drawn_scene();
    if (scene == nullptr)
      return base::failure("nothing drawn");
    TRY(m_canvas->draw(*scene, fendrel::Rgba{1, 1, 1, 1}));
    return m_canvas->read_pixels();
  }

 private:
  void frame() {
    fendrel::testing::test_window(m_cx, m_handle).simulate_request_frame({.must_present = false, .must_render = true});
  }

  fendrel::Size<fendrel::Pixels> m_size;
  fendrel::testing::TestAppContext m_cx;
  fendrel::AnyWindowHandle m_handle;
  fendrel::Duration m_at{};
  std::unique_ptr<fendrel::headless::GpuCanvas> m_canvas;
};

// An open popover whose trigger is a bare 40 × 24 button at (`left`, 20) and
// whose panel holds one 100 × 36 block.
fendrel::AnyElement staged_popover(const char* id, float left, bool arrow, popover::PopoverPlacement placement,
                                   const popover::FloatingLook* look) {
  using namespace fendrel;
  button::Button trigger = button::Button(ElementId(id));
  trigger.style().size.width = Length(px(40));
  trigger.style().size.height = Length(px(24));
  popover::Popover pop = popover::Popover(ElementId(id)).placement(placement).arrow(arrow).open(true).trigger(
      std::move(trigger));
  if (look != nullptr)
    pop = auto(std::move(pop)).floating_surface(*look, px(10));
  pop.push_child(into_any_element(fendrel::testing::sized(div().background(Fill(Hsla{0.55f, 0.6f, 0.55f, 1})), 100, 36)));
  Div place = div();
  place.style().position = Position::Absolute;
  place.style().inset.left = Length(px(left));
  place.style().inset.top = Length(px(20));
  place.push_child(into_any_element(std::move(pop)));
  return into_any_element(std::move(place));
}

TEST(OverlaysMotion, AnArrowedPanelFadesInAtFixedTimes) {
  using namespace std::chrono_literals;
  PopoverStage stage({fendrel::px(200), fendrel::px(140)}, [](fendrel::Window&, fendrel::App&) {
    return staged_popover("arrowed", 30, true, popover::PopoverPlacement::BelowStart, nullptr);
  }, false);
  for (const auto& [at, name] : {std::pair{0ms, "overlays-arrowed-0ms"}, std::pair{75ms, "overlays-arrowed-75ms"},
                                 std::pair{150ms, "overlays-arrowed-150ms"}}) {
    stage.advance_to(at);
    const base::Result<fendrel::headless::Pixmap> pixels = stage.pixels();
    ASSERT_TRUE(pixels) << pixels.error().message;
    fendrel::testing::expect_matches_reference(*pixels, {FENDREL_COMPONENT_REFERENCES, FENDREL_COMPONENT_RENDER_OUTPUT},
                                               name);
  }
}

TEST(OverlaysMotion, TheThreeFloatingLooksWithFixedInputs) {
  using namespace fendrel;
  using popover::FloatingLook;
  const Hsla surface{0.6f, 0.3f, 0.93f, 1};
  const std::vector<BoxShadow> shadows{BoxShadow{Hsla{0, 0, 0, 0.35f}, {px(0), px(2)}, px(6), px(0), false}};
  // The frosted glass as a fixed translucent tint over the panel's bounds.
  auto frosted = std::make_shared<const std::function<void(Bounds<Pixels>, Pixels, Window&, App&)>>(
      [](Bounds<Pixels> bounds, Pixels radius, Window& window, App&) {
        PaintQuad quad;
        quad.bounds = bounds;
        quad.corner_radii = Corners<Pixels>::all(radius);
        quad.background = solid_background(Hsla{0.58f, 0.5f, 0.8f, 0.6f});
        window.paint_quad(quad);
      });
  const FloatingLook kit{FloatingLook::Kind::KitSurface, surface, std::nullopt, shadows, false, nullptr, std::nullopt};
  const FloatingLook glass{FloatingLook::Kind::Glass, surface, std::nullopt, {}, false, frosted, std::nullopt};
  const FloatingLook plain{
      FloatingLook::Kind::Plain, Hsla{0.1f, 0.5f, 0.9f, 1}, std::nullopt, {}, false, nullptr, std::nullopt};
  PopoverStage stage({px(420), px(120)}, [&](Window&, App&) {
    Div row = div().size(Size<Length>{Length(relative(1)), Length(relative(1))});
    row.push_child(staged_popover("kit", 20, false, popover::PopoverPlacement::BelowStart, &kit));
    row.push_child(staged_popover("glass", 160, false, popover::PopoverPlacement::BelowStart, &glass));
    row.push_child(staged_popover("plain", 300, false, popover::PopoverPlacement::BelowStart, &plain));
    return into_any_element(std::move(row));
  }, true);
  // The panels open once their triggers' bounds are known: a frame later.
  stage.advance_to(std::chrono::milliseconds(16));
  const base::Result<headless::Pixmap> pixels = stage.pixels();
  ASSERT_TRUE(pixels) << pixels.error().message;
  fendrel::testing::expect_matches_reference(*pixels, {FENDREL_COMPONENT_REFERENCES, FENDREL_COMPONENT_RENDER_OUTPUT},
                                             "overlays-floating-looks");
}

}  // namespace
}  // namespace fendrel_component::gallery
