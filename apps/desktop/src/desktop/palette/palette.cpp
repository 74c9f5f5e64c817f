// Key texts, matches, hint rows, the palette button and the palette overlay.
#include "desktop/palette/palette.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/text.h"
#include "desktop/commands/shortcuts.h"
#include "fendrel/app/app.h"
#include "fendrel/keymap/keystroke_matcher.h"
#include "fendrel/window/window.h"
#include "fendrel_component/kbd.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/soft/soft.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::palette {

// Turns key chords, query matches and palette contents into texts and elements for a view to draw.
// A chord that parses, or a binding found in the keymap, becomes text through `keys_label`, so the
// forms differ only in their joiners. For matches, `lower_case` feeds `matches`, and `marked` then
// paints the byte ranges, so both must be given the same text. `overlay` takes its geometry from
// `overlay_frame`; colours come from the palette stored as a global of the app, which must be set
// before anything is drawn.
std::string lower_case(std::string_view text) {
  // `StringPiece` takes a 32-bit length, so the caller must keep the text within `int32_t`;
  // `matches` checks this before it lowers.
  icu::UnicodeString wide =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the result the same for every user. Turkish rules, for instance, would
  // lower "I" to a dotless "ı", and a query with "i" would miss it.
  wide.toLower(icu::Locale::getRoot());
  std::string out;
  wide.toUTF8String(out);
  return out;
}

