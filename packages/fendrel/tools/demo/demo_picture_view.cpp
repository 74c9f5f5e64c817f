// The pictures demo view.
#include "demo_picture_view.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "demo_scenes.h"
#include "fendrel/app/app.h"
#include "fendrel/asset_cache/image_source.h"
#include "fendrel/asset_cache/resource.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/img.h"
#include "fendrel/elements/svg.h"
#include "fendrel/image/image.h"
#include "fendrel/path_builder/path_builder.h"
#include "fendrel/util/log.h"
#include "fendrel/view/view.h"

namespace fendrel::demo {

namespace {

// Loads a folder of pictures once, then builds the same element tree from them on every render.
// Bytes pass from read_bytes to decode, which gives a shared image or null; the icons keep their
// raw SVG bytes instead. A failed file is logged and does not stop the others, so render must cope
// with null images. The strokes and the star are rebuilt inside the canvas's paint callback,
// because only there are the bounds known.
constexpr Hsla k_backdrop = hsla(0.6f, 0.15f, 0.95f, 1);
constexpr Hsla k_frame = hsla(0.6f, 0.1f, 0.7f, 1);
constexpr Hsla k_ink = hsla(0.6f, 0.5f, 0.25f, 1);
constexpr Hsla k_accent = hsla(0.0f, 0.75f, 0.55f, 1);
constexpr Hsla k_green = hsla(0.35f, 0.6f, 0.4f, 1);

// One file of each accepted still format, in the order shown.
constexpr std::array<const char*, 13> k_formats = {
    "picture.png", "picture.jpg", "picture.gif", "picture.webp", "picture.tif", "picture.exr", "picture.bmp",
    "picture.ico", "picture.pam", "picture.tga", "picture.hdr", "picture.qoi", "picture.ff",
};

Size<Length> sized(float width, float height) { return {Length(px(width)), Length(px(height))}; }

// Through the loader's own reader: a folder of pictures may hold a FIFO or a
// link to a device as well as files. Empty, with the error logged, when the
// file cannot be read.
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  base::Result<std::vector<std::uint8_t>> read = read_file_bytes(path);
  if (!read) {
    log_error("fendrel::demo", "cannot read {}: {}", path.string(), read.error().message);
    return {};
  }
  return std::move(*read);
}

// Null means the failure was logged. A file that could not be read arrives as no bytes and still
// goes to the decoder.
std::shared_ptr<const RenderImage> decode(const std::filesystem::path& path, App& app) {
  const std::vector<std::uint8_t> bytes = read_bytes(path);
  // The comparison is case-sensitive, so a name ending in .TGA would take the general path below.
  if (path.extension() == ".tga") {
    // TGA has no signature to find it by, so its reader is named.
    base::Result<std::vector<ImageFrame>> frames = decode_static_image(bytes, ImageDecoderFormat::Tga);
    if (!frames) {
      log_error("fendrel::demo", "cannot show {}: {}", path.string(), frames.error().message);
      return nullptr;
    }
    return std::make_shared<const RenderImage>(std::move(*frames));
  }
  // The SVG renderer is passed along because badge.svg comes through here too.
  ImageResult decoded = decode_image_bytes(bytes, Resource::path(path), app.svg_renderer());
  if (!decoded) {
    log_error("fendrel::demo", "cannot show {}: {}", path.string(), decoded.error().debug_text());
    return nullptr;
  }
  return *decoded;
}

// A box with a thin frame around one picture.
AnyElement framed(AnyElement picture) {
  return into_any_element(div()
                              .padding(DefiniteLength(px(1)))
                              .border_widths(AbsoluteLength(px(1)))
                              .border_color(k_frame)
                              .background(Fill(hsla(0, 0, 1, 1)))
                              .child(std::move(picture)));
}

// A picture, or an empty box of its size when it could not be decoded.
AnyElement picture(const std::shared_ptr<const RenderImage>& image, float side) {
  if (!image)
    return into_any_element(div().size(sized(side, side)));
  return into_any_element(img(image).size(sized(side, side)));
}

// A five-pointed star from two interleaved circles of points; filled even-odd
// its pentagon in the middle stays open.
Path<Pixels> star(Bounds<Pixels> bounds) {
  PathBuilder builder = PathBuilder::fill();
  const float cx = (bounds.origin.x + bounds.size.width * 0.5f).value();
  const float cy = (bounds.origin.y + bounds.size.height * 0.5f).value();
  // 0.45 of the shorter side leaves a margin of a twentieth on each side: 90 by 90 gives a radius
  // of 40.5.
  const float radius = std::min(bounds.size.width.value(), bounds.size.height.value()) * 0.45f;
  // Steps of 144 degrees visit -90, 54, 198, 342 and 126 degrees. With y growing downward, -90 is
  // the top point.
  for (int i = 0; i < 5; ++i) {
    // Every second point of a pentagon: the pentagram crosses itself.
    const float angle = -std::numbers::pi_v<float> / 2 + static_cast<float>(i * 2) * 2 * std::numbers::pi_v<float> / 5;
    const Point<Pixels> point{px(cx + radius * std::cos(angle)), px(cy + radius * std::sin(angle))};
    if (i == 0)
      builder.move_to(point);
    else
      builder.line_to(point);
  }
  builder.close();
  // Building consumes the builder; a failure becomes an empty path.
  return std::move(builder).build().value_or(Path<Pixels>());
}

// Dashed strokes: a straight line, a curve and a closed rectangle.
std::vector<Path<Pixels>> dashed(Bounds<Pixels> bounds) {
  // Coordinates are fixed offsets from the origin and do not scale with the bounds. They reach 112
  // across and 84 down, so a smaller canvas would need new numbers.
  const float x = bounds.origin.x.value();
  const float y = bounds.origin.y.value();
  std::vector<Path<Pixels>> paths;
  // Dashes of 6 with gaps of 3. The straight line is 104 long, which holds 11 whole repeats and a
  // last dash cut to 5.
  const Pixels pattern[] = {px(6), px(3)};
  {
    PathBuilder line = PathBuilder::stroke(px(2));
    line.dash_array(pattern);
    line.move_to({px(x + 8), px(y + 12)});
    line.line_to({px(x + 112), px(y + 12)});
    // A stroke that fails to build is left out and the others still draw.
    if (base::Result<Path<Pixels>> built = std::move(line).build())
      paths.push_back(std::move(*built));
  }
  {
    PathBuilder curve = PathBuilder::stroke(px(3));
    const Pixels dots[] = {px(2)};
    curve.dash_array(dots);
    curve.move_to({px(x + 8), px(y + 60)});
    curve.curve_to({px(x + 40), px(y + 20)}, {px(x + 80), px(y + 100)}, {px(x + 112), px(y + 40)});
    if (base::Result<Path<Pixels>> built = std::move(curve).build())
      paths.push_back(std::move(*built));
  }
  {
    PathBuilder box = PathBuilder::stroke(px(1.5f));
    box.dash_array(pattern);
    box.move_to({px(x + 8), px(y + 70)});
    box.line_to({px(x + 112), px(y + 70)});
    box.line_to({px(x + 112), px(y + 84)});
    box.line_to({px(x + 8), px(y + 84)});
    // Supplies the fourth side, from the last point back up to the first.
    box.close();
    if (base::Result<Path<Pixels>> built = std::move(box).build())
      paths.push_back(std::move(*built));
  }
  return paths;
}

// Filled before the entity exists and only read by render. The members are shared pointers, so
// handing them to elements copies no pixels. `stills` has one entry per name in k_formats, null
// where decoding failed, which keeps index 0 on picture.png.
struct PicturesView {
  std::vector<std::shared_ptr<const RenderImage>> stills;
  std::shared_ptr<const RenderImage> animated;
  std::shared_ptr<const RenderImage> rasterised_svg;
  std::shared_ptr<const std::vector<std::uint8_t>> star_svg;
  std::shared_ptr<const std::vector<std::uint8_t>> check_svg;

