// SVG through librsvg and cairo. cairo's ARGB32 surface holds premultiplied
// pixels as native-endian words, that is blue, green, red, alpha in memory on
// the little-endian machines this runs on, so the pixmap is already in the
// frame byte order and only the alpha is made straight.
#include "fendrel/svg_renderer/svg_renderer.h"

#include "fendrel/app/asset_source.h"
#include "fendrel/util/log.h"

#include <cairo.h>
#include <fmt/format.h>
#include <librsvg/rsvg.h>
#include <unicode/uchar.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

static_assert(std::endian::native == std::endian::little, "cairo's ARGB32 words are BGRA in memory only here");

namespace fendrel {

namespace {

constexpr std::string_view k_log_target = "fendrel::svg_renderer";
constexpr std::string_view k_invalid_size = "SVG has an invalid size";

struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct SurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDestroy {
  void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
};

std::string take_message(GError* error, std::string_view fallback) {
  std::unique_ptr<GError, GErrorFree> owned(error);
  return owned && owned->message != nullptr ? owned->message : std::string(fallback);
}

// The document's size in user units: its width and height, or its view box,
// or the 100 × 100 of a document that gives neither.
std::pair<double, double> document_size(RsvgHandle* handle) {
  double width = 0;
  double height = 0;
  if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height))
    return {width, height};
  gboolean has_width = FALSE;
  gboolean has_height = FALSE;
  gboolean has_view_box = FALSE;
  RsvgLength length_w{};
  RsvgLength length_h{};
  RsvgRectangle view_box{};
  rsvg_handle_get_intrinsic_dimensions(handle, &has_width, &length_w, &has_height, &length_h, &has_view_box,
                                       &view_box);
  if (has_view_box)
    return {view_box.width, view_box.height};
  return {100.0, 100.0};
}


// Refused documents say why in one of these.
std::string too_large_document() {
  return fmt::format("the SVG document is larger than {} MiB", k_max_svg_document_bytes / (1024 * 1024));
}

// The document behind gzip compression, inflated here rather than by
// librsvg so that a small file cannot expand without end: refused once it
// passes the document bound.
base::Result<std::vector<std::uint8_t>> inflate_document(std::span<const std::uint8_t> bytes) {
  z_stream stream{};
  // 16 + the largest window: a gzip header and trailer around the data.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
    return base::failure("the compressed SVG could not be read");
  std::vector<std::uint8_t> out;
  std::array<std::uint8_t, 65536> chunk;
  stream.next_in = const_cast<Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(std::min<std::size_t>(bytes.size(), std::numeric_limits<uInt>::max()));
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    stream.next_out = chunk.data();
    stream.avail_out = static_cast<uInt>(chunk.size());
    status = inflate(&stream, Z_NO_FLUSH);
    if (status == Z_BUF_ERROR && stream.avail_in == 0) {
      inflateEnd(&stream);
      return base::failure("the compressed SVG is cut short");
    }
    if (status != Z_OK && status != Z_STREAM_END) {
      inflateEnd(&stream);
      return base::failure("the compressed SVG is damaged");
    }
    const std::size_t produced = chunk.size() - stream.avail_out;
    if (out.size() + produced > k_max_svg_document_bytes) {
      inflateEnd(&stream);
      return base::failure(too_large_document());
    }
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(produced));
    if (status == Z_OK && produced == 0 && stream.avail_in == 0) {
      inflateEnd(&stream);
      return base::failure("the compressed SVG is cut short");
    }
  }
  inflateEnd(&stream);
  return out;
}

