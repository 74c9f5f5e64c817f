// The `controls` view: rows of buttons, checkboxes, switches, the disabled
// controls inside a container that counts the presses reaching it, progress
// bars and sliders. The gallery gives every control its whole look here:
// the base controls bring behaviour and accessibility only.
#include "controls_view.h"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/button/button.h"
#include "fendrel_base/progress/progress.h"
#include "fendrel_base/switch/switch.h"
#include "gallery_style.h"

namespace fendrel_base::gallery {

using namespace fendrel;
using checkbox::CheckboxState;
using slider::Axis;
using slider::SliderState;

namespace {

// ---------------------------------------------------------------------------
// Measures

constexpr float k_slider_length = 160;
// The thumb offsets in `styled_slider` are worked out in pixels from this length, and the track
// takes its size from the same value; the two must stay equal for the thumbs to meet the fill.
constexpr float k_vertical_length = 100;
// Shared by the switch and slider thumbs. A switch track is 20 high with 2 of padding on both
// sides, which leaves 16, and a slider track is 18 thick, which leaves 1 on both sides. A change
// here needs those sizes changed too.
constexpr float k_thumb = 16;

// Places an absolutely positioned part by the insets given.
template <class E>
E placed(E element, std::optional<Length> left, std::optional<Length> top, std::optional<Length> bottom = {}) {
  // An inset that is not given stays unset. The vertical slider's fill relies on this: it is held
  // by its bottom and has no top.
  element.style().position = Position::Absolute;
  if (left)
    element.style().inset.left = *left;
  if (top)
    element.style().inset.top = *top;
  if (bottom)
    element.style().inset.bottom = *bottom;
  return element;
}

// Ends a builder chain with the plain refinement that the state styles below are assigned from.
StyleRefinement refinement(StyleBuilder&& built) { return std::move(built).value(); }

// A checkbox or switch laid out as a row with its label, lit on hover, its
// text faint while disabled.
template <class C>
C labelled_row(C control) {
  // Takes the control and returns the same type, so a checkbox or a switch can go on with its own
  // builder methods afterwards.
  return std::move(control)
      .display(Display::Flex)
      .align_items(AlignItems::Center)
      .gap(DefiniteLength(px(6)))
      .padding(DefiniteLength(px(2)))
      .hover([](StyleBuilder&& s) { return std::move(s).background(Fill(k_hover)); })
      .styles([](auto styles) {
        // Only the disabled entry changes and the other entries go back as they came. The lambda's
        // parameter is `auto` because checkboxes and switches have different style types.
        styles.disabled = refinement(StyleBuilder().text(text_of(k_faint)));
        return styles;
      });
}

std::string_view state_text(CheckboxState state) {
  switch (state) {
    case CheckboxState::Unchecked:
      return "Unchecked";
    case CheckboxState::Checked:
      return "Checked";
    case CheckboxState::Indeterminate:
      return "Mixed";
  }
  // Reached only by a value outside the three enumerators; the function still has to return
  // something then.
  return "Unchecked";
}

// The "g" format drops trailing zeros: 40 gives "40" and 42.5 gives "42.5".
std::string slider_number(float value) { return fmt::format("{:g}", value); }

// ---------------------------------------------------------------------------
// The view

struct ControlsView {
  // Holds what the user can change, with the sliders' states as entities of their own inside it.
  // Rendering reads the model; the handlers change it through `update` and call `notify`.
  Entity<ControlsModel> model;
  // Made once in `make_controls_view` and tracked by the "Normal" button, so it names the same
  // control from frame to frame.
  FocusHandle first;
  // Set by the first render, so later renders leave the focus where the user has moved it.
  bool focused_once = false;

  Div render(Window& window, Context<ControlsView>& cx) {
    // The first button starts with the focus, so Tab and Space work at once
    // and the focus ring shows.
    if (!std::exchange(focused_once, true))
      window.focus(first);
    // A reference for building this frame only. The handlers run later, so they capture the entity
    // handle, and an index where they need one, but not `m`.
    const ControlsModel& m = model.read(cx);
    return view_page()
        .on_key_down([](const KeyDownEvent& event, Window& window, App&) {
          // Tab with Control or Alt is left alone. Shift only picks the direction, so it is tested
          // after this.
          if (event.keystroke.key != "tab" || event.keystroke.modifiers.control || event.keystroke.modifiers.alt)
            return;
          if (event.keystroke.modifiers.shift)
            window.focus_prev();
          else
            window.focus_next();
        })
        .child(row("Buttons", buttons(m)))
        .child(row("Checkboxes", checkboxes(m)))
        .child(row("Switches", switches(m)))
        .child(row("Disabled", disabled_controls(m)))
        .child(row("Progress", progress_bars()))
        .child(row("Sliders", sliders(m, window, cx)));
  }

