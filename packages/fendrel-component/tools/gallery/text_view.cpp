// The "text" view. The key cap under "Command palette" shows the binding
// of the gallery's own action in the application's keymap; "Rebind" binds
// the action to the next shortcut of a short list, and since the latest
// binding wins the cap follows on the next frame.
#include "text_view.h"

#include <array>
#include <chrono>
#include <string>
#include <utility>

#include "fendrel/action/action.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/text.h"
#include "fendrel/keymap/binding.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/button/button.h"
#include "fendrel_component/kbd.h"
#include "fendrel_component/label.h"
#include "fendrel_component/separator.h"
#include "fendrel_component/shimmer.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::gallery {

namespace {

using namespace fendrel;
using kbd::Kbd;
using label::HighlightsMatch;
using label::Label;
using separator::Separator;
using shimmer::ShimmerGlyphs;
using shimmer::ShimmerText;
using shimmer::ShimmerWidth;
using theme::Theme;

// Carries no data. The type itself links the bindings made in this view to the lookup that draws
// the key cap.
class TextViewCommands final : public UnitAction<TextViewCommands> {
 public:
  static constexpr std::string_view k_name = "gallery::CommandPalette";
};

// The shortcuts "Rebind" cycles through; the first is bound at start.
constexpr std::array<std::string_view, 3> k_text_view_bindings{"ctrl-shift-p", "ctrl-alt-k", "f1"};

// Every entry has to be a valid keystroke, because render uses the parse result without testing
// it. Each one is drawn twice, plain and outlined.
constexpr std::array<std::string_view, 8> k_text_view_keystrokes{
    "ctrl-shift-p", "alt-up", "cmd-k", "ctrl-alt-shift-cmd-a", "ctrl-pagedown", "escape", "f12", "space"};

Length text_view_px(float value) { return Length(px(value)); }

// Sets only family, size and colour. Other text properties stay unset in the refinement, so it
// does not override them.
TextStyleRefinement text_view_text(const Theme& theme, Hsla color, float size = 13) {
  TextStyleRefinement text;
  text.font_family = theme.font_family;
  text.font_size = AbsoluteLength(px(size));
  text.color = color;
  return text;
}

// The shared row for key caps, the palette line and the separator samples: centred across, with 8
// px between children.
Div text_view_row() {
  return div().display(Display::Flex).align_items(AlignItems::Center).gap(DefiniteLength(px(8)));
}

Div text_view_heading(const Theme& theme, std::string_view text) {
  return div().text(text_view_text(theme, theme.colors.muted_foreground, 12)).child(SharedString(text));
}

// One shimmer line: moving, or standing where it would be at `at`.
struct TextViewShimmer {
  // Becomes the element id of a moving line, so it must differ from line to line. A standing line
  // does not use it.
  std::string_view name;
  std::string_view text;
  ShimmerWidth width = ShimmerWidth::relative(0.3f);
  bool reverse = false;
  bool once = false;
  TextAlign align = TextAlign::Left;
  // In pixels. The wrapped sample lowers it to 200 so that its longer text breaks.
  float box_width = 260;
};

// Without a time the line is a ShimmerText that animates itself. With one, the glyphs are drawn
// directly at a computed progress, so the same time gives the same picture on every draw.
AnyElement text_view_shimmer(const TextViewShimmer& line, std::optional<Duration> at, App& app) {
  const Theme& theme = Theme::global(app);
  // Only the width is fixed; the automatic height lets a wrapped line grow downwards.
  Div box = div().size(Size<Length>{text_view_px(line.box_width), Length::automatic()});
  box.style().text.text_align = line.align;
  if (!at) {
    return into_any_element(std::move(box).child(ShimmerText(SharedString(line.text))
                                                     .id(ElementId::name(SharedString(line.name)))
                                                     .sweep_width(line.width)
                                                     .reverse(line.reverse)
                                                     .once(line.once)));
  }
  // Where the animation would stand: a sweep takes 2 s; a single sweep
  // rests at its end, a repeating one starts again.
  const double seconds = std::chrono::duration<double>(at.value_or(Duration{})).count();
  // At 2.5 s a single sweep gives min(1.25, 1) = 1 and stays there, while a repeating one gives
  // 0.5 / 2 = 0.25, a quarter into its second sweep.
  float progress = line.once ? static_cast<float>(std::min(seconds / 2.0, 1.0))
                             : static_cast<float>(std::fmod(seconds, 2.0) / 2.0);
  // A reversed line runs from 1 down to 0, so 0.25 becomes 0.75. This comes after the clamp or
  // wrap, so the result stays between 0 and 1.
  if (line.reverse)
    progress = 1 - progress;
  const fendrel_base::theme::SemanticThemeTokens tokens = theme.semantic_tokens();
  // The glyphs take their colours and the dark flag as arguments, so they are read from the theme
  // here.
  ShimmerGlyphs glyphs(StyledText(SharedString(line.text)), line.width, tokens.colors.background,
                       tokens.colors.foreground, std::nullopt, theme.mode == theme::ThemeMode::Dark);
  glyphs.set_progress(progress);
  return into_any_element(std::move(box).child(std::move(glyphs)));
}

struct TextView {
  // Index of the shortcut bound last. Its start value 0 has to match the entry make_text_view
  // binds.
  std::size_t binding = 0;