// The number in `name="..."` within a start tag's attributes (the larger of
// two numbers where the attribute holds a pair), or `fallback`.
double attribute_number(std::string_view tag, std::string_view name, double fallback) {
  for (std::size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
    const bool starts_word = at == 0 || tag[at - 1] == ' ' || tag[at - 1] == '\t' || tag[at - 1] == '\n' ||
                             tag[at - 1] == '\r';
    std::size_t next = at + name.size();
    while (next < tag.size() && (tag[next] == ' ' || tag[next] == '\t' || tag[next] == '\n' || tag[next] == '\r'))
      ++next;
    if (!starts_word || next >= tag.size() || tag[next] != '=')
      continue;
    ++next;
    while (next < tag.size() && tag[next] != '"' && tag[next] != '\'')
      ++next;
    if (next >= tag.size())
      return fallback;
    const char quote = tag[next];
    const std::size_t end = tag.find(quote, next + 1);
    std::string_view value = tag.substr(next + 1, end == std::string_view::npos ? std::string_view::npos : end - next - 1);
    double largest = 0;
    bool any = false;
    while (!value.empty()) {
      const std::size_t skip = value.find_first_not_of(" \t\r\n,");
      if (skip == std::string_view::npos)
        break;
      value.remove_prefix(skip);
      double number = 0;
      const auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), number);
      if (error != std::errc() || rest == value.data())
        break;
      largest = any ? std::max(largest, number) : number;
      any = true;
      value.remove_prefix(static_cast<std::size_t>(rest - value.data()));
    }
    return any && std::isfinite(largest) ? largest : fallback;
  }
  return fallback;
}

// The text of `name="..."` within a start tag's attributes, or nothing. With
// `prefixed`, a namespace prefix may stand before the name (`xlink:href`).
std::optional<std::string_view> attribute_text(std::string_view tag, std::string_view name, bool prefixed) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  for (std::size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
    const bool starts_word = at == 0 || space(tag[at - 1]) || (prefixed && tag[at - 1] == ':');
    std::size_t next = at + name.size();
    while (next < tag.size() && space(tag[next]))
      ++next;
    if (!starts_word || next >= tag.size() || tag[next] != '=')
      continue;
    ++next;
    while (next < tag.size() && space(tag[next]))
      ++next;
    if (next >= tag.size() || (tag[next] != '"' && tag[next] != '\''))
      return std::nullopt;
    const std::size_t end = tag.find(tag[next], next + 1);
    if (end == std::string_view::npos)
      return std::nullopt;
    return tag.substr(next + 1, end - next - 1);
  }
  return std::nullopt;
}

// What drawing a document draws once every `use` stands for a copy of its
// target: a use of a group of uses draws each of them once per copy, so ten
// nested levels of ten uses draw ten billion elements from a few hundred
// bytes. Read from the text before librsvg is asked to draw, since librsvg
// can be neither timed out nor interrupted.
struct UseExpansion {
  double elements = 0;  // every element drawn, each copy counted
  double uses = 0;      // every use drawn, each copy counted
  bool refers_to_itself = false;
};

