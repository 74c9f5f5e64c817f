// The source-control row kit: notes, the delayed loader, joined rows and
// their surfaces, click-owning containers, two-line labels and the pure
// helpers behind the rows' texts.
#include "desktop/git/sidebar/kit.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "fendrel/app/app.h"
#include "fendrel_component/icon/icon.h"
#include "fendrel_component/spinner/spinner.h"
#include "fendrel_component/tooltip/tooltip.h"
#include "tavrolith_ui/components/join.h"
#include "tavrolith_ui/components/rim.h"

namespace desktop::git::sidebar {

namespace {

using engine::git::ChangeKind;
using fendrel::AbsoluteLength;
using fendrel::DefiniteLength;
using fendrel::Div;
using fendrel::Length;
using fendrel::px;
using fendrel::relative;
using fendrel::SharedString;

// Supplies the pieces that list rows, notes and loaders are assembled from, and the helpers that
// turn git data into drawable text. A selected row is built from two layers: `joined_row` outside
// adds the corner pieces and drops the right padding, `row_surface` inside paints the card colour
// and squares its right corners. Both must therefore get the same height and the same selected
// flag. Nothing here keeps state between calls; colours come from the palette passed in, which
// callers can get from `palette_of`. The text helpers accept invalid UTF-8 and return new strings.
constexpr float k_kit_corner = 10.0f;

// A 10 × 10 concave piece at the right edge, `top` from the row's top.
Div kit_corner_piece(std::uint8_t corner, float top, fendrel::Hsla color) {
  Div holder = fendrel::div();
  fendrel::StyleRefinement& s = holder.style();
  // Absolute placement keeps the piece out of the row's flow, so it adds no height. The offsets
  // count from the row, which has to be positioned itself, as `joined_row` makes it.
  s.position = fendrel::Position::Absolute;
  s.inset.right = Length(px(0));
  s.inset.top = Length(px(top));
  s.size = fendrel::SizeRefinement<Length>{Length(px(k_kit_corner)), Length(px(k_kit_corner))};
  return std::move(holder).child(tavrolith_ui::components::concave_corner(corner, color));
}

// The visible picture of a control character.
void kit_put_picture(std::uint32_t code, std::string& out) {
  // A line feed, 0x0a, becomes U+240A and delete, 0x7f, becomes U+2421, since delete lies outside
  // the run that starts at U+2400.
  const std::uint32_t picture = code == 0x7f ? 0x2421u : code < 0x20 ? 0x2400u + code : 0xfffdu;
  // All possible results lie between U+0800 and U+FFFF, so the three-byte form of UTF-8 always
  // fits: U+240A is written as e2 90 8a.
  out += static_cast<char>(0xe0 | (picture >> 12));
  out += static_cast<char>(0x80 | ((picture >> 6) & 0x3f));
  out += static_cast<char>(0x80 | (picture & 0x3f));
}

}  // namespace

// "src/lib/" gives the name "lib/" and the folder "src"; "file" gives no folder. A path of slashes
// only has nothing left to search and comes back whole as the name.
SplitPath split_path(std::string_view path) {
  std::size_t end = path.size();
  // Trailing slashes are skipped for the search only. Otherwise "src/lib/" would split at its last
  // byte and leave an empty name.
  while (end > 0 && path[end - 1] == '/')
    --end;
  const std::size_t slash = path.substr(0, end).rfind('/');
  if (slash == std::string_view::npos)
    return SplitPath{std::string(path), std::nullopt};
  return SplitPath{std::string(path.substr(slash + 1)), std::string(path.substr(0, slash))};
}

// Walks all components and keeps the last usable one. A trailing slash yields an empty last
// component, which is skipped, so "/work/repo/" still gives "repo".
std::string folder_name(const std::filesystem::path& path) {
  std::filesystem::path last;
  for (const std::filesystem::path& part : path)
    if (!part.empty() && part != "/" && part != "." && part != "..")
      last = part;
  return base::unicode::lossy(last.native());
}

// `Conflicted` leaves the switch and shares the return below it, which also catches a value
// outside the enumeration.
ChangeMark kind_mark(const engine::git::Change& change, const Palette& palette) {
  const std::array<fendrel::Hsla, 16> ansi = palette.terminal_colors();
  // Empty when the change carries no old path; only the rename and copy labels use it. The path is
  // raw bytes, so it is made valid UTF-8 before it goes into a label.
  const std::string old = change.old_path ? base::unicode::lossy(*change.old_path) : std::string();
  switch (change.kind) {
    case ChangeKind::Modified:
      return {"M", ansi[3], "Modified"};
    case ChangeKind::Added:
      return {"A", ansi[2], "Added"};
    case ChangeKind::Deleted:
      return {"D", ansi[1], "Deleted"};
    case ChangeKind::Renamed:
      return {"R", ansi[4], fmt::format("Renamed from {}", old)};
    case ChangeKind::Copied:
      return {"C", ansi[4], fmt::format("Copied from {}", old)};
    case ChangeKind::TypeChanged:
      return {"T", ansi[3], "Type changed"};
    case ChangeKind::Untracked:
      return {"U", ansi[2], "New, not yet tracked"};
    case ChangeKind::Conflicted:
      break;
  }
  return {"!", ansi[1], "Conflicted"};
}

// Counts are rounded down: 7200 seconds give "2 hours ago", and 364 days are still below a year
// and give "12 months ago".
std::string relative_age(std::int64_t time, std::int64_t now) {
  // A difference beyond the range saturates: a time that far in the past is
  // the oldest age there is, one that far ahead is in the future.
  std::int64_t age = 0;
  // The subtraction can only overflow upwards for a negative `time` and downwards otherwise, so
  // the sign of `time` tells which end to saturate to. The lower end then falls under the 60
  // second test.
  if (__builtin_sub_overflow(now, time, &age))
    age = time < 0 ? INT64_MAX : INT64_MIN;
  if (age < 60)
    return "just now";
  struct Unit {
    std::int64_t below;
    std::int64_t size;
    const char* name;
  };
  // Ordered from short to long, since the first row whose `below` exceeds the age wins. Each
  // `below` equals the next row's `size`, and ages under 60 have already returned, so the count is
  // at least 1.
  static constexpr Unit k_units[] = {{3600, 60, "minute"},
                                     {86400, 3600, "hour"},
                                     {2592000, 86400, "day"},
                                     {31536000, 2592000, "month"},
                                     {INT64_MAX, 31536000, "year"}};
  for (const Unit& unit : k_units) {
    // An age saturated to INT64_MAX is not below INT64_MAX, so the last row is accepted by its
    // marker value. The loop therefore always returns.
    if (age < unit.below || unit.below == INT64_MAX) {
      const std::int64_t count = age / unit.size;
      return fmt::format("{} {}{} ago", count, unit.name, count == 1 ? "" : "s");
    }
  }
  return "just now";
}

std::string relative_age(std::int64_t time) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return relative_age(time, std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

// Goes through the text one character at a time and copies what needs no change. Unlike `one_line`
// it does not shorten, and a tab can become spaces.
std::string shown_text(std::string_view text, std::size_t tab_spaces) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<base::unicode::CodePoint> point = base::unicode::decode(text, at);
    // Moving on by a single byte keeps the loop advancing and lets decoding pick up again at the
    // next valid character. Each byte skipped this way leaves one replacement character.
    if (!point) {
      out += "\ufffd";
      ++at;
      continue;
    }
    const unsigned char first = static_cast<unsigned char>(text[at]);
    // A tab is a fixed run of spaces and not aligned to tab stops: with 4, "a\tb" has four spaces
    // between the letters. With 0 the test fails and the tab falls through to its picture.
    if (first == '\t' && tab_spaces > 0)
      out.append(tab_spaces, ' ');
    else if (point->length == 1 && (first < 0x20 || first == 0x7f))
      kit_put_picture(first, out);
    else
      out.append(text, at, point->length);
    at += point->length;
  }
  return out;
}