  // Builds the samples first, then moves them into two columns. The key cap and the shimmer time
  // are looked up anew on each draw, so a change to either shows on the next frame.
  Div render(Window& window, Context<TextView>& cx) {
    App& app = cx.app();
    const Theme& theme = Theme::global(app);
    const theme::ThemeColor& c = theme.colors;
    // Stays empty when the global is not set, which leaves the shimmer lines moving.
    std::optional<Duration> at;
    if (app.has_global<TextViewShimmerTime>())
      at = app.global<TextViewShimmerTime>().at;

    // Key caps.
    Div plain_caps = text_view_row();
    Div outline_caps = text_view_row();
    for (std::string_view text : k_text_view_keystrokes) {
      // The parse result is dereferenced unchecked, which is sound only as long as the list holds
      // nothing but valid keystrokes.
      const Keystroke stroke = *Keystroke::parse(text);
      plain_caps.push_child(into_any_element(Kbd(stroke)));
      outline_caps.push_child(into_any_element(Kbd(stroke).outline(true)));
    }
    Div palette = text_view_row().child(div().text(text_view_text(theme, c.foreground)).child("Command palette"));
    // The cap comes from the keymap and not from the stored index, so it shows the binding really
    // in force. When the lookup finds none, the word "unbound" takes its place.
    if (std::optional<Kbd> cap = Kbd::global_binding_for_action(TextViewCommands(), window, app))
      palette.push_child(into_any_element(std::move(*cap)));
    else
      palette.push_child(into_any_element(div().text(text_view_text(theme, c.muted_foreground)).child("unbound")));
    // The click handler outlives this frame, so it keeps a weak handle and does nothing once the
    // view is gone.
    const WeakEntity<TextView> self = cx.weak_entity();
    palette.push_child(into_any_element(
        fendrel_base::button::button(ElementId::name(SharedString::from_static("text-rebind")))
            .accessibility_label(SharedString::from_static("Rebind"))
            .size(Size<Length>{text_view_px(72), text_view_px(24)})
            .background(Fill(c.button_primary_background))
            .corner_radii(AbsoluteLength(theme.radius))
            .on_click([self](const ClickEvent&, Window&, App& app) {
              if (auto view = self.upgrade()) {
                view->update(app, [](TextView& v, Context<TextView>& cx) {
                  // Wraps around at the end of the list: 0, 1, 2, then 0 again.
                  v.binding = (v.binding + 1) % k_text_view_bindings.size();
                  // Adds a binding and removes none, so the cap changes only because the latest
                  // one wins. After a full round the first shortcut is bound again and wins once
                  // more.
                  cx.app().bind_keys({KeyBinding(k_text_view_bindings[v.binding], TextViewCommands())});
                  // The cap is looked up only while drawing, so without this it would keep showing
                  // the previous shortcut.
                  cx.notify();
                });
              }
            })
            .child(div().text(text_view_text(theme, c.button_primary_foreground)).child("Rebind"))));

    // Shimmer lines.
    const std::array<TextViewShimmer, 7> lines{{
        {"shimmer-default", "Working on the task"},
        {"shimmer-reverse", "Reading the files back", ShimmerWidth::relative(0.3f), true},
        {"shimmer-once", "Swept once, then still", ShimmerWidth::relative(0.3f), false, true},
        {"shimmer-pixels", "A band 24 px wide", ShimmerWidth::pixels(24)},
        {"shimmer-wrapped", "A longer status line that wraps onto a second line here", ShimmerWidth::relative(0.3f),
         false, false, TextAlign::Center, 200},
        {"shimmer-emoji", "Thinking \xF0\x9F\x99\x82 hard"},
        {"shimmer-empty", ""},
    }};
    Div shimmers = div().display(Display::Flex).flex_direction(FlexDirection::Column).gap(DefiniteLength(px(6)));
    // All lines get the same time, so a still picture shows them at one common moment.
    for (const TextViewShimmer& line : lines)
      shimmers.push_child(text_view_shimmer(line, at, app));

    // Labels.
    Div labels = div().display(Display::Flex).flex_direction(FlexDirection::Column).gap(DefiniteLength(px(2)));
    labels.push_child(into_any_element(Label(SharedString("main.rs")).secondary(SharedString("src/bin"))));
    labels.push_child(into_any_element(Label(SharedString("hunter2")).masked(true)));
    // The letters "re" occur in this label only as the "Re" of "Recent", so a highlight appears
    // only if the match ignores case.
    labels.push_child(into_any_element(
        Label(SharedString("Open Recent Project")).highlights_text(HighlightsMatch::anywhere(SharedString("re")))));
    // The literal is split before the last letter because a hex escape takes in every hex digit
    // that follows it, and "e" is one.
    labels.push_child(into_any_element(
        Label(SharedString("\xC3\x89t\xC3\xA9 \xC3\xA0 Stra\xC3\x9F" "e"))
            .secondary(SharedString("\xC3\xA9t\xC3\xA9"))
            .highlights_text(HighlightsMatch::anywhere(SharedString("\xC3\x89T\xC3\x89")))));
    // Uses a prefix match where the two labels above search anywhere. No split is needed here,
    // since "s" is not a hex digit.
    labels.push_child(into_any_element(
        Label(SharedString("\xC4\xB0stanbul")).highlights_text(HighlightsMatch::prefix(SharedString("\xC4\xB0s")))));

    // Separators.
    Div buttons = text_view_row().size(Size<Length>{Length::automatic(), text_view_px(28)});
    for (std::string_view name : {"Cut", "Copy", "Paste"}) {
      // The names are string views, so this compares text and not pointers. Skipping the first
      // word puts separators only between words: two for three names.
      if (name != "Cut")
        buttons.push_child(into_any_element(Separator::vertical().size(Size<Length>{text_view_px(1), Length(relative(1))})));
      buttons.push_child(into_any_element(div().text(text_view_text(theme, c.foreground)).child(SharedString(name))));
    }
    // Shared by the plain and the dashed rule. The labelled one below is as wide but 24 px high,
    // which leaves room for its word.
    const Size<Length> rule_size{text_view_px(260), text_view_px(12)};
    Div rules = div()
                    .display(Display::Flex)
                    .flex_direction(FlexDirection::Column)
                    .gap(DefiniteLength(px(8)))
                    .child(std::move(buttons))
                    .child(Separator::horizontal().size(rule_size))
                    .child(Separator::horizontal().dashed(true).size(rule_size))
                    .child(Separator::horizontal().label(SharedString("or")).size(Size<Length>{text_view_px(260), text_view_px(24)}))
                    .child(Separator::vertical().dashed(true).size(Size<Length>{text_view_px(1), text_view_px(24)}));

    // The finished rows are moved in, so they must not be used after this point. The order of the
    // calls is the order from top to bottom.
    Div left = div()
                   .display(Display::Flex)
                   .flex_direction(FlexDirection::Column)
                   .gap(DefiniteLength(px(10)))
                   .child(text_view_heading(theme, "Key caps"))
                   .child(std::move(plain_caps))
                   .child(std::move(outline_caps))
                   .child(std::move(palette))
                   .child(text_view_heading(theme, "Labels"))
                   .child(std::move(labels));
    Div right = div()
                    .display(Display::Flex)
                    .flex_direction(FlexDirection::Column)
                    .gap(DefiniteLength(px(10)))
                    .child(text_view_heading(theme, "Shimmer"))
                    .child(std::move(shimmers))
                    .child(text_view_heading(theme, "Separators"))
                    .child(std::move(rules));
    // Fills the window and sets the base text style, which serves the parts that set none of their
    // own, such as the labels.
    return div()
        .display(Display::Flex)
        .gap(DefiniteLength(px(32)))
        .padding(DefiniteLength(px(16)))
        .size(Size<Length>{Length(relative(1)), Length(relative(1))})
        .background(Fill(c.background))
        .text(text_view_text(theme, c.foreground))
        .child(std::move(left))
        .child(std::move(right));
  }
};

}  // namespace

// Binds the first shortcut before the view exists, so the very first frame already finds a cap to
// draw. The binding belongs to the application and not to the view, so it remains when the view
// goes, and each further call adds another.
AnyView make_text_view(App& app) {
  app.bind_keys({KeyBinding(k_text_view_bindings[0], TextViewCommands())});
  return AnyView(app.new_entity<TextView>([](Context<TextView>&) { return TextView{}; }));
}

}  // namespace fendrel_component::gallery