UseExpansion expand_uses(std::string_view text) {
  struct Node {
    std::uint32_t first_child = 0;  // 0: none (the first node is never a child)
    std::uint32_t next_sibling = 0;
    std::uint32_t last_child = 0;
    std::string_view target;  // a use's "#id", without the "#"
    bool use = false;
  };
  UseExpansion expansion;
  std::vector<Node> nodes;
  std::vector<std::uint32_t> roots;
  std::vector<std::uint32_t> open;
  std::unordered_map<std::string_view, std::uint32_t> ids;
  auto skip_to = [&](std::size_t from, std::string_view end) {
    const std::size_t found = text.find(end, from);
    return found == std::string_view::npos ? text.size() : found + end.size() - 1;
  };
  for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("<!--")) {
      at = skip_to(at + 4, "-->");
      continue;
    }
    if (rest.starts_with("<![CDATA[")) {
      at = skip_to(at + 9, "]]>");
      continue;
    }
    if (rest.starts_with("<!") || rest.starts_with("<?")) {
      at = skip_to(at + 2, ">");
      continue;
    }
    if (rest.starts_with("</")) {
      if (!open.empty())
        open.pop_back();
      at = skip_to(at + 2, ">");
      continue;
    }
    std::size_t end = at + 1;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == ':' ||
                                 text[end] == '_' || text[end] == '-' || text[end] == '.'))
      ++end;
    std::string_view tag_name = text.substr(at + 1, end - at - 1);
    if (tag_name.empty())
      continue;
    if (const std::size_t colon = tag_name.rfind(':'); colon != std::string_view::npos)
      tag_name.remove_prefix(colon + 1);
    // The tag runs to the first '>' outside a quoted value.
    std::size_t close = end;
    for (char quote = 0; close < text.size(); ++close) {
      if (quote != 0) {
        if (text[close] == quote)
          quote = 0;
      } else if (text[close] == '"' || text[close] == '\'') {
        quote = text[close];
      } else if (text[close] == '>') {
        break;
      }
    }
    const std::string_view tag = text.substr(end, close - end);
    const bool empty = !tag.empty() && tag.back() == '/';
    // Past the bound the document is refused whatever its uses add.
    if (static_cast<double>(nodes.size()) >= k_max_svg_drawn_elements) {
      expansion.elements = static_cast<double>(nodes.size()) + 1;
      return expansion;
    }
    const auto index = static_cast<std::uint32_t>(nodes.size());
    Node& node = nodes.emplace_back();
    if (tag_name == "use") {
      node.use = true;
      const auto href = attribute_text(tag, "href", true);
      if (href && href->starts_with('#'))
        node.target = href->substr(1);
    }
    if (const auto id = attribute_text(tag, "id", false))
      ids.try_emplace(*id, index);  // the first element of an id is the one referred to
    if (open.empty()) {
      roots.push_back(index);
    } else {
      Node& parent = nodes[open.back()];
      if (parent.last_child == 0)
        parent.first_child = index;
      else
        nodes[parent.last_child].next_sibling = index;
      parent.last_child = index;
    }
    if (!empty)
      open.push_back(index);
    at = close;
  }
  // What each element draws: itself, its children, and for a use a copy of
  // its target. A depth-first walk without recursion, since a document may
  // nest deeply; an element met again while its own walk is open refers to
  // itself through a use.
  enum class Mark : std::uint8_t { Unseen, Open, Done };
  std::vector<Mark> marks(nodes.size(), Mark::Unseen);
  std::vector<double> drawn(nodes.size(), 0);
  std::vector<double> uses_drawn(nodes.size(), 0);
  std::vector<std::uint32_t> targets(nodes.size(), 0);
  std::vector<bool> has_target(nodes.size(), false);
  for (std::uint32_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i].use)
      continue;
    if (const auto found = ids.find(nodes[i].target); found != ids.end()) {
      targets[i] = found->second;
      has_target[i] = true;
    }
  }
  constexpr double k_saturated = 1e300;
  struct Step {
    std::uint32_t node;
    bool finish;
  };
  std::vector<Step> steps;
  for (const std::uint32_t root : roots) {
    steps.push_back({root, false});
    while (!steps.empty()) {
      const Step step = steps.back();
      steps.pop_back();
      const Node& node = nodes[step.node];
      if (step.finish) {
        double elements = 1;
        double uses = node.use ? 1 : 0;
        for (std::uint32_t child = node.first_child; child != 0; child = nodes[child].next_sibling) {
          elements += drawn[child];
          uses += uses_drawn[child];
        }
        if (has_target[step.node]) {
          elements += drawn[targets[step.node]];
          uses += uses_drawn[targets[step.node]];
        }
        drawn[step.node] = std::min(elements, k_saturated);
        uses_drawn[step.node] = std::min(uses, k_saturated);
        marks[step.node] = Mark::Done;
        continue;
      }
      if (marks[step.node] == Mark::Done)
        continue;
      if (marks[step.node] == Mark::Open) {
        expansion.refers_to_itself = true;
        return expansion;
      }
      marks[step.node] = Mark::Open;
      steps.push_back({step.node, true});
      for (std::uint32_t child = node.first_child; child != 0; child = nodes[child].next_sibling)
        steps.push_back({child, false});
      if (has_target[step.node])
        steps.push_back({targets[step.node], false});
    }
    expansion.elements = std::min(expansion.elements + drawn[root], k_saturated);
    expansion.uses = std::min(expansion.uses + uses_drawn[root], k_saturated);
  }
  return expansion;
}