// Replaces invalid bytes first, then lists the characters, and only then cuts and substitutes.
// `most` thus counts characters of the text before any is replaced by a picture or marker.
std::string one_line(std::string_view text, std::size_t most) {
  const std::string valid = base::unicode::lossy(text);
  // The characters as byte ranges, so that the cut never splits one.
  std::vector<std::pair<std::size_t, std::size_t>> chars;
  for (std::size_t at = 0; at < valid.size();) {
    const std::optional<base::unicode::CodePoint> point = base::unicode::decode(valid, at);
    // The length of 1 for a failed decode guarantees progress, so the loop ends whatever `decode`
    // returns.
    const std::size_t length = point ? point->length : 1;
    chars.emplace_back(at, length);
    at += length;
  }
  const auto put = [&](std::size_t from, std::size_t to, std::string& out) {
    for (std::size_t i = from; i < to; ++i) {
      const auto [at, length] = chars[i];
      const unsigned char first = static_cast<unsigned char>(valid[at]);
      if (length == 1 && (first < 0x20 || first == 0x7f))
        kit_put_picture(first, out);
      else if (length > 1)
        // A direction override or a zero width space would let a name pass
        // for another: shown as its marker.
        out += base::unicode::show_hidden(std::string_view(valid).substr(at, length));
      else
        out.append(valid, at, length);
    }
  };
  std::string out;
  // Below 3 there is no room for a head, the ellipsis and a tail, so the text is then returned
  // uncut.
  if (chars.size() <= most || most < 3) {
    put(0, chars.size(), out);
    return out;
  }
  // The ellipsis takes one place and the tail gets the odd one: 240 splits into 119, the ellipsis
  // and 120. Both ends of a long name stay visible.
  const std::size_t head = (most - 1) / 2;
  const std::size_t tail = most - 1 - head;
  put(0, head, out);
  out += "\u2026";
  put(chars.size() - tail, chars.size(), out);
  return out;
}