  // --- Buttons

  button::Button styled_button(ElementId id, const char* label, const char* a11y_label) {
    // Takes two texts: `label` is drawn, and `a11y_label` is the name given to assistive
    // technology. The latter goes through `from_static`, so callers pass string literals.
    button::Button built = button::button(std::move(id))
                               .accessibility_label(SharedString::from_static(a11y_label))
                               .size(sized(96, 30))
                               .background(Fill(k_surface))
                               .text(text_of(k_ink))
                               .hover([](StyleBuilder&& s) { return std::move(s).background(Fill(k_hover)); })
                               .styles([](button::ButtonStyles styles) {
                                 // These looks are laid down in advance, and the control's
                                 // `selected` and `disabled` flags decide when they count. Callers
                                 // set the flags on the returned button.
                                 styles.selected = refinement(
                                     StyleBuilder().background(Fill(k_accent)).text(text_of(k_surface)));
                                 styles.disabled = refinement(
                                     StyleBuilder().background(Fill(k_disabled)).text(text_of(k_faint)));
                                 return styles;
                               });
    built = with_focus_ring(std::move(built), 6);
    return std::move(built).child(label);
  }

  Div buttons(const ControlsModel& m) {
    // A handle of its own for the click handlers, which run after this function has returned.
    Entity<ControlsModel> owner = model;
    Div content = div();
    content.push_child(into_any_element(
        styled_button("button-normal", "Normal", "Normal button")
            .track_focus(first)
            .on_click([owner](const ClickEvent&, Window&, App& app) {
              // This `m` is the changeable model and hides the read-only one of the enclosing
              // function.
              owner.update(app, [](ControlsModel& m, Context<ControlsModel>& cx) {
                ++m.button_clicks;
                cx.notify();
              });
            })));
    content.push_child(into_any_element(
        styled_button("button-selected", "Selected", "Selected button")
            .selected(m.button_selected)
            .hover([selected = m.button_selected](StyleBuilder&& s) {
              // The flag is captured by value for this frame. A selected button stays in the
              // accent colours under the pointer and does not fall back to the plain hover fill.
              return std::move(s).background(Fill(selected ? k_accent_hover : k_hover));
            })
            .on_click([owner](const ClickEvent&, Window&, App& app) {
              owner.update(app, [](ControlsModel& m, Context<ControlsModel>& cx) {
                // The button's selected look comes from the model at each render, so a click shows
                // by flipping the flag here.
                m.button_selected = !m.button_selected;
                cx.notify();
              });
            })));
    content.push_child(into_any_element(caption(fmt::format("clicks: {}", m.button_clicks))));
    return content;
  }

  // --- Checkboxes

  static checkbox::Checkbox styled_checkbox(ElementId id, CheckboxState state, bool disabled, const char* a11y_label,
                                            std::string label) {
    auto indicator_styles = [](checkbox::CheckboxIndicatorStyles styles) {
      styles.checked = refinement(StyleBuilder().background(Fill(k_accent)).border_color(k_accent));
      // Copied after `checked` is filled in, so the order matters. Both states share the accent
      // fill and differ by the mark drawn further down.
      styles.indeterminate = styles.checked;
      styles.disabled = refinement(StyleBuilder().background(Fill(k_disabled)).border_color(k_faint));
      return styles;
    };
    // The box and the checkbox around it are separate elements with their own styles, so state and
    // disabled flag are given to both. The centred flex layout places the mark.
    checkbox::CheckboxIndicator indicator = checkbox::checkbox_indicator()
                                                .state(state)
                                                .disabled(disabled)
                                                .display(Display::Flex)
                                                .align_items(AlignItems::Center)
                                                .justify_content(AlignContent::Center)
                                                .size(sized(16, 16))
                                                .corner_radii(AbsoluteLength(px(3)))
                                                .border_widths(AbsoluteLength(px(2)))
                                                .border_color(k_muted)
                                                .background(Fill(k_surface))
                                                .styles(indicator_styles);
    // The mark lies on the accent fill normally and on the disabled fill otherwise, so its colour
    // changes along with the fill.
    const Hsla mark_color = disabled ? k_muted : k_surface;
    // An unchecked box matches neither branch and stays empty.
    if (state == CheckboxState::Checked) {
      TextStyleRefinement mark = text_of(mark_color, 12);
      mark.font_weight = FontWeight::bold();
      // Makes the line as tall as the font, so no extra leading pushes the check mark off the
      // centre of the small box.
      mark.line_height = relative(1);
      // `auto(...)` moves the indicator into a temporary first, so the call chain does not work on
      // the same variable that is being assigned.
      indicator = auto(std::move(indicator)).child(div().text(mark).child("\u2713"));
    } else if (state == CheckboxState::Indeterminate) {
      indicator = auto(std::move(indicator)).child(div().size(sized(8, 2)).background(Fill(mark_color)));
    }
    checkbox::Checkbox built = checkbox::checkbox(std::move(id))
                                   .state(state)
                                   .disabled(disabled)
                                   .accessibility_label(SharedString::from_static(a11y_label));
    built = with_focus_ring(labelled_row(std::move(built)), 4);
    // The children are added in reading order: the box, then its label.
    return std::move(built).child(std::move(indicator)).child(SharedString(std::move(label)));
  }