// What a document's filters cost, estimated from its text before librsvg is
// asked to draw it. Each filter primitive writes a surface as large as the
// raster and keeps it for the primitives after it; its work per pixel grows
// with the octaves of a turbulence, the kernel of a convolution and the
// radius of a morphology. Every start tag is counted wherever it stands, in
// comments and entity texts too, and each use drawn (`uses_drawn`, nested
// copies counted) may draw the filtered content once more: the estimate errs
// towards refusing.
SvgFilterCost estimate_filter_cost(std::string_view text, double uses_drawn) {
  SvgFilterCost cost;
  for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    std::size_t name = at + 1;
    std::size_t end = name;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == ':' ||
                                 text[end] == '_' || text[end] == '-'))
      ++end;
    std::string_view tag_name = text.substr(name, end - name);
    if (const std::size_t colon = tag_name.rfind(':'); colon != std::string_view::npos)
      tag_name.remove_prefix(colon + 1);
    // Filter primitives are the `fe` elements; their light sources, transfer
    // functions and merge nodes are counted as primitives too.
    if (tag_name.size() < 3 || !tag_name.starts_with("fe") || !std::isupper(static_cast<unsigned char>(tag_name[2])))
      continue;
    const std::size_t close = text.find('>', end);
    const std::string_view tag = text.substr(end, close == std::string_view::npos ? std::string_view::npos : close - end);
    double work = 1;
    if (tag_name == "feTurbulence")
      work = std::clamp(attribute_number(tag, "numOctaves", 1), 1.0, 1e9);
    else if (tag_name == "feConvolveMatrix")
      work = std::pow(std::clamp(attribute_number(tag, "order", 3), 1.0, 1e4), 2);
    else if (tag_name == "feMorphology")
      work = std::pow(2 * std::clamp(attribute_number(tag, "radius", 0), 0.0, 1e4) + 1, 2);
    cost.primitives += 1;
    cost.work += work;
  }
  // The surfaces of one draw are released before the next, so uses repeat
  // the work, not the memory.
  cost.work = std::min(cost.work * (1 + uses_drawn), 1e300);
  return cost;
}

// The size a font-size value (or a `font` shorthand) declares: an absolute
// size in pixels, or a factor of the inherited size; every number counts,
// so that a shorthand's size is found wherever it stands.
void note_font_sizes(std::string_view value, double& largest, double& factor) {
  std::size_t at = 0;
  while (at < value.size()) {
    const char c = value[at];
    const bool starts_number =
        std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && at + 1 < value.size() && std::isdigit(static_cast<unsigned char>(value[at + 1])));
    if (!starts_number) {
      if (value.substr(at).starts_with("larger"))
        factor *= 1.2;
      ++at;
      continue;
    }
    double number = 0;
    const auto [rest, error] = std::from_chars(value.data() + at, value.data() + value.size(), number);
    if (rest == value.data() + at) {
      ++at;
      continue;
    }
    at = static_cast<std::size_t>(rest - value.data());
    // A number too large for a double is as good as infinite.
    if (error == std::errc::result_out_of_range)
      number = std::numeric_limits<double>::infinity();
    std::size_t unit_end = at;
    while (unit_end < value.size() && (std::isalpha(static_cast<unsigned char>(value[unit_end])) || value[unit_end] == '%'))
      ++unit_end;
    std::string unit(value.substr(at, unit_end - at));
    std::ranges::transform(unit, unit.begin(), [](char u) { return static_cast<char>(std::tolower(static_cast<unsigned char>(u))); });
    at = unit_end;
    if (unit == "em" || unit == "rem" || unit == "ex" || unit == "ch" || unit == "%") {
      const double relative = unit == "%" ? number / 100 : number;
      factor *= std::max(1.0, relative);
      continue;
    }
    double pixels = number;
    if (unit == "pt")
      pixels = number * 4 / 3;
    else if (unit == "pc")
      pixels = number * 16;
    else if (unit == "in")
      pixels = number * 96;
    else if (unit == "cm")
      pixels = number * 96 / 2.54;
    else if (unit == "mm")
      pixels = number * 96 / 25.4;
    else if (unit == "q")
      pixels = number * 96 / 101.6;
    largest = std::max(largest, pixels);
  }
}

}  // namespace