// At 280 ms `t` is 0.7 and the opacity 0.5. The outer clamp holds it at 0 before 160 ms, where the
// formula goes negative.
float loader_opacity(fendrel::Duration elapsed) {
  const float t = std::clamp(static_cast<float>(std::chrono::duration<double, std::milli>(elapsed).count() / 400.0),
                             0.0f, 1.0f);
  return std::clamp((t - 0.4f) / 0.6f, 0.0f, 1.0f);
}

// `id` goes through `from_static`, so pass a string literal or something else that lives as long.
fendrel::Stateful<Div> note(const char* id, fendrel::AnyElement child, fendrel::Hsla color) {
  Div made = fendrel::div();
  fendrel::StyleRefinement& s = made.style();
  s.padding.left = s.padding.right = DefiniteLength(px(10));
  s.padding.top = s.padding.bottom = DefiniteLength(px(8));
  s.text.font_size = AbsoluteLength(px(11));
  s.text.line_height = DefiniteLength(relative(1.45f));
  s.text.color = color;
  return std::move(made).child(std::move(child)).id(fendrel::ElementId(SharedString::from_static(id)));
}

fendrel::Stateful<Div> note(const char* id, SharedString text, fendrel::Hsla color) {
  return note(id, fendrel::into_any_element(fendrel::div().child(std::move(text))), color);
}

// The fade wraps spinner and text together. The row takes up its space from the start, even while
// it is transparent, so nothing moves when it appears.
fendrel::AnyElement loader(const char* id, SharedString text, const Palette& palette) {
  Div made = fendrel::div();
  {
    fendrel::StyleRefinement& s = made.style();
    s.display = fendrel::Display::Flex;
    s.flex_direction = fendrel::FlexDirection::Row;
    s.align_items = fendrel::AlignItems::Center;
    s.gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(8)), DefiniteLength(px(8))};
    s.text.color = palette.muted;
  }
  fendrel_component::icon::Icon icon(fendrel_component::icon::IconName::Loader);
  icon.style().size = fendrel::SizeRefinement<Length>{Length(px(14)), Length(px(14))};
  made = auto(std::move(made))
             .child(fendrel_component::spinner::Spinner()
                        .icon(std::move(icon))
                        .with_size(fendrel_component::spinner::ComponentSize::Small)
                        .color(palette.muted)
                        .style_color(palette.muted))
             .child(std::move(text));
  // Must stay linear and 400 ms long: the callback below turns the progress back into milliseconds
  // with the same 400, and `loader_opacity` divides by it again.
  fendrel::Animation fade =
      auto(fendrel::Animation(std::chrono::milliseconds(400))).with_easing(&fendrel::easing::linear);
  return fendrel::into_any_element(fendrel::with_animation(
      std::move(made), fendrel::ElementId(SharedString::from_static(id)), std::move(fade), [](Div shown, float t) {
        // A progress of 0.7 becomes 280 ms and so an opacity of 0.5.
        shown.style().opacity = loader_opacity(std::chrono::duration_cast<fendrel::Duration>(
            std::chrono::duration<double, std::milli>(static_cast<double>(t) * 400.0)));
        return shown;
      }));
}

// Sets no height itself; the row is as high as its content. For a joined row `height` must equal
// that, as it places the lower corner piece. For other rows `palette` and `height` have no effect.
Div joined_row(bool joined, const Palette& palette, float height) {
  Div made = fendrel::div();
  fendrel::StyleRefinement& s = made.style();
  s.position = fendrel::Position::Relative;
  s.padding.left = DefiniteLength(px(6));
  // Without right padding the surface touches the edge where the corner pieces sit.
  s.padding.right = DefiniteLength(px(joined ? 0 : 6));
  s.flex_shrink = 0.0f;
  if (!joined)
    return made;
  // The selected row is drawn in the card colour, with the pieces that
  // round it into the panel beside it.
  return concave_corners(std::move(made), height, palette.card);
}

// For a row 52 high the pieces cover -10 to 0 and 52 to 62. They lie outside the row and overlap
// its neighbours, so the list must not clip single rows.
Div concave_corners(Div row, float height, fendrel::Hsla color) {
  return std::move(row)
      .child(kit_corner_piece(3, -k_kit_corner, color))
      .child(kit_corner_piece(1, height, color));
}