  Div checkboxes(const ControlsModel& m) {
    // Indexed by the checkbox's position in the model, so a checkbox added there needs a label
    // here too.
    static constexpr const char* k_labels[] = {"Option A", "Option B", "Option C"};
    Div content = div();
    for (std::size_t i = 0; i < m.checkboxes.size(); ++i) {
      const CheckboxState state = m.checkboxes[i];
      // The id joins a fixed name with the index, which keeps siblings apart and gives a checkbox
      // the same id in the next frame. The state's name is the visible label, while the entry of
      // `k_labels` goes to assistive technology.
      content.push_child(into_any_element(
          styled_checkbox(ElementId::named_integer(SharedString::from_static("checkbox"), i), state, false,
                          k_labels[i], std::string(state_text(state)))
              .on_change([owner = model, i](CheckboxState requested, const ClickEvent&, Window&, App& app) {
                owner.update(app, [&](ControlsModel& m, Context<ControlsModel>& cx) {
                  // The drawn state is read from the model, so the request takes effect by being
                  // stored here.
                  m.checkboxes[i] = requested;
                  cx.notify();
                });
              })));
    }
    return content;
  }

  // --- Switches

  static switch_::Switch styled_switch(ElementId id, bool checked, bool disabled, const char* a11y_label,
                                       std::string label) {
    // Padding of 2 leaves 32 by 16 inside the 36 by 20 track. The thumb fills that height and has
    // 16 to travel between off and on.
    auto part_styles = [](switch_::SwitchStyles styles) {
      styles.checked = refinement(StyleBuilder().background(Fill(k_accent)).justify_content(AlignContent::FlexEnd));
      // Sets the fill alone and says nothing of the thumb's alignment, which belongs to the
      // checked style.
      styles.disabled = refinement(StyleBuilder().background(Fill(checked_disabled_color())));
      return styles;
    };
    // The thumb stands at the start of the track while off and at its end
    // while on: the track's checked style moves it.
    switch_::SwitchTrack track = switch_::switch_track(ElementId::named_child(id, SharedString::from_static("track")))
                                     .checked(checked)
                                     .disabled(disabled)
                                     .display(Display::Flex)
                                     .align_items(AlignItems::Center)
                                     .justify_content(AlignContent::FlexStart)
                                     .size(sized(36, 20))
                                     .padding(DefiniteLength(px(2)))
                                     .corner_radii(AbsoluteLength(px(10)))
                                     .background(Fill(k_faint))
                                     .styles(part_styles)
                                     .child(switch_::switch_thumb(checked)
                                                .disabled(disabled)
                                                .size(sized(k_thumb, k_thumb))
                                                .corner_radii(AbsoluteLength(px(8)))
                                                .background(Fill(k_surface))
                                                .styles([](switch_::SwitchThumbStyles styles) {
                                                  styles.disabled =
                                                      refinement(StyleBuilder().background(Fill(k_disabled)));
                                                  return styles;
                                                }));
    // `id` is moved from only here, after the track has derived its own id from it. In the other
    // order the track's id would be built from a moved-from value.
    switch_::Switch built = switch_::switch_(std::move(id))
                                .checked(checked)
                                .disabled(disabled)
                                .accessibility_label(SharedString::from_static(a11y_label));
    built = with_focus_ring(labelled_row(std::move(built)), 12);
    return std::move(built).child(std::move(track)).child(SharedString(std::move(label)));
  }