namespace {

using namespace fendrel;
namespace kit = tavrolith_ui::components;

// Bytes that are not UTF-8 become U+FFFD, which changes the length and so
// refuses matching.
std::string palette_lowered(std::string_view text) { return lower_case(text); }

// True where a character of `text` starts or the text ends. In "é" (bytes C3 A9) offsets 0 and 2
// pass, while offset 1 fails because A9 & C0 is 80.
bool palette_is_boundary(std::string_view text, std::size_t at) {
  // Settles the offsets that must not be read: 0 and the size are boundaries, anything beyond is
  // not. It also keeps `text[at]` below in range, for an empty text too.
  if (at == 0 || at >= text.size())
    return at <= text.size();
  // A continuation byte of UTF-8 (10xxxxxx) never starts a character.
  return (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

const tavrolith_ui::theme::Palette& palette_colours(const App& app) {
  return app.global<tavrolith_ui::theme::Palette>();
}

// `value > 0` already turns NaN away; the finite test is needed for infinity, which would
// otherwise reach the layout as a size.
float palette_size_or_zero(float value) { return std::isfinite(value) && value > 0 ? value : 0; }

}  // namespace

std::string keys_label(const Modifiers& modifiers, std::string_view key) {
  std::string out;
  // The space goes in front of a part, and only when something precedes it, so the label never
  // starts or ends with a separator.
  auto add = [&](std::string_view part) {
    if (!out.empty())
      out.push_back(' ');
    out.append(part);
  };
  if (modifiers.control)
    add("Ctrl");
  if (modifiers.alt)
    add("Alt");
  if (modifiers.shift)
    add("Shift");
  if (modifiers.platform)
    add("Win");
  if (!key.empty())
    add(fendrel_component::kbd::capitalise(key));
  return out;
}

std::string key_cap(std::string_view chord) {
  std::expected<Keystroke, InvalidKeystrokeError> parsed = Keystroke::parse(chord);
  if (!parsed)
    return std::string(chord);
  return keys_label(parsed->modifiers, parsed->key);
}

std::string key_hint(std::string_view chord) {
  std::expected<Keystroke, InvalidKeystrokeError> parsed = Keystroke::parse(chord);
  if (!parsed)
    return std::string(chord);
  std::string text = keys_label(parsed->modifiers, parsed->key);
  std::replace(text.begin(), text.end(), ' ', '+');
  return text;
}

std::optional<SharedString> binding_label(const Window& window, const Action& action, const App& app) {
  // One action may have different bindings in different contexts, so the label depends on where
  // the focus is. Ask again at each render instead of storing it.
  const std::vector<KeyContext> stack = window.context_stack();
  const std::optional<KeyBinding> binding =
      KeystrokeMatcher(*app.keymap()).highest_precedence_binding_for_action(action, stack);
  if (!binding)
    return std::nullopt;
  std::string text;
  for (const KeybindingKeystroke& keystroke : binding->keystrokes()) {
    // The comma separates the strokes of a sequence, while the spaces inside `keys_label` separate
    // the keys held together in one stroke.
    if (!text.empty())
      text.append(", ");
    text.append(keys_label(keystroke.modifiers(), keystroke.key()));
  }
  return SharedString(std::move(text));
}

// In "Banana" the query "ana" is found at 1 and gives {1, 4}. The search goes on at 4, where only
// "na" is left, so the overlapping occurrence at 3 is not reported.
Matches matches(std::string_view text, std::string_view query) {
  Matches found;
  // The lowering library counts in 32-bit lengths; no result is that long.
  if (query.empty() || text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
    return found;
  const std::string lower = palette_lowered(text);
  // The offsets found in `lower` are used on `text`. "İ" takes 2 bytes but its lower case takes 3,
  // so every offset behind it would be shifted.
  if (lower.size() != text.size())
    return found;
  std::size_t from = 0;
  while (from <= lower.size()) {
    const std::size_t at = lower.find(query, from);
    if (at == std::string::npos)
      break;
    const std::size_t end = at + query.size();
    // Tested on `text` because the ranges will cut that string. A query that is only part of a
    // character's bytes is dropped here.
    if (palette_is_boundary(text, at) && palette_is_boundary(text, end))
      found.push_back(ByteRange{at, end});
    // Also moves on after a rejected match. The query is not empty here, so `end` is greater than
    // `at` and the loop must finish.
    from = end;
  }
  return found;
}

StyledText marked(SharedString text, const Matches& ranges, const App& app) {
  // Taken before the next line moves `text` away, since the range check below still needs it.
  const std::size_t length = text.size();
  StyledText styled(std::move(text));
  if (ranges.empty())
    return styled;
  const tavrolith_ui::theme::Palette& p = palette_colours(app);
  HighlightStyle style;
  style.color = p.text;
  // The alpha is scaled and not replaced, so a translucent accent stays fainter than a solid one:
  // 0.5 becomes 0.14.
  style.background_color = p.accent.with_alpha(p.accent.a * k_match_background_alpha);
  std::vector<HighlightedRange> highlights;
  highlights.reserve(ranges.size());
  for (const ByteRange& range : ranges) {
    // Empty ranges are dropped as well. Character boundaries are not checked here, so ranges from
    // another source than `matches` must already respect them.
    if (range.start < range.end && range.end <= length)
      highlights.push_back(HighlightedRange{range, style});
  }
  return std::move(styled).with_highlights(std::move(highlights));
}

Div hints(std::span<const Hint> list, const App& app) {
  const tavrolith_ui::theme::Palette& p = palette_colours(app);
  Div row = div();
  {
    StyleRefinement& s = row.style();
    s.display = Display::Flex;
    s.flex_direction = FlexDirection::Row;
    // Keeps the row at its full height when it sits in a column that is short of room, such as the
    // overlay's panel.
    s.flex_shrink = 0.0f;
    s.size.height = Length(px(36));
    s.padding.left = DefiniteLength(px(14));
    s.padding.right = DefiniteLength(px(14));
    s.gap = SizeRefinement<DefiniteLength>{DefiniteLength(px(16)), DefiniteLength(px(16))};
    s.align_items = AlignItems::Center;
    s.border_widths.top = AbsoluteLength(px(1));
    s.border_color = p.border;
  }
  for (const Hint& hint : list) {
    Div item = div();
    StyleRefinement& s = item.style();
    s.display = Display::Flex;
    s.flex_direction = FlexDirection::Row;
    s.align_items = AlignItems::Center;
    s.gap = SizeRefinement<DefiniteLength>{DefiniteLength(px(6)), DefiniteLength(px(6))};
    s.text.font_size = AbsoluteLength(px(11));
    s.text.color = p.muted;
    // `auto(std::move(item))` moves the element into a temporary that the chained calls work on,
    // so the assignment never has the same object on both sides. The same pattern is used for the
    // other elements here.
    item = auto(std::move(item))
               .child(SharedString(hint.label))
               .child(kit::keycap(SharedString(hint.keys), app));
    row = auto(std::move(row)).child(std::move(item));
  }
  return row;
}

fendrel_component::button::Button trigger(ElementId id, SharedString label, std::string_view shortcut,
                                          Hsla background, const App& app) {
  const tavrolith_ui::theme::Palette& p = palette_colours(app);
  const SharedString tooltip = commands::shortcuts::with_hint(label.view(), shortcut, app);
  // The outer panels' ink when the preset has one, on the caller's colour;
  // hover and press lay the palette's hover over it.
  const tavrolith_ui::theme::Palette ink = p.outer_ink ? p.on_outer() : p;
  const Hsla pressed = tavrolith_ui::theme::layer(p.hover, background);
  fendrel_component::button::Button button =
      fendrel_component::button::Button(std::move(id))
          .custom(fendrel_component::button::ButtonCustomVariant{background, ink.text, pressed, pressed, false})
          .tooltip(tooltip)
          .accessibility_label(label);
  button = commands::shortcuts::with_keys(std::move(button), shortcut, app);
  // A custom family rests at a softened fill; the palette asks for its own.
  button.style().background = Fill(background);

  kit::Icon icon = kit::icon(kit::Symbol::Search);
  icon.style().size.width = Length(px(14));
  icon.style().size.height = Length(px(14));
  icon = auto(std::move(icon)).text_color(ink.muted);

  Div text = div();
  {
    StyleRefinement& s = text.style();
    s.flex_grow = 1.0f;
    // A flex item does not normally shrink below its content. The zero minimum lets a long label
    // become narrower than its text, so that `truncate` can take effect.
    s.min_size.width = Length(px(0));
    s.text.font_size = AbsoluteLength(px(12));
    s.text.color = ink.muted;
  }
  // The last use of `label`, so it may be moved. The tooltip and the accessibility label have to
  // be made before this.
  text = auto(std::move(text)).truncate().child(std::move(label));

  Div content = div();
  {
    StyleRefinement& s = content.style();
    s.display = Display::Flex;
    s.flex_direction = FlexDirection::Row;
    s.size.width = Length(relative(1));
    s.min_size.width = Length(px(0));
    s.gap = SizeRefinement<DefiniteLength>{DefiniteLength(px(8)), DefiniteLength(px(8))};
    s.align_items = AlignItems::Center;
  }
  content = auto(std::move(content)).child(std::move(icon)).child(std::move(text));
  return std::move(button).child(std::move(content));
}

float backdrop_alpha(bool dark) { return dark ? 0.45f : 0.2f; }

// A viewport of 1000 by 800 gives a top gap of 80, a width of 640 and a height of 800 - 80 - 16 =
// 704. One of 500 by 100 gives 16, 468 and 68.
OverlayFrame overlay_frame(Size<Pixels> viewport) {
  const float width = palette_size_or_zero(viewport.width.value());
  const float height = palette_size_or_zero(viewport.height.value());
  OverlayFrame frame;
  // The gap follows the height between 160 and 960 pixels; below and above that it stays at 16 and
  // 96.
  frame.top = std::clamp(height * 0.1f, 16.0f, 96.0f);
  // The outer `max` matters for tiny windows: a width of 20 would give -12 and becomes 0. The
  // height is held at 0 in the same way.
  frame.max_width = std::max(0.0f, std::min(640.0f, width - 32.0f));
  frame.max_height = std::max(0.0f, height - frame.top - 16.0f);
  return frame;
}

Deferred overlay(std::string_view id, Dismiss dismiss, AnyElement content, const Window& window, const App& app) {
  const tavrolith_ui::theme::Palette& p = palette_colours(app);
  const Size<Pixels> viewport = window.viewport_size();
  const OverlayFrame frame = overlay_frame(viewport);

  Stateful<Div> host = div().id(ElementId(SharedString(id)));
  {
    StyleRefinement& s = host.style();
    s.position = Position::Absolute;
    s.inset.top = Length(px(0));
    s.inset.left = Length(px(0));
    s.size.width = Length(px(palette_size_or_zero(viewport.width.value())));
    s.size.height = Length(px(palette_size_or_zero(viewport.height.value())));
    s.display = Display::Flex;
    s.flex_direction = FlexDirection::Column;
    s.align_items = AlignItems::Center;
    // The padding pushes only the panel down. The backdrop is positioned absolutely, so it takes
    // no place in the column and covers the gap as well.
    s.padding.top = DefiniteLength(px(frame.top));
  }

  Div backdrop = div();
  {
    StyleRefinement& s = backdrop.style();
    s.position = Position::Absolute;
    s.inset.top = Length(px(0));
    s.inset.right = Length(px(0));
    s.inset.bottom = Length(px(0));
    s.inset.left = Length(px(0));
    s.background = Fill(Hsla::black().with_alpha(backdrop_alpha(p.dark)));
  }
  backdrop = auto(std::move(backdrop))
                 .occlude()
                 .on_mouse_down(MouseButton::Left,
                                [dismiss = std::move(dismiss)](const MouseDownEvent&, Window& window, App& app) {
                                  // Set before the callback is looked at, so the press is stopped
                                  // here even when `dismiss` is empty.
                                  app.set_propagate_event(false);
                                  // Calling an empty `std::function` would throw, so an overlay
                                  // without a callback just swallows the press.
                                  if (dismiss)
                                    dismiss(window, app);
                                });

  std::string panel_id(id);
  panel_id.append("-panel");
  Stateful<Div> panel = div().id(ElementId(SharedString(std::move(panel_id))));
  {
    StyleRefinement& s = panel.style();
    s.display = Display::Flex;
    s.flex_direction = FlexDirection::Column;
    // Full width together with the maximum below lets the panel fill a narrow window and stop
    // growing at the cap.
    s.size.width = Length(relative(1));
    s.max_size.width = Length(px(frame.max_width));
    s.max_size.height = Length(px(frame.max_height));
    s.overflow.x = Overflow::Hidden;
    s.overflow.y = Overflow::Hidden;
  }
  panel = tavrolith_ui::soft::floating(std::move(panel), 12, app);
  if (!p.glass) {
    panel.style().border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
    panel.style().border_color = p.border;
  }
  std::move(panel).occlude();
  panel.push_child(std::move(content));

  // The backdrop goes in first so that the panel is drawn over it.
  host.push_child(into_any_element(std::move(backdrop)));
  host.push_child(into_any_element(std::move(panel)));
  // Above the rest of the window, the transcript's quote offer among it.
  return deferred(anchored()
                      .position(Point<Pixels>{px(0), px(0)})
                      .position_mode(AnchoredPositionMode::Window)
                      .child(std::move(host)))
      .with_priority(1);
}

}  // namespace desktop::palette
