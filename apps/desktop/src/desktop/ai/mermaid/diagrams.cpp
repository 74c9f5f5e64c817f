// The diagram colours, the input limits, the reading of the helper's SVG,
// the cache's front half, its eviction and its worker.
#include "desktop/ai/mermaid/diagrams.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <span>

#include "base/json/value.h"
#include "base/text.h"
#include "desktop/ai/mermaid/helper.h"
#include "fendrel/app/app.h"
#include "fendrel/window/window.h"

namespace desktop::ai::mermaid {

namespace {

// `top` laid over `bottom`.
fendrel::Hsla over(fendrel::Hsla top, fendrel::Hsla bottom) { return bottom.blend(top); }

// The characters within_limits counts as a rough measure of how much a source holds.
bool separator(std::uint32_t c) {
  return c == ';' || c == '>' || c == '{' || c == '}' || base::unicode::is_white_space(c);
}

// The parameters are taken by value, so the coroutine frame owns them for as long as the job runs.
// The helper is null when the source failed within_limits before any helper had been made, hence
// the message; with a helper present, draw makes that test itself.
fendrel::Task<Diagram> draw_job(std::string source, Colors colors, std::shared_ptr<Helper> helper,
                                fendrel::SvgRenderer renderer) {
  if (!helper)
    co_return Failed{fendrel::SharedString(k_too_large)};
  co_return draw(source, colors, *helper, renderer);
}

}  // namespace

// Drops the alpha, so a translucent colour must be laid over its ground first, as colors_of does.
// A channel of 0.5 scales to 127.5, rounds to 128 and prints as 80; NaN becomes 0.
std::string hex(fendrel::Hsla color) {
  const fendrel::Rgba rgba = color.to_rgba();
  const auto channel = [](float v) {
    const float scaled = std::round(v * 255.0f);
    return static_cast<unsigned>(std::clamp(std::isnan(scaled) ? 0.0f : scaled, 0.0f, 255.0f));
  };
  // Room for the hash, six digits and the terminating zero; the clamp above keeps each channel to
  // two digits.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", channel(rgba.r), channel(rgba.g), channel(rgba.b));
  return text;
}

// Here a is the diagram's background and b the fill of its nodes. Every translucent colour is
// flattened onto the one of the two it is laid over, because hex keeps no alpha.
Colors colors_of(const tavrolith_ui::theme::Palette& palette, fendrel::Hsla card) {
  const fendrel::Hsla white = fendrel::Hsla::white();
  const fendrel::Hsla black = fendrel::Hsla::black();
  fendrel::Hsla a;
  fendrel::Hsla b;
  // In a light palette the nodes take the centre colour and the background is the card on top of
  // it. In a dark one the background is built first and the nodes are a 6 per cent tint of the
  // text colour over it.
  if (!palette.dark) {
    b = over(palette.center, white);
    a = over(card, b);
  } else {
    a = over(card, over(palette.center, black));
    b = over(palette.text.opacity(0.06f), a);
  }
  Colors colors;
  colors.dark = palette.dark;
  colors.background = hex(a);
  colors.node_fill = hex(b);
  colors.cluster_fill = hex(over(palette.text.opacity(0.03f), a));
  colors.node_text = hex(over(palette.text, b));
  colors.text = hex(over(palette.muted, a));
  colors.line = colors.text;
  colors.border = hex(over(palette.muted.opacity(0.5f), a));
  colors.note_border = hex(over(palette.accent.opacity(0.6f), a));
  colors.note_fill = hex(over(palette.accent.opacity(0.12f), b));
  return colors;
}

// The cheap byte test comes first and bounds the work of the two scans after it.
bool within_limits(std::string_view source) {
  if (source.size() > k_max_source_bytes)
    return false;
  // A newline at the very end opens no further line: two lines that both end in a newline count as
  // 2, and an empty source as 0.
  std::size_t lines = source.empty() ? 0 : 1;
  for (std::size_t i = 0; i < source.size(); ++i)
    if (source[i] == '\n' && i + 1 < source.size())
      ++lines;
  if (lines > k_max_source_lines)
    return false;
  std::size_t separators = 0;
  for (std::size_t i = 0; i < source.size();) {
    // A byte that does not decode is stepped over alone and not counted, so the loop moves forward
    // on malformed text too.
    const std::optional<base::unicode::CodePoint> c = base::unicode::decode(source, i);
    if (!c) {
      ++i;
      continue;
    }
    // Reaching k_max_separators is already refused, while the byte and line limits still accept
    // their exact maximum.
    if (separator(c->value) && ++separators >= k_max_separators)
      return false;
    i += c->length;
  }
  return true;
}

// Reads the first viewBox in the text and returns its third and fourth numbers: "0 0 120 80" gives
// 120 by 80. Spaces and commas both separate.
std::optional<std::pair<float, float>> view_box(std::string_view svg) {
  constexpr std::string_view k_attribute = "viewBox=\"";
  const std::size_t at = svg.find(k_attribute);
  if (at == std::string_view::npos)
    return std::nullopt;
  const std::size_t start = at + k_attribute.size();
  const std::size_t end = svg.find('"', start);
  if (end == std::string_view::npos)
    return std::nullopt;
  const std::string_view value = svg.substr(start, end - start);
  std::vector<float> numbers;
  std::size_t i = 0;
  while (i < value.size() && numbers.size() < 4) {
    while (i < value.size() && (value[i] == ' ' || value[i] == ','))
      ++i;
    std::size_t j = i;
    while (j < value.size() && value[j] != ' ' && value[j] != ',')
      ++j;
    if (j > i) {
      float number = 0;
      const std::string_view piece = value.substr(i, j - i);
      const auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
      // A piece counts when it is a number to its last character, so "120px" is skipped and does
      // not take one of the four places.
      if (ec == std::errc() && ptr == piece.data() + piece.size())
        numbers.push_back(number);
    }
    i = j;
  }
  if (numbers.size() < 4)
    return std::nullopt;
  const float width = numbers[2];
  const float height = numbers[3];
  // from_chars also accepts infinity and NaN, and raster_size divides by the area, so both sides
  // must be finite and above zero.
  if (!std::isfinite(width) || !std::isfinite(height) || !(width > 0) || !(height > 0))
    return std::nullopt;
  return std::pair{width, height};
}

// Draws at twice the size, or less where that would exceed k_max_pixels. A diagram with four times
// that area gets a scale of 0.5; a small one of 100.5 by 40 becomes 201 by 80. Rounding up can put
// the result slightly over the cap.
std::pair<std::int32_t, std::int32_t> raster_size(float width, float height) {
  const double area = static_cast<double>(width) * static_cast<double>(height);
  const double scale = std::min(2.0, std::sqrt(k_max_pixels / area));
  const auto side = [](double v) -> std::int32_t {
    const double up = std::ceil(v);
    if (std::isnan(up) || up <= 0)
      return 0;
    // Converting a double beyond the integer's range is undefined, so the value is capped before
    // the cast.
    if (up >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
      return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(up);
  };
  return {side(width * scale), side(height * scale)};
}

// Removes the first rect if it closes itself and its last attribute is a fill of exactly this
// background. Anything else comes back unchanged, so a rect that belongs to the drawing in another
// colour stays.
std::string without_background(std::string svg, std::string_view background) {
  const std::size_t start = svg.find("<rect ");
  if (start == std::string::npos)
    return svg;
  const std::size_t close = svg.find("/>", start);
  if (close == std::string::npos)
    return svg;
  const std::string tail = "fill=\"" + std::string(background) + "\"";
  // A view into svg, so it must not be used after the erase below.
  std::string_view element(svg.data() + start, close - start);
  while (!element.empty() && element.back() == ' ')
    element.remove_suffix(1);
  if (element.ends_with(tail))
    svg.erase(start, close + 2 - start);
  return svg;
}

// The pixel size serves the raster alone. Drawn keeps the view box size, so a 300 by 200 diagram
// drawn at 600 by 400 pixels still reports 300 by 200.
Diagram read_svg(std::string_view svg, const fendrel::SvgRenderer& renderer) {
  const std::optional<std::pair<float, float>> size = view_box(svg);
  if (!size)
    return Failed{fendrel::SharedString(k_no_size)};
  const auto [pixel_width, pixel_height] = raster_size(size->first, size->second);
  const auto bytes = std::as_bytes(std::span(svg.data(), svg.size()));
  base::Result<fendrel::ParsedSvg> parsed =
      renderer.parse(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!parsed)
    return Failed{fendrel::SharedString(parsed.error().message)};
  base::Result<fendrel::DecodedImage> drawn = renderer.render_parsed(
      *parsed, fendrel::SvgSize::exact({fendrel::DevicePixels(pixel_width), fendrel::DevicePixels(pixel_height)}));
  if (!drawn)
    return Failed{fendrel::SharedString(drawn.error().message)};
  return Drawn{std::make_shared<const fendrel::RenderImage>(std::move(*drawn)), size->first, size->second};
}

// Each way to fail, thrown exceptions included, ends in a Failed with a message, so the awaiting
// worker gets a Diagram to store.
Diagram draw(std::string_view source, const Colors& colors, Helper& helper, const fendrel::SvgRenderer& renderer) {
  if (!within_limits(source))
    return Failed{fendrel::SharedString(k_too_large)};
  try {
    base::json::Value request = base::json::Value::object();
    request["source"] = std::string(source);
    request["dark"] = colors.dark;
    // Refers into request and is filled before request gets further keys, so it does not matter
    // whether adding one moves the stored values.
    base::json::Value& named = request["colors"] = base::json::Value::object();
    named["background"] = colors.background;
    named["node_fill"] = colors.node_fill;
    named["cluster_fill"] = colors.cluster_fill;
    named["node_text"] = colors.node_text;
    named["text"] = colors.text;
    named["line"] = colors.line;
    named["border"] = colors.border;
    named["note_border"] = colors.note_border;
    named["note_fill"] = colors.note_fill;
    request["font"] = std::string(k_font_family);
    request["font_size"] = k_font_size;
    request["spacing"] = base::json::Value::array({k_spacings[0], k_spacings[1], k_spacings[2], k_spacings[3]});
    base::Result<std::string> svg = helper.render(base::json::dump(request));
    if (!svg)
      return Failed{fendrel::SharedString(svg.error().message)};
    // The background string is the same one sent in the request, which is what lets the exact
    // match in without_background find it.
    return read_svg(without_background(std::move(*svg), colors.background), renderer);
  } catch (...) {
    return Failed{fendrel::SharedString(k_engine_failed)};
  }
}

// Returns at once with what the cache holds and leaves the drawing to work. A source seen for the
// first time is queued and shown as Pending; a Failed entry is returned like a drawn one and not
// tried again while it stays in the cache.
Diagram Diagrams::show(const std::string& source, const Colors& colors, fendrel::Window& window, fendrel::App& app) {
  if (!app.has_global<Diagrams>())
    app.set_global(Diagrams{});
  Diagrams& d = app.global_mut<Diagrams>();
  // New colours make every entry outdated. The sizes are kept, so a diagram being redrawn can
  // still report the space it will need.
  if (!d.colors || !(*d.colors == colors)) {
    for (auto& [key, entry] : d.entries)
      if (const Drawn* drawn = std::get_if<Drawn>(&entry.diagram))
        d.retired.push_back(drawn->image);
    d.entries.clear();
    d.queue.clear();
    d.colors = colors;
  }
  // Dropping an image takes a window, which evict and work do not have; they collect images in
  // retired and the next call here releases them.
  for (const std::shared_ptr<const fendrel::RenderImage>& image : d.retired)
    window.drop_image(image);
  d.retired.clear();
  ++d.tick;
  Diagram shown = Pending{};
  if (auto found = d.entries.find(source); found != d.entries.end()) {
    found->second.used = d.tick;
    shown = found->second.diagram;
  } else {
    d.entries.emplace(source, Entry{Pending{}, d.tick});
    d.queue.push_back(source);
  }
  if (std::holds_alternative<Pending>(shown))
    if (const auto size = d.sizes.find(source); size != d.sizes.end())
      shown = Pending{size->second.first, size->second.second};
  // The flag is set before the spawn, so at most one worker runs however many diagrams ask.
  if (!d.queue.empty() && !d.busy) {
    d.busy = true;
    fendrel::SvgRenderer renderer = app.svg_renderer();
    app.spawn([renderer](fendrel::AsyncApp async) mutable { return Diagrams::work(std::move(async), renderer); })
        .detach();
  }
  return shown;
}

// Entries shown since the previous sweep stay, even above the cap, as do Pending ones. With the
// last sweep at tick 40, entries used at 12 and 38 may go, the one at 12 first, while one used at
// 47 stays.
void Diagrams::evict() {
  const std::uint64_t previous = swept;
  swept = tick;
  while (entries.size() > k_soft_cap) {
    // Nothing has been shown since the last sweep, so there is no telling which entries are still
    // in use.
    if (previous >= tick)
      return;
    auto oldest = entries.end();
    for (auto it = entries.begin(); it != entries.end(); ++it)
      if (it->second.used <= previous && !std::holds_alternative<Pending>(it->second.diagram) &&
          (oldest == entries.end() || it->second.used < oldest->second.used))
        oldest = it;
    if (oldest == entries.end())
      return;
    if (const Drawn* drawn = std::get_if<Drawn>(&oldest->second.diagram))
      retired.push_back(drawn->image);
    entries.erase(oldest);
  }
  // Sizes outlive their entries on purpose and are trimmed to the cached sources once there are
  // more than twice the cap.
  if (sizes.size() > 2 * k_soft_cap)
    std::erase_if(sizes, [&](const auto& size) { return !entries.contains(size.first); });
}

// Takes one source at a time, draws it in the background and stores the result, until none is
// waiting. The cache is touched just inside the two update calls, not across the await.
fendrel::Task<void> Diagrams::work(fendrel::AsyncApp async, fendrel::SvgRenderer renderer) {
  for (;;) {
    // The newest source that still waits, with the colours and helper.
    std::optional<std::string> source;
    std::optional<Colors> colors;
    std::shared_ptr<Helper> helper;
    const bool alive = async.update([&](fendrel::App& app) {
      Diagrams& d = app.global_mut<Diagrams>();
      while (!d.queue.empty()) {
        std::string next = std::move(d.queue.back());
        d.queue.pop_back();
        const auto found = d.entries.find(next);
        // A queued source may have lost its entry or been drawn already; such leftovers are passed
        // over.
        if (d.colors && found != d.entries.end() && std::holds_alternative<Pending>(found->second.diagram)) {
          source = std::move(next);
          break;
        }
      }
      if (!source) {
        // Cleared in the same update that found the queue empty, so a source queued afterwards
        // makes show start a new worker.
        d.busy = false;
        return;
      }
      colors = d.colors;
      // The helper is made on the first source that passes the limits,
      // so a refused one never starts a program.
      if (!d.helper && within_limits(*source))
        d.helper = std::make_shared<Helper>(Helper::installed());
      helper = d.helper;
      ++d.drawings;
    }).has_value();
    if (!alive || !source)
      co_return;
    fendrel::Task<Diagram> drawing = async.background_executor().spawn(
        [source = *source, colors = *colors, helper, renderer]() { return draw_job(source, colors, helper, renderer); });
    Diagram result = co_await std::move(drawing);
    const bool still = async.update([&](fendrel::App& app) {
      // Looked up afresh, because colours and entries may have changed while the drawing ran.
      Diagrams& d = app.global_mut<Diagrams>();
      const bool stale = !d.colors || !(*d.colors == *colors);
      const auto found = d.entries.find(*source);
      // A stale picture still tells the size its redrawing will have.
      if (const Drawn* drawn = std::get_if<Drawn>(&result))
        d.sizes.insert_or_assign(*source, std::pair{drawn->width, drawn->height});
      // An entry that was dropped and queued again under the same colours can take this result
      // too; its queue item is then passed over as no longer Pending.
      if (!stale && found != d.entries.end()) {
        found->second.diagram = std::move(result);
        d.evict();
      } else if (const Drawn* drawn = std::get_if<Drawn>(&result)) {
        // A picture that found no place goes the same way as an evicted one; a failure is simply
        // dropped.
        d.retired.push_back(drawn->image);
      }
      // The redraw makes the views call show again, which is how they get the result.
      app.refresh_windows();
    }).has_value();
    if (!still)
      co_return;
  }
}

}  // namespace desktop::ai::mermaid