  // The disabled track takes this colour whether the switch is on or off, the same one as the
  // empty part of the progress bars and sliders.
  static constexpr Hsla checked_disabled_color() { return k_rail; }

  Div switches(const ControlsModel& m) {
    // Indexed like the checkbox labels: a switch added to the model needs an entry here.
    static constexpr const char* k_labels[] = {"Switch A", "Switch B"};
    Div content = div();
    for (std::size_t i = 0; i < m.switches.size(); ++i) {
      const bool on = m.switches[i];
      content.push_child(into_any_element(
          styled_switch(ElementId::named_integer(SharedString::from_static("switch"), i), on, false, k_labels[i],
                        on ? "On" : "Off")
              .on_change([owner = model, i](bool requested, const ClickEvent&, Window&, App& app) {
                owner.update(app, [&](ControlsModel& m, Context<ControlsModel>& cx) {
                  // Stores the requested value, not the opposite of the stored one, so the model
                  // ends up with what the switch asked for.
                  m.switches[i] = requested;
                  cx.notify();
                });
              })));
    }
    return content;
  }

  // --- Disabled controls

  // The container counts the left presses that reach it: the disabled button
  // and switch keep theirs, the disabled checkbox lets them through.
  Div disabled_controls(const ControlsModel& m) {
    // Written once and used twice, as the group's accessible value and as the visible caption, so
    // the two cannot differ.
    const std::string count = fmt::format("presses: {}", m.disabled_presses);
    Div container =
        div()
            .id("disabled-controls")
            .role(A11yRole::Group)
            .aria_label(SharedString::from_static("Disabled controls"))
            .aria_value(SharedString(count))
            .padding(DefiniteLength(px(6)))
            .border_widths(AbsoluteLength(px(1)))
            .border_color(k_faint)
            .border_style(BorderStyle::Dashed)
            .corner_radii(AbsoluteLength(px(8)))
            .on_mouse_down(MouseButton::Left, [owner = model](const MouseDownEvent&, Window&, App& app) {
              // The handler is on the container itself, so presses on its padding and on the
              // caption count as well as those a child lets through.
              owner.update(app, [](ControlsModel& m, Context<ControlsModel>& cx) {
                ++m.disabled_presses;
                cx.notify();
              });
            })
            .child(styled_button("button-disabled", "Disabled", "Disabled button").disabled(true))
            .child(styled_checkbox("checkbox-disabled", CheckboxState::Checked, true, "Disabled checkbox", "Checked"))
            .child(styled_switch("switch-disabled", true, true, "Disabled switch", "On"))
            .child(caption(count));
    // `row` receives this plain wrapper, and the dashed container stays a child with its own flex
    // layout and gap.
    Div wrapper = div();
    wrapper.push_child(into_any_element(
        std::move(container).display(Display::Flex).align_items(AlignItems::Center).gap(DefiniteLength(px(12)))));
    return wrapper;
  }

  // --- Progress

  static Div progress_bar(ElementId id, float value, bool indeterminate, const char* a11y_label,
                          std::string label) {
    // A bar whose width is the value's share of the track; an indeterminate
    // one shows a pale block in the middle, since there is no value to show.
    Div bar = indeterminate ? div().size(Size<Length>{fraction(0.4f), fraction(1)}).background(Fill(k_accent_soft))
                            : div().size(Size<Length>{fraction(value / 100), fraction(1)}).background(Fill(k_accent));
    // The fill is a child of the 88 wide track, so its fractions are shares of that width: 42.5
    // gives 0.425, or 37.4 pixels. Centring applies only to the indeterminate block, which takes
    // 0.4 of the width; a real value has to grow from the start.
    progress::Progress indicator = progress::progress(std::move(id))
                                       .value(value)
                                       .indeterminate(indeterminate)
                                       .accessibility_label(SharedString::from_static(a11y_label))
                                       .display(Display::Flex)
                                       .justify_content(indeterminate ? AlignContent::Center : AlignContent::FlexStart)
                                       .size(sized(88, 8))
                                       .overflow(Overflow::Hidden)
                                       .corner_radii(AbsoluteLength(px(4)))
                                       .background(Fill(k_rail))
                                       .child(std::move(bar).corner_radii(AbsoluteLength(px(4))));
    // Stacks the caption under the bar.
    return div()
        .display(Display::Flex)
        .flex_direction(FlexDirection::Column)
        .gap(DefiniteLength(px(4)))
        .child(std::move(indicator))
        .child(caption(std::move(label)));
  }