  Div render(Window&, Context<PicturesView>&) {
    Div formats = div().display(Display::Flex).gap(DefiniteLength(px(4)));
    // Each box is 20 plus 1 of padding and 1 of border on both sides, so 24. Thirteen of them with
    // twelve gaps of 4 take 360 of the 380 inside the padding; a new format has to fit in what is
    // left.
    for (const auto& image : stills)
      formats.push_child(framed(picture(image, 20)));

    Div icons = div().display(Display::Flex).gap(DefiniteLength(px(8))).align_items(AlignItems::Center);
    for (float side : {16.0f, 32.0f}) {
      icons.push_child(into_any_element(svg().size(sized(side, side)).text_color(k_ink).data(star_svg)));
      icons.push_child(into_any_element(svg().size(sized(side, side)).text_color(k_accent).data(check_svg)));
    }
    icons.push_child(into_any_element(
        svg()
            .size(sized(16, 16))
            .text_color(k_green)
            .data(star_svg)
            .with_transformation(SvgTransformation{{1, 1}, {}, std::numbers::pi_v<float> / 5})));

    Div fitting = div().display(Display::Flex).gap(DefiniteLength(px(8))).align_items(AlignItems::Center);
    // Without the animation the inner box has no size, so the frame shrinks to its own padding and
    // border.
    fitting.push_child(framed(animated ? into_any_element(img(animated).id(ElementId("animated")).size(sized(32, 32)))
                                       : into_any_element(div())));
    // Both tests are needed: the list could be empty, and its first entry could be null.
    if (!stills.empty() && stills[0]) {
      // Cover fills the box and crops the rest: a square picture would be scaled to 48 by 48 and
      // lose half its height.
      fitting.push_child(framed(into_any_element(
          img(stills[0]).size(sized(48, 24)).object_fit(ObjectFit::Cover).corner_radii(AbsoluteLength(px(6))))));
      fitting.push_child(framed(into_any_element(img(stills[0]).size(sized(32, 32)).grayscale(true))));
    }
    // None keeps the picture's own size inside the 40 by 40 box instead of fitting it.
    if (rasterised_svg)
      fitting.push_child(framed(into_any_element(img(rasterised_svg).size(sized(40, 40)).object_fit(ObjectFit::None))));

    // The first callback has nothing to prepare, so the paint callback ignores the state it is
    // given.
    auto drawing = canvas([](Bounds<Pixels>, Window&, App&) {},
                          [](Bounds<Pixels> bounds, NoState&, Window& window, App&) {
                            for (Path<Pixels>& path : dashed(bounds))
                              window.paint_path(std::move(path), k_ink);
                            // The star's area runs from 130 to 220 of the 230 wide canvas, clear
                            // of the strokes that end at 112.
                            const Bounds<Pixels> right{{bounds.origin.x + px(130), bounds.origin.y},
                                                       {px(90), bounds.size.height}};
                            window.paint_path(star(right), k_accent);
                          })
                       .size(sized(230, 90))
                       .background(Fill(hsla(0, 0, 1, 1)))
                       .border_widths(AbsoluteLength(px(1)))
                       .border_color(k_frame);

    // The rows are 24, 32, 44 and 90 high; with three gaps and the padding, 10 each, they need 240
    // of the 260.
    return div()
        .display(Display::Flex)
        .flex_direction(FlexDirection::Column)
        .gap(DefiniteLength(px(10)))
        .padding(DefiniteLength(px(10)))
        .size(sized(400, 260))
        .background(Fill(k_backdrop))
        .child(std::move(formats))
        .child(std::move(icons))
        .child(std::move(fitting))
        .child(std::move(drawing));
  }
};

}  // namespace

AnyView make_pictures_view(App& app) {
  const std::filesystem::path folder = default_assets_folder() / "pictures";
  PicturesView view;
  // Null results are pushed as well, so positions keep matching k_formats.
  for (const char* name : k_formats)
    view.stills.push_back(decode(folder / name, app));
  view.animated = decode(folder / "animated.gif", app);
  view.rasterised_svg = decode(folder / "badge.svg", app);
  // Kept undecoded because svg() takes the bytes and tints them with the text colour, unlike
  // badge.svg above.
  view.star_svg = std::make_shared<const std::vector<std::uint8_t>>(read_bytes(folder / "star.svg"));
  view.check_svg = std::make_shared<const std::vector<std::uint8_t>>(read_bytes(folder / "check.svg"));
  // The lambda takes `view` by reference and moves it out, so it can run only once and before this
  // function returns.
  return AnyView(app.new_entity<PicturesView>([&](Context<PicturesView>&) { return std::move(view); }));
}

}  // namespace fendrel::demo
