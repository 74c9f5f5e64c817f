// The welcome step, the horizon backdrop behind every step, the decoding of
// its two pictures, and the miniature window of the look step's theme
// tiles.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "desktop/gallery_pictures/embedded_files.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/onboarding/kit.h"
#include "desktop/shell/onboarding/setup.h"
#include "fendrel/elements/animation.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/elements/img.h"
#include "fendrel/image/image.h"
#include "fendrel/window/window.h"
#include "fendrel_component/theme/theme.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/components/join.h"

namespace desktop::shell {

namespace onboarding {

using namespace fendrel;
namespace kit = tavrolith_ui::components;

namespace {

// A picture missing from the embedded files comes back as an empty span rather than an error, so
// callers test for emptiness; `decode_art` turns that into a null image.
std::span<const std::uint8_t> setup_embedded(std::string_view name) {
  std::optional<std::span<const std::uint8_t>> bytes = gallery_pictures::embedded_file(name);
  return bytes ? *bytes : std::span<const std::uint8_t>();
}

}  // namespace

// These are still the encoded bytes of the file, so they go through `decode_art` before `horizon`
// can draw them. `horizon` expects the dark picture first in its pair and the light one second.
std::span<const std::uint8_t> horizon_picture(bool light) {
  return setup_embedded(light ? "setup/horizon-light.jpg" : "setup/horizon-dark.jpg");
}

std::span<const std::uint8_t> calm_video() { return setup_embedded("setup/welcome.mp4"); }

// Gives null when the bytes are empty, of an unrecognised format, undecodable or without a frame.
// Callers need no separate error path: `horizon` leaves out its picture layer for a null image and
// still draws its fills and veil.
Image decode_art(std::span<const std::uint8_t> bytes) {
  if (bytes.empty())
    return nullptr;
  const std::optional<ImageDecoderFormat> format = guess_image_format(bytes);
  if (!format)
    return nullptr;
  base::Result<std::vector<ImageFrame>> frames = decode_static_image(bytes, *format);
  // An image without frames is refused here because `horizon` reads the size of frame 0 without
  // asking how many there are.
  if (!frames || frames->empty())
    return nullptr;
  return std::make_shared<const RenderImage>(std::move(*frames), 1.0f);
}

// The first value says how far the horizon has moved from the welcome line (0) to the step line
// (1), the second how opaque the veil over the backdrop is. A step without a case of its own gets
// the default, so a new one starts out with the 0.82 veil.
std::pair<float, float> step_placement(SetupStep step) {
  switch (step) {
    case SetupStep::Welcome:
      return {0.0f, 0.0f};
    case SetupStep::Done:
      return {1.0f, 0.64f};
    default:
      return {1.0f, 0.82f};
  }
}

// The y of the horizon on the welcome step and on the others, in pixels from the top. At height
// 1000 the welcome line is max(740, 709) = 740 and the step line is (934 + 620) / 2 + 80 = 857. At
// 800 the second term wins, 609 over 592. Up to a height of 686 the body is no taller than 620, so
// its bound comes to height + 14, just below the window. The outer max keeps the step line from
// lying above the welcome line.
std::pair<float, float> horizon_lines(float height) {
  const float welcome = std::max(0.74f * height, (height - 44.0f) / 2.0f + 44.0f + 187.0f);
  const float body = height - 66.0f;
  const float step = std::max(welcome, (body + std::min(body, 620.0f)) / 2.0f + 44.0f + 36.0f);
  return {welcome, step};
}

// Everything that depends on the window is worked out up front and copied into the animation's
// closure, which then blends start and end values by `t`. `serial` is part of the animation's id,
// so the caller has to change it for a new step's glide to count as a different animation.
AnyElement horizon(const std::pair<Image, Image>& art, std::optional<SetupStep> previous, SetupStep step,
                   std::uint64_t serial, bool background_absent, float width, float height, const Palette& p) {
  // The theme is told from its text: dark text, with a lightness below one half, means a light
  // theme.
  const bool light = p.text.l < 0.5f;
  Image picture = light ? art.second : art.first;
  const Hsla sky = grey(light ? 246 : 6);
  const Hsla ground = grey(light ? 252 : 4);
  const auto [end_place, end_veil] = step_placement(step);
  // The look step shows this backdrop just when `background_absent` is set. The opacity goes on
  // the container, so picture, fills and veil fade together.
  const float end_shown = step == SetupStep::Look ? (background_absent ? 1.0f : 0.0f) : 1.0f;
  // Without a previous step the start equals the end, so nothing glides and the backdrop merely
  // fades in from opacity 0.
  const auto [start_place, start_veil] = previous ? step_placement(*previous) : std::pair{end_place, end_veil};
  const float start_shown =
      !previous ? 0.0f : (*previous == SetupStep::Look ? (background_absent ? 1.0f : 0.0f) : 1.0f);
  const Size<DevicePixels> size = picture ? picture->size(0) : Size<DevicePixels>{};
  // A null picture has size zero; the floor of 1 keeps the divisions below defined.
  const float pw = std::max(1.0f, static_cast<float>(size.width.value()));
  const float ph = std::max(1.0f, static_cast<float>(size.height.value()));
  // Scales the picture to cover the window, with 0.4% to spare. A 1600 by 900 picture in a window
  // 1000 by 900 gives max(0.625, 1) * 1.004, so it is drawn about 1606 by 904 and `left` is about
  // -303, cropping both sides equally.
  const float k = std::max(width / pw, height / ph) * 1.004f;
  const float drawn_w = k * pw;
  const float drawn_h = k * ph;
  const float left = (width - drawn_w) / 2.0f;
  const auto [line_w, line_s] = horizon_lines(height);
  const Hsla veil = p.outer;

  Div layers = div();
  style::cover(layers.style());
  Animation glide = Animation(std::chrono::duration_cast<Duration>(std::chrono::milliseconds(700)))
                        .with_easing(easing::ease_out_quint());
  return into_any_element(with_animation(
      std::move(layers), ElementId::named_integer(SharedString::from_static("setup-horizon"), serial),
      std::move(glide), [=](Div shown, float t) {
        const float line = line_w + (start_place + (end_place - start_place) * t) * (line_s - line_w);
        // Puts the row at this fraction of the picture's height on the line. With a drawn height
        // of 903.6 and the line at 740, the top is 740 - 652.6 = 87.4.
        const float top = line - 0.7222222f * drawn_h;
        shown.style().opacity = start_shown + (end_shown - start_shown) * t;
        auto place = [](StyleRefinement& s, float x, float y, float w, float h) {
          s.position = Position::Absolute;
          s.inset.left = Length(px(x));
          s.inset.top = Length(px(y));
          s.size.width = Length(px(w));
          s.size.height = Length(px(h));
        };
        if (picture) {
          Img image = img(ImageSource(picture)).object_fit(ObjectFit::Fill);
          place(image.style(), left, top, drawn_w, drawn_h);
          shown = auto(std::move(shown)).child(std::move(image));
        }
        // Fills what the picture leaves free above it, overlapping it by 2 px so that no seam
        // shows. A top of 87.4 gives a strip 89.4 high; a top above -2 px gives none, as the
        // height is held at 0.
        Div top_sky = div();
        place(top_sky.style(), 0, 0, width, std::max(top + 2.0f, 0.0f));
        style::fill(top_sky.style(), sky);
        Div bottom = div();
        bottom.style().position = Position::Absolute;
        bottom.style().inset.left = Length(px(0));
        bottom.style().inset.bottom = Length(px(0));
        bottom.style().size.width = Length(px(width));
        // The same for the gap below the picture, measured from the window's bottom edge, again
        // with 2 px of overlap and no negative height.
        bottom.style().size.height = Length(px(std::max(height - top - drawn_h + 2.0f, 0.0f)));
        style::fill(bottom.style(), ground);
        Div cover = div();
        style::cover(cover.style());
        Hsla veil_now = veil;
        // Replaces the alpha of the palette's colour instead of multiplying it. Going from the
        // welcome to a step with the 0.82 veil, `t` = 0.5 gives 0.41.
        veil_now.a = std::clamp(start_veil + (end_veil - start_veil) * t, 0.0f, 1.0f);
        style::fill(cover.style(), veil_now);
        // Later children paint over earlier ones: the fills must follow the picture to hide its
        // edges, and the veil comes last to dim them all.
        return std::move(shown).child(std::move(top_sky)).child(std::move(bottom)).child(std::move(cover));
      }));
}

AnyElement mini_window(const Palette& p) {
  // Drawn as one box whose canvas paints the parts: the look step shows 19
  // of these, and as elements of their own each part would be laid out and
  // painted apart every frame. The parts sit where a padded (6) row of a
  // 22-wide side column and a panel 4 apart would place them.
  const Hsla bar = alpha(p.on_outer().muted, 0.45f);
  const Hsla center = p.center;
  const Hsla line_fill = alpha(p.muted, 0.5f);
  // The field colour: the palette's subtle fill, as the source-control
  // page's count badges take it.
  const Hsla field_fill = p.hover;
  const Hsla field_border = p.border;
  // The paint closure runs after this function has returned, so it captures the colours by value
  // and not the palette reference. Nothing needs preparing before paint, hence the empty first
  // callback.
  auto frame = canvas([](Bounds<Pixels>, Window&, App&) {},
                      [=](Bounds<Pixels> bounds, NoState&, Window& window, App&) {
                        const float x = bounds.origin.x.value();
                        const float y = bounds.origin.y.value();
                        const float width = bounds.size.width.value();
                        // Draws one rounded box at an offset from the canvas's origin. The radius
                        // is capped at half the height, so 9999 gives round ends: 1.5 on a bar 3
                        // high. Widths are floored at 0 because a narrow tile makes `width - 50`
                        // negative.
                        auto part = [&](float left, float top, float w, float h, float radius, Hsla fill,
                                        std::optional<Hsla> border = std::nullopt) {
                          const Bounds<Pixels> at{{px(x + left), px(y + top)}, {px(std::max(0.0f, w)), px(h)}};
                          const Corners<Pixels> radii = Corners<Pixels>::all(px(std::min(radius, h / 2)));
                          window.paint_quad(PaintQuad{at, radii, solid_background(fill), Edges<Pixels>::all(px(0)),
                                                      fill.with_alpha(0), BorderStyle::Solid});
                          if (border)
                            window.paint_quad(PaintQuad{at, radii, solid_background(border->with_alpha(0)),
                                                        Edges<Pixels>::all(px(1)), *border, BorderStyle::Solid});
                        };
                        float top = 8;
                        // Three bars in the side column, at y 8, 15 and 22.
                        for (const float w : {16.0f, 11.0f, 14.0f}) {
                          part(6, top, w, 3, 9999, bar);
                          top += 7;
                        }
                        part(32, 6, width - 38, 52, 4, center);
                        part(38, 30, 0.7f * (width - 50), 4, 9999, line_fill);
                        part(38, 38, width - 50, 14, 3, field_fill, field_border);
                      });
  StyleRefinement& s = frame.style();
  s.size.width = Length(relative(1));
  s.size.height = Length(px(64));
  style::radius(s, 6);
  style::fill(s, p.outer);
  return into_any_element(std::move(frame));
}

// Staggers the blocks along one shared timeline. Over the 1100 ms that `welcome_rise` runs, block
// `index` starts 120 ms after the one before and takes 620 ms, so block 3 moves from 360 to 980
// ms. Index 4 ends right at `p` = 1; a higher one would be cut off before it settles.
float rise_progress(float p, std::size_t index) {
  const float t = std::clamp((1.1f * p - 0.12f * static_cast<float>(index)) / 0.62f, 0.0f, 1.0f);
  // Fast at first, then slow: halfway through its time a block is already at 1 - 0.5^5, about
  // 0.97.
  return 1.0f - std::pow(1.0f - t, 5.0f);
}

}  // namespace onboarding

using namespace fendrel;
namespace kit = tavrolith_ui::components;
namespace ob = onboarding;
using fendrel_component::button::Button;

namespace {

// Block `index` of the welcome, rising into place after the blocks above.
AnyElement welcome_rise(std::uint64_t serial, std::size_t index, AnyElement block) {
  Div wrapper = div();
  wrapper.style().position = Position::Relative;
  wrapper = auto(std::move(wrapper)).child(std::move(block));
  // Linear, since `rise_progress` does the easing per block; an eased `p` would distort the
  // stagger as well.
  Animation once = Animation(std::chrono::duration_cast<Duration>(std::chrono::milliseconds(1100)))
                       .with_easing(&easing::linear);
  // The id leaves room for 8 blocks per serial: serial 2, block 3 gives 19. An index of 8 or more
  // would collide with the next serial's ids.
  return into_any_element(with_animation(
      std::move(wrapper), ElementId::named_integer(SharedString::from_static("setup-rise"), 8 * serial + index),
      std::move(once), [index](Div shown, float p) {
        const float e = ob::rise_progress(p, index);
        shown.style().opacity = e;
        // Starts 14 px low and ends at 0. As the wrapper is positioned relatively, the offset
        // moves the block without pushing its neighbours.
        shown.style().inset.top = Length(px((1.0f - e) * 14.0f));
        return shown;
      }));
}

// The provider marks in the welcome's display order.
constexpr std::array<kit::Symbol, 9> k_welcome_marks = {
    kit::Symbol::ClaudeMark,   kit::Symbol::OpenaiMark,      kit::Symbol::CursorMark,
    kit::Symbol::GrokMark,     kit::Symbol::OpencodeMark,    kit::Symbol::AntigravityMark,
    kit::Symbol::PiMark,       kit::Symbol::OmpMark,         kit::Symbol::MuseMark};

}  // namespace

AnyElement Desktop::welcome(Window&, Cx& cx) {
  const App& app = cx.app();
  const ob::Palette& p = ob::palette_of(app);
  const std::uint64_t serial = setup ? setup->step_serial : 0;

  Div page = div();
  // `s` refers into `page`, so the page's styling has to be finished before `page` is moved from
  // in the return.
  StyleRefinement& s = page.style();
  s.position = Position::Relative;
  ob::style::flex(s, false, 0);
  s.align_items = AlignItems::Center;
  s.justify_content = AlignContent::Center;
  s.size.width = Length(relative(1));
  s.size.height = Length(relative(1));
  s.padding.bottom = DefiniteLength(px(40));

  Img logo = img(ImageSource(SharedString::from_static("brand/tavrolith-128.png")));
  ob::style::size(logo.style(), 64, 64);
  logo.style().flex_shrink = 0.0f;
  logo.style().margin.bottom = Length(px(24));

  Div title = div();
  title.style().text.font_family = SharedString::from_static("Cal Sans");
  title.style().text.font_size = AbsoluteLength(px(60));
  title.style().text.font_weight = FontWeight{400};
  title.style().text.line_height = relative(1.05f);
  title = auto(std::move(title)).child(SharedString::from_static("Tavrolith"));

  Div marks = div();
  ob::style::flex(marks.style(), true, 18);
  marks.style().align_items = AlignItems::Center;
  for (const kit::Symbol mark : k_welcome_marks)
    marks = auto(std::move(marks)).child(ob::icon(mark, 17, ob::alpha(p.text, 0.42f)));
  Div line = ob::text("One for All", 17, ob::alpha(p.text, 0.74f));
  line.style().text.line_height = relative(1.4f);
  Div agents = div();
  ob::style::flex(agents.style(), false, 20);
  agents.style().align_items = AlignItems::Center;
  agents.style().margin.top = Length(px(16));
  agents.style().margin.bottom = Length(px(32));
  agents = auto(std::move(agents)).child(std::move(marks)).child(std::move(line));

  // The button's resting fill is transparent so that the sheen placed behind it shows through.
  const fendrel::Hsla clear = fendrel_component::theme::Theme::global(app).transparent;
  Button start = Button(ElementId(SharedString::from_static("setup-start")))
                     .label(SharedString::from_static("Get started"))
                     .custom({clear, Hsla::white(), Hsla{0, 0, 1, 0.06f}, Hsla{0, 0, 0, 0.12f}, false})
                     .on_click(Window::listener_for<ClickEvent>(
                         cx.entity(), [](Desktop& d, const ClickEvent&, Window& w, Cx& dcx) {
                           d.setup_go(settings::SetupStep::Agents, w, dcx);
                         }));
  ob::style::radius(start.style(), 9999);
  start.style().size.height = Length(px(48));
  start.style().padding.left = DefiniteLength(px(30));
  start.style().padding.right = DefiniteLength(px(30));
  start.style().text.font_size = AbsoluteLength(px(15));
  Div metal = div();
  ob::style::cover(metal.style());
  Canvas<void> sheen = kit::liquid_metal(24);
  sheen.style().size.width = Length(relative(1));
  sheen.style().size.height = Length(relative(1));
  metal = auto(std::move(metal)).child(std::move(sheen));
  // The relative position makes this box the anchor for the covering metal layer. The sheen is
  // added before the button, so the label is painted on top of it.
  Div button = div();
  button.style().position = Position::Relative;
  button = auto(std::move(button)).child(std::move(metal)).child(std::move(start));

  Button skip = ob::quiet_button("setup-skip", "Skip setup", p)
                    .on_click(Window::listener_for<ClickEvent>(
                        cx.entity(), [](Desktop& d, const ClickEvent&, Window& w, Cx& dcx) {
                          d.finish_setup(settings::SetupOutcome::Skipped, w, dcx);
                        }));
  skip.style().size.height = Length(px(28));
  skip.style().text.font_size = AbsoluteLength(px(12));
  skip.style().margin.left = Length(px(-12));
  const Hsla note = ob::alpha(p.text, 0.56f);
  Div about = div();
  ob::style::flex(about.style(), true, 8);
  about.style().align_items = AlignItems::Center;
  ob::style::font(about.style(), 12, note);
  about = std::move(about)
              .child(ob::icon(kit::Symbol::ShieldCheck, 14, note))
              .child(SharedString::from_static("About a minute \u00b7 Tavrolith collects no data"));
  Div fine = div();
  ob::style::flex(fine.style(), true, 0);
  // Taken out of the column's flow, so the footer does not shift the centred blocks; the page's
  // bottom padding keeps those clear of it.
  fine.style().position = Position::Absolute;
  fine.style().inset.left = Length(px(0));
  fine.style().inset.right = Length(px(0));
  fine.style().inset.bottom = Length(px(16));
  fine.style().padding.left = DefiniteLength(px(20));
  fine.style().padding.right = DefiniteLength(px(20));
  fine.style().align_items = AlignItems::Center;
  fine.style().justify_content = AlignContent::SpaceBetween;
  fine = auto(std::move(fine)).child(std::move(skip)).child(std::move(about));

  // The indices follow the order on screen, which makes the blocks rise from top to bottom. The
  // footer is not wrapped and stands there from the first frame.
  return into_any_element(std::move(page)
                              .child(welcome_rise(serial, 0, into_any_element(std::move(logo))))
                              .child(welcome_rise(serial, 1, into_any_element(std::move(title))))
                              .child(welcome_rise(serial, 2, into_any_element(std::move(agents))))
                              .child(welcome_rise(serial, 3, into_any_element(std::move(button))))
                              .child(std::move(fine))
                              .id("setup-welcome"));
}

}  // namespace desktop::shell