  static Div progress_bars() {
    // The values are constants, which is why this row needs no model: empty, a fractional value,
    // full, and no known value.
    return div()
        .child(progress_bar("progress-0", 0, false, "Progress at 0", "0 %"))
        .child(progress_bar("progress-42", 42.5f, false, "Progress at 42.5", "42.5 %"))
        .child(progress_bar("progress-100", 100, false, "Progress at 100", "100 %"))
        .child(progress_bar("progress-busy", 0, true, "Progress, indeterminate", "indeterminate"));
  }

  // --- Sliders

  // One slider laid out along `axis`: the indicator spans the whole track,
  // so the track's length is the value scale, and the fill and the thumbs
  // stand at the state's thumb fractions.
  static AnyElement styled_slider(const Entity<SliderState>& state, Axis axis, const char* a11y_label, Window& window,
                                  App& app) {
    const SliderState& s = app.read_entity(state);
    // Positions along the track as fractions, not amounts. The state has already applied its range
    // and scale, so the drawing below is the same for linear and logarithmic sliders.
    const float start = s.thumb_start();
    const float end = s.thumb_end();
    const bool span = s.amount().is_span();
    const bool horizontal = axis == Axis::Horizontal;
    const float length = horizontal ? k_slider_length : k_vertical_length;

    // The fill covers the part between the two fractions. On the horizontal slider from 20 to 70
    // out of 100 it starts at 0.2 and is 0.5 wide, that is 32 and 80 pixels of 160. The vertical
    // one is measured from the bottom, so that larger amounts stand higher.
    Div fill = horizontal ? placed(div().size(Size<Length>{fraction(end - start), fraction(1)}), fraction(start),
                                   px_length(0))
                          : placed(div().size(Size<Length>{fraction(1), fraction(end - start)}), px_length(0),
                                   std::nullopt, fraction(start));
    // The bar is 4 thick and inset by 7, which centres it in the 18 thick track: 7 + 4 + 7.
    slider::SliderIndicator indicator =
        horizontal ? placed(slider::SliderIndicator(state).size(Size<Length>{fraction(1), px_length(4)}), px_length(0),
                            px_length(7))
                   : placed(slider::SliderIndicator(state).size(Size<Length>{px_length(4), fraction(1)}), px_length(7),
                            px_length(0));
    // The fill goes inside the indicator, so its fractions count along the full track length.
    indicator = std::move(indicator)
                    .corner_radii(AbsoluteLength(px(2)))
                    .background(Fill(k_rail))
                    .child(std::move(fill).corner_radii(AbsoluteLength(px(2))).background(Fill(k_accent)));

    auto thumb = [&](bool is_start, float at) {
      // Half a thumb is taken off so that its centre, not its edge, marks the value: 0.4 of 160
      // gives 56, and the thumb is centred on 64. Vertical offsets count down from the top, hence
      // `1 - at`: 0.6 of 100 gives 32, with the centre 40 from the top and 60 from the bottom. At
      // the ends a thumb reaches 8 beyond the track.
      const float offset = horizontal ? at * length - k_thumb / 2 : (1 - at) * length - k_thumb / 2;
      slider::SliderThumb part = slider::SliderThumb(state, is_start).axis(axis);
      // The fixed inset of 1 centres the 16 wide thumb across the 18 thick track.
      part = horizontal ? placed(std::move(part), px_length(offset), px_length(1))
                        : placed(std::move(part), px_length(1), px_length(offset));
      return std::move(part)
          .size(sized(k_thumb, k_thumb))
          .corner_radii(AbsoluteLength(px(k_thumb / 2)))
          .border_widths(AbsoluteLength(px(2)))
          .border_color(k_accent)
          .background(Fill(k_surface));
    };
    // The relative position makes the track the reference for the absolute insets of the indicator
    // and thumbs. Without it they would be placed against some outer element.
    slider::SliderTrack track = slider::SliderTrack(state)
                                    .axis(axis)
                                    .position(Position::Relative)
                                    .size(horizontal ? sized(length, 18) : sized(18, length))
                                    .child(std::move(indicator));
    if (span)
      track = auto(std::move(track)).child(thumb(true, start));
    // A single value is drawn with the end thumb alone; the start thumb above is for spans.
    track = auto(std::move(track)).child(thumb(false, end));

    // The slider is rendered by hand, not added as a child, because the label below has to be
    // written on the finished root element. This is why the window and app are passed down through
    // the slider functions.
    Stateful<Div> root = slider::Slider(state).axis(axis).child(std::move(track)).render(window, app);
    // The slider's node carries the gallery's name for it.
    root.interactivity().extras().aria().label = SharedString::from_static(a11y_label);
    return into_any_element(std::move(root));
  }