fendrel::Stateful<Div> own_clicks(fendrel::ElementId id) {
  Div made = fendrel::div();
  fendrel::StyleRefinement& s = made.style();
  s.display = fendrel::Display::Flex;
  s.flex_direction = fendrel::FlexDirection::Row;
  s.align_items = fendrel::AlignItems::Center;
  s.flex_shrink = 0.0f;
  return std::move(made)
      .on_mouse_down(fendrel::MouseButton::Left,
                     [](const fendrel::MouseDownEvent&, fendrel::Window&, fendrel::App& app) {
                       // The press ends here, so handlers on the elements around this one do not
                       // get it. Other mouse buttons pass through.
                       app.set_propagate_event(false);
                     })
      .id(std::move(id));
}

fendrel::Stateful<Div> row_surface(fendrel::ElementId id, const char* group, bool selected, const Palette& palette,
                                   float height, const fendrel::App& app) {
  Div made = fendrel::div();
  {
    fendrel::StyleRefinement& s = made.style();
    s.position = fendrel::Position::Relative;
    s.size.height = Length(px(height));
    s.display = fendrel::Display::Flex;
    s.flex_direction = fendrel::FlexDirection::Row;
    s.align_items = fendrel::AlignItems::Center;
    s.mouse_cursor = fendrel::CursorStyle::PointingHand;
    s.text.color = palette.text;
    const AbsoluteLength round(px(k_kit_corner));
    const AbsoluteLength right(px(selected ? 0 : k_kit_corner));
    // The order is clockwise from the top left, so the two middle values are the right corners.
    s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>{round, right, right, round};
    if (selected)
      s.background = fendrel::Fill(palette.card);
  }
  made = auto(std::move(made)).group(std::string(group));
  if (selected) {
    // `panel_join` is given the app and not `palette`. Where no palette is set globally the join
    // is left out, and the card background alone marks the selection.
    if (app.has_global<Palette>()) {
      auto join = tavrolith_ui::components::panel_join(1, app);
      join.style().position = fendrel::Position::Absolute;
      join.style().inset = fendrel::EdgesRefinement<Length>::all(Length(px(0)));
      made = auto(std::move(made)).child(std::move(join));
    }
  } else {
    // On a dark palette an alpha of 0.2 becomes 0.1. Selected rows get no hover look, so their
    // card colour stays as it is.
    fendrel::Hsla hover = palette.active;
    if (palette.dark)
      hover = hover.with_alpha(hover.a * 0.5f);
    made = auto(std::move(made)).hover([hover](fendrel::StyleBuilder b) {
      return std::move(b).background(fendrel::Fill(hover));
    });
  }
  return std::move(made).id(std::move(id));
}

Div two_lines(const char* id, SharedString first, SharedString second, const Palette& palette) {
  Div column = fendrel::div();
  {
    fendrel::StyleRefinement& s = column.style();
    s.display = fendrel::Display::Flex;
    s.flex_direction = fendrel::FlexDirection::Column;
    s.align_items = fendrel::AlignItems::FlexStart;
    s.flex_grow = 1.0f;
    s.flex_shrink = 1.0f;
    s.flex_basis = Length(px(0));
    s.min_size.width = Length(px(0));
  }
  Div top = fendrel::div().truncate();
  // The column aligns its children to the start, which would size each line by its text. The full
  // width gives truncation an edge to cut at.
  top.style().size.width = Length(relative(1));
  top.style().text.font_size = AbsoluteLength(px(13));
  top.style().text.font_weight = fendrel::FontWeight(500);
  Div bottom = fendrel::div().truncate();
  bottom.style().size.width = Length(relative(1));
  bottom.style().text.font_size = AbsoluteLength(px(10));
  bottom.style().text.color = palette.muted;
  return std::move(column)
      .child(std::move(top).child(std::move(first)).id(fendrel::ElementId(SharedString::from_static(id))))
      .child(std::move(bottom).child(std::move(second)));
}

// Returns a copy, so a caller may hold it while it goes on changing the app.
Palette palette_of(const fendrel::App& app) {
  if (app.has_global<Palette>())
    return app.global<Palette>();
  return Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, true);
}

// Rows of different lists need different names, as their indexes overlap.
fendrel::ElementId indexed_id(const char* name, std::size_t index) {
  return fendrel::ElementId::named_integer(fendrel::SharedString::from_static(name), index);
}

// The closure owns the text and builds a new tooltip from a copy on each call, so it can run any
// number of times.
fendrel::Div with_tooltip(fendrel::Div element, std::string text) {
  return std::move(element).tooltip([text = std::move(text)](fendrel::Window& window, fendrel::App& app) {
    return fendrel_component::tooltip::Tooltip(fendrel::SharedString(text)).build(window, app);
  });
}

}  // namespace desktop::git::sidebar