double estimate_largest_font_size(std::string_view text) {
  if (text.find("<text") == std::string_view::npos && text.find(":text") == std::string_view::npos)
    return 0;
  // The initial size, and the largest a size keyword names.
  double largest = 48;
  double factor = 1;
  for (std::string_view name : {std::string_view("font-size"), std::string_view("font")}) {
    // Each search goes on after the value read last, so that every byte is
    // read once for each name whatever the document repeats.
    for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at)) {
      std::size_t next = at + name.size();
      at = next;
      // "font" also starts "font-size", "font-family" and the like: only the
      // shorthand itself is read here.
      if (name == "font" && next < text.size() && text[next] == '-')
        continue;
      while (next < text.size() && (text[next] == ' ' || text[next] == '\t' || text[next] == '\n' || text[next] == '\r'))
        ++next;
      if (next >= text.size() || (text[next] != '=' && text[next] != ':'))
        continue;
      // The value runs to the end of the attribute or of the declaration.
      const bool attribute = text[next] == '=';
      std::size_t begin = next + 1;
      if (attribute) {
        begin = text.find_first_of("\"'", next + 1);
        if (begin == std::string_view::npos)
          continue;
        ++begin;
      }
      const std::size_t stop = text.find_first_of(attribute ? "\"'" : ";}\"'<>", begin);
      if (stop == std::string_view::npos) {
        note_font_sizes(text.substr(begin), largest, factor);
        break;
      }
      note_font_sizes(text.substr(begin, stop - begin), largest, factor);
      at = stop;
    }
  }
  return largest * factor;
}

namespace {

std::atomic<SvgTextFontsMaker> g_text_fonts_maker{nullptr};

}  // namespace

SvgTextFonts::~SvgTextFonts() = default;

void set_svg_text_fonts_maker(SvgTextFontsMaker maker) { g_text_fonts_maker.store(maker); }

bool is_emoji_presentation(char32_t character) {
  return character >= 0x80 && character <= 0x10FFFF &&
         u_hasBinaryProperty(static_cast<UChar32>(character), UCHAR_EMOJI_PRESENTATION);
}

struct SvgFontCell {
  std::shared_ptr<const AssetSource> assets;
  SvgTextFontsMaker maker = nullptr;
  std::once_flag once;
  std::shared_ptr<const SvgTextFonts> fonts;

  // Made on first use; concurrent first uses wait for the one making them.
  const SvgTextFonts* get() {
    std::call_once(once, [this] {
      const SvgTextFontsMaker make = maker != nullptr ? maker : g_text_fonts_maker.load();
      if (make != nullptr)
        fonts = make(assets);
    });
    return fonts.get();
  }
};

struct ParsedSvg::Document {
  std::unique_ptr<RsvgHandle, GObjectUnref> handle;
  SvgFilterCost filters;
  // The renderer's fonts, asked for only when the document has text.
  std::shared_ptr<SvgFontCell> fonts;
  bool has_text = false;
};

ParsedSvg::ParsedSvg(std::unique_ptr<Document> document, float width, float height)
    : m_document(std::move(document)), m_width(width), m_height(height) {}
ParsedSvg::ParsedSvg(ParsedSvg&&) noexcept = default;
ParsedSvg& ParsedSvg::operator=(ParsedSvg&&) noexcept = default;
ParsedSvg::~ParsedSvg() = default;