  static std::string amount_text(const SliderState& s) {
    // A span shows both ends, such as "20 – 70". A single amount is read from `end()`, in line
    // with the end thumb that marks it.
    if (s.amount().is_span())
      return fmt::format("{} \u2013 {}", slider_number(s.amount().start()), slider_number(s.amount().end()));
    return slider_number(s.amount().end());
  }

  static Div labelled_slider(const Entity<SliderState>& state, Axis axis, const char* a11y_label, Window& window,
                             App& app) {
    Div slot = div().display(Display::Flex).align_items(AlignItems::Center).gap(DefiniteLength(px(8)));
    slot.push_child(styled_slider(state, axis, a11y_label, window, app));
    // The caption has a fixed width, so a change from "9" to "10" does not alter the width of the
    // slot.
    slot.push_child(into_any_element(
        caption(amount_text(app.read_entity(state)), k_ink).size(Size<Length>{px_length(64), Length::automatic()})));
    return slot;
  }

  Div sliders(const ControlsModel& m, Window& window, App& app) {
    // The horizontal sliders are stacked in a column, and the vertical one stands beside it.
    Div column = div()
                     .display(Display::Flex)
                     .flex_direction(FlexDirection::Column)
                     .gap(DefiniteLength(px(10)))
                     .child(labelled_slider(m.single, Axis::Horizontal, "Single value", window, app))
                     .child(labelled_slider(m.span, Axis::Horizontal, "Span", window, app))
                     .child(labelled_slider(m.logarithmic, Axis::Horizontal, "Logarithmic, 1 to 1000", window, app));
    return div().child(std::move(column)).child(labelled_slider(m.vertical, Axis::Vertical, "Vertical", window, app));
  }
};

Entity<SliderState> new_slider(App& app, SliderState state) {
  // Moves the configured state into the new entity, so the callback can serve for one call only.
  return app.new_entity<SliderState>([&](Context<SliderState>&) { return std::move(state); });
}

}  // namespace

AnyView make_controls_view(App& app) {
  // The slider entities come first because the model holds handles to them. Members not named here
  // keep their default values. The logarithmic range starts at 1, since a logarithmic scale has no
  // place for 0.
  ControlsModel initial{
      .single = new_slider(app, SliderState().min(0).max(100).step(1).default_amount(40)),
      .span = new_slider(app, SliderState().min(0).max(100).step(1).default_amount(slider::SliderAmount::span(20, 70))),
      .vertical = new_slider(app, SliderState().min(0).max(100).step(5).default_amount(60)),
      .logarithmic = new_slider(
          app, SliderState().scale(slider::ValueScale::Logarithmic).min(1).max(1000).step(1).default_amount(100)),
  };
  Entity<ControlsModel> model =
      app.new_entity<ControlsModel>([&](Context<ControlsModel>&) { return std::move(initial); });
  // Being a tab stop lets the Tab handling in `render` come back to this button. The handle is
  // made here and not in `render`, so it outlasts a single frame.
  FocusHandle first = FocusHandle(app.focus_handles()).tab_stop(true);
  return AnyView(app.new_entity<ControlsView>(
      [&](Context<ControlsView>&) { return ControlsView{std::move(model), std::move(first)}; }));
}

std::optional<Entity<ControlsModel>> controls_model(App& app, const AnyView& root) {
  // The downcast succeeds only when the root is a `ControlsView`, so a root of another type gives
  // no model.
  std::optional<Entity<ControlsView>> view = root.entity().downcast<ControlsView>();
  if (!view)
    return std::nullopt;
  // Returns a handle to the model that the view draws from, so changes made through it reach the
  // shown controls.
  return view->read(app).model;
}

}  // namespace fendrel_base::gallery
