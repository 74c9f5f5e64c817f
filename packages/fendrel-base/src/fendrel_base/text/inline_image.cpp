#include <cmath>
#include <optional>

#include "fendrel/elements/div.h"
#include "fendrel/elements/img.h"
#include "fendrel/window/window.h"
#include "fendrel_base/text/inline_flow.h"

namespace fendrel_base::text::inline_flow {

using fendrel::AvailableSpace;
using fendrel::Pixels;
using fendrel::px;

namespace {

// A requested side in pixels; a size that is not finite or not positive
// (a document's "width=-3" or an overflowing number) counts as not given.
std::optional<float> image_side(const std::optional<fendrel::DefiniteLength>& length, Pixels line_height,
                                Pixels rem_size) {
  if (!length)
    return std::nullopt;
  const float pixels = length->to_pixels(line_height, rem_size).value();
  if (!std::isfinite(pixels) || !(pixels > 0))
    return std::nullopt;
  return pixels;
}

}  // namespace

bool image_refused(const std::optional<fendrel::ImageSource>& source, fendrel::Window& window, fendrel::App& app) {
  if (!source)
    return false;
  const std::optional<fendrel::ImageResult> data = source->use_data(window.image_cache(), window, app);
  return data && !data->has_value();
}

fendrel::Size<Pixels> measure_image_size(std::size_t index, const MeasureItem::Image& image, fendrel::Window& window,
                                         fendrel::App& app, Pixels line_height, Pixels rem_size) {
  const std::optional<float> width = image_side(image.width, line_height, rem_size);
  const std::optional<float> height = image_side(image.height, line_height, rem_size);
  if (width && height)
    return {px(*width), px(*height)};

  // The picture's own size, known once it has loaded (zero before); an
  // image that may not be loaded, or whose picture was refused (too large
  // to decode, a broken file), stands as its label, at the label's size:
  // measured as the picture, the label would be laid out in a column one
  // letter wide and drawn over the lines below.
  fendrel::Size<Pixels> natural;
  if (image.source && !image_refused(image.source, window, app)) {
    fendrel::Img picture = fendrel::img(*image.source).id(fendrel::ElementId::integer(index));
    if (width)
      picture.style().size.width = fendrel::Length(px(*width));
    if (height)
      picture.style().size.height = fendrel::Length(px(*height));
    picture.style().max_size.width = fendrel::Length(fendrel::relative(1.0f));
    fendrel::AnyElement element = fendrel::into_any_element(std::move(picture));
    // Under an id of its own: the image the flow draws may take the same
    // number among the flow's children, and must not share this one's
    // element state (its pressed state would be lost every frame).
    const fendrel::ElementId scope("inline-image-size");
    natural = window.with_element_id(&scope, [&] {
      return element.layout_as_root({AvailableSpace::min_content(), AvailableSpace::min_content()}, window, app);
    });
  } else {
    if (image.label.empty())
      return {px(width.value_or(1)), px(height.value_or(1))};
    fendrel::Div box = fendrel::div().child(image.label);
    box.style().text.white_space = fendrel::WhiteSpace::Nowrap;
    fendrel::AnyElement element = fendrel::into_any_element(std::move(box));
    const fendrel::Size<Pixels> label =
        element.layout_as_root({AvailableSpace::max_content(), AvailableSpace::max_content()}, window, app);
    return {px(width.value_or(label.width.value())), px(height.value_or(label.height.value()))};
  }
  const float nw = natural.width.value();
  const float nh = natural.height.value();
  const bool known = nw > 0 && nh > 0 && std::isfinite(nw) && std::isfinite(nh);

  if (width)
    return {px(*width), px(known ? nh / nw * *width : line_height.value())};
  if (height)
    return {px(known ? nw / nh * *height : *height), px(*height)};
  float h = line_height.value() * 0.75f;
  float w = known ? h * nw / nh : h;
  w = w > 1 ? w : 1;
  h = h > 1 ? h : 1;
  return {px(w), px(h)};
}

}  // namespace fendrel_base::text::inline_flow