base::Result<SvgPixmap> rasterize_tree(const ParsedSvg& svg, SvgSize size) {
  // 1. The target size from the request and the document's size.
  float target_w = 0;
  float target_h = 0;
  switch (size.kind) {
    case SvgSize::Kind::FitWidth:
      target_w = static_cast<float>(size.size.width.value());
      target_h = svg.height() * target_w / svg.width();
      break;
    case SvgSize::Kind::Exact:
      target_w = static_cast<float>(size.size.width.value());
      target_h = static_cast<float>(size.size.height.value());
      break;
    case SvgSize::Kind::Scale:
      target_w = svg.width() * size.factor;
      target_h = svg.height() * size.factor;
      break;
  }
  // 2. Oversized sides are reported, then brought down.
  if (target_w > k_max_svg_side)
    log_warn(k_log_target, "Attempted to render pixmap where width ({}) > MAX_SIZE ({})", target_w, k_max_svg_side);
  if (target_h > k_max_svg_side)
    log_warn(k_log_target, "Attempted to render pixmap where height ({}) > MAX_SIZE ({})", target_h, k_max_svg_side);
  // 3. The longer side to at most 8192, the aspect ratio kept; never enlarged.
  if (target_w > 0 && target_h > 0) {
    auto quotient = [](float side) { return std::isinf(side) ? 0.0f : k_max_svg_side / side; };
    const float k = std::min({1.0f, quotient(target_w), quotient(target_h)});
    target_w *= k;
    target_h *= k;
  }
  // 4, 5. Whole pixels by truncation; a side that is not positive and finite fails.
  auto pixels = [](float side) -> std::uint32_t {
    if (!(side > 0.0f) || !std::isfinite(side))
      return 0;
    return side >= 4294967296.0f ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(side);
  };
  const std::uint32_t width = pixels(target_w);
  const std::uint32_t height = pixels(target_h);
  if (width == 0 || height == 0 || width > k_max_svg_width || !std::isfinite(target_w) || !std::isfinite(target_h))
    return base::failure(std::string(k_invalid_size));
  // Before any pixel memory is taken: the raster and every filter surface
  // that drawing it keeps must fit the decoding bound of pictures, and the
  // filters' work must stay within what is drawn in a few seconds.
  const double area = static_cast<double>(width) * height;
  const SvgFilterCost& filters = svg.m_document->filters;
  if (area * 4 * (1 + filters.primitives) > static_cast<double>(k_max_decode_bytes))
    return base::failure(fmt::format("the SVG needs more than 512 MiB of memory to draw at {} × {}", width, height));
  if (filters.work * area > k_max_svg_filter_work)
    return base::failure(fmt::format("the SVG's filters need too much work to draw at {} × {}", width, height));
  // 6. A transparent pixmap.
  SvgPixmap pixmap;
  pixmap.width = width;
  pixmap.height = height;
  pixmap.pixels.assign(std::size_t{width} * height * 4, 0);
  std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(cairo_image_surface_create_for_data(
      pixmap.pixels.data(), CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height),
      static_cast<int>(width * 4)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    return base::failure(cairo_status_to_string(cairo_surface_status(surface.get())));
  // 7. The document scaled by the unrounded target over its own size.
  std::unique_ptr<cairo_t, CairoDestroy> cairo(cairo_create(surface.get()));
  cairo_scale(cairo.get(), static_cast<double>(target_w) / svg.width(), static_cast<double>(target_h) / svg.height());
  const RsvgRectangle viewport{0, 0, svg.width(), svg.height()};
  GError* error = nullptr;
  // librsvg lays text out while it draws, so the renderer's fonts are the
  // thread's for the drawing alone.
  const ParsedSvg::Document& document = *svg.m_document;
  const SvgTextFonts* fonts = document.has_text && document.fonts ? document.fonts->get() : nullptr;
  if (fonts != nullptr)
    fonts->enter();
  const bool drawn = rsvg_handle_render_document(document.handle.get(), cairo.get(), &viewport, &error);
  if (fonts != nullptr)
    fonts->leave();
  if (!drawn)
    return base::failure(take_message(error, "SVG could not be rendered"));
  cairo.reset();
  cairo_surface_flush(surface.get());
  return pixmap;
}

SvgRenderer::SvgRenderer(std::shared_ptr<const AssetSource> assets, SvgTextFontsMaker fonts)
    : m_assets(std::move(assets)), m_fonts(std::make_shared<SvgFontCell>()) {
  m_fonts->assets = m_assets;
  m_fonts->maker = fonts;
}

base::Result<ParsedSvg> SvgRenderer::parse(std::span<const std::uint8_t> bytes) const {
  std::vector<std::uint8_t> inflated;
  if (bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B) {
    inflated = TRY(inflate_document(bytes));
    bytes = inflated;
  } else if (bytes.size() > k_max_svg_document_bytes) {
    return base::failure(too_large_document());
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const double largest_font_size = estimate_largest_font_size(text);
  if (!(largest_font_size <= k_max_svg_font_size))
    return base::failure(fmt::format("the SVG's text may be larger than {} pixels", k_max_svg_font_size));
  const UseExpansion expansion = expand_uses(text);
  if (expansion.refers_to_itself)
    return base::failure("the SVG has a use element that draws itself");
  if (!(expansion.elements <= k_max_svg_drawn_elements))
    return base::failure(fmt::format("the SVG draws more than {} elements", static_cast<std::uint64_t>(k_max_svg_drawn_elements)));
  const SvgFilterCost filters = estimate_filter_cost(text, expansion.uses);
  GError* error = nullptr;
  // Parsed from memory with no base file: librsvg then loads no other file
  // and nothing from the network.
  std::unique_ptr<RsvgHandle, GObjectUnref> handle(rsvg_handle_new_from_data(bytes.data(), bytes.size(), &error));
  if (!handle)
    return base::failure(take_message(error, "SVG could not be parsed"));
  rsvg_handle_set_dpi(handle.get(), 96.0);
  const auto [width, height] = document_size(handle.get());
  auto document = std::make_unique<ParsedSvg::Document>();
  document->handle = std::move(handle);
  document->filters = filters;
  document->fonts = m_fonts;
  document->has_text = largest_font_size > 0;
  return ParsedSvg(std::move(document), static_cast<float>(width), static_cast<float>(height));
}

base::Result<std::optional<AlphaMask>> SvgRenderer::render_alpha_mask(
    const SvgMaskParams& params, std::optional<std::span<const std::uint8_t>> bytes) const {
  if (params.size.width.value() == 0 || params.size.height.value() == 0)
    return base::failure("can't render at a zero size");
  std::optional<std::vector<std::uint8_t>> loaded;
  if (!bytes) {
    loaded = TRY(m_assets->load(params.path.view()));
    if (!loaded)
      return std::nullopt;
    bytes = std::span<const std::uint8_t>(*loaded);
  }
  ParsedSvg svg = TRY(parse(*bytes));
  SvgPixmap pixmap = TRY(rasterize_tree(svg, SvgSize::fit_width(params.size)));
  AlphaMask mask;
  mask.size = {DevicePixels(static_cast<std::int32_t>(pixmap.width)), DevicePixels(static_cast<std::int32_t>(pixmap.height))};
  mask.bytes.resize(std::size_t{pixmap.width} * pixmap.height);
  for (std::size_t i = 0; i < mask.bytes.size(); ++i)
    mask.bytes[i] = pixmap.pixels[i * 4 + 3];
  return mask;
}

base::Result<DecodedImage> SvgRenderer::render_single_frame(std::span<const std::uint8_t> bytes, float scale) const {
  ParsedSvg svg = TRY(parse(bytes));
  return render_parsed(svg, SvgSize::scale(scale));
}

base::Result<DecodedImage> SvgRenderer::render_parsed(const ParsedSvg& svg, SvgSize size) const {
  float scale_factor = 1.0f;
  if (size.kind == SvgSize::Kind::Scale) {
    size = SvgSize::scale(2.0f * size.factor);
    scale_factor = 2.0f;
  }
  SvgPixmap pixmap = TRY(rasterize_tree(svg, size));
  unpremultiply(pixmap.pixels);
  DecodedImage image;
  image.scale_factor = scale_factor;
  image.frames.push_back(ImageFrame{.width = pixmap.width,
                                    .height = pixmap.height,
                                    .pixels = std::move(pixmap.pixels),
                                    .delay = {0, 1},
                                    .left = 0,
                                    .top = 0});
  return image;
}

}  // namespace fendrel
