// The "toggles" view. The first frame is the same whenever it is drawn:
// every control starts at rest (a spring's first frame is its target), the
// scrollbars show only while scrolling, and the streamed reply starts only
// when "Stream reply" is pressed. Each change handler prints a line such as
// "checkbox stage: true", "switch wrap: false", "slider font-size: 40" or
// "slider line-range: 20..70", flushed at once so a watching test sees it.
#include "toggles_view.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/button/button.h"
#include "fendrel_base/text/state.h"
#include "fendrel_component/checkbox.h"
#include "fendrel_component/scroll/scrollable.h"
#include "fendrel_component/slider.h"
#include "fendrel_component/switch.h"
#include "fendrel_component/text/compat.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::gallery {

namespace {

using namespace fendrel;
using namespace std::chrono_literals;
using fendrel_base::slider::SliderAmount;
using fendrel_base::slider::SliderEvent;
using fendrel_base::text::text_view::TextViewState;
using styled::ComponentSize;
using theme::Theme;

// Must stay in static storage, because render hands it to SharedString::from_static.
constexpr std::string_view k_toggles_sample =
    "### Review\n"
    "\n"
    "| File | Added | Removed |\n"
    "|---|---|---|\n"
    "| main.cpp | 12 | 3 |\n"
    "| view.cpp | 40 | 18 |\n"
    "\n"
    "```cpp\n"
    "int main() { return 0; }\n"
    "```\n";

// The chunks are joined with nothing between them, so each one carries its own trailing space or
// line break. The "\n\n" that ends the fifth chunk closes the paragraph before the list items of
// the sixth.
constexpr std::array<std::string_view, 6> k_toggles_reply{
    "The change ", "adds a **switch** ", "to the settings page ", "and a check box ", "to the commit form.\n\n",
    "- tests pass\n- docs updated\n"};

// The check boxes the user can toggle, by the name they print under.
enum TogglesBox : std::size_t { StageAll, SignOff, SizeXs, SizeS, SizeM, SizeL, Markdown, Push, BoxCount };
// The switches the user can toggle.
enum TogglesSwitch : std::size_t { Wrap, Compact, LeftLabel, Custom, SwitchCount };

// Indexed by TogglesBox, so the order must follow the enum: SizeXs is 2 and finds "size-xs". A
// name too many fails to compile, but a name too few compiles and leaves an empty name at the end.
constexpr std::array<std::string_view, BoxCount> k_box_names{"stage", "sign-off", "size-xs", "size-s",
                                                             "size-m", "size-l", "markdown", "push"};
// The same rule holds here for TogglesSwitch: LeftLabel is 2 and finds "left-label".
constexpr std::array<std::string_view, SwitchCount> k_switch_names{"wrap", "compact", "left-label", "custom"};

Length toggles_px(float value) { return Length(px(value)); }

TextStyleRefinement toggles_text(const Theme& theme, Hsla color, float size = 13) {
  TextStyleRefinement text;
  text.font_family = theme.font_family;
  text.font_size = AbsoluteLength(px(size));
  text.color = color;
  return text;
}

// Text and line break go out in one call. When stdout is a pipe it is usually block buffered, so
// without the flush a line could sit in the buffer until much later or until exit.
void toggles_print(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// The "g" format drops trailing zeros, so 40.0f prints as "40" and 0.5f as "0.5". It keeps six
// significant digits, ample for sliders that run from 0 to 100 in steps of 1.
std::string toggles_number(float value) { return fmt::format("{:g}", value); }

// The title goes in as the first child, so whatever the caller pushes afterwards stands below it
// with the same 10 px gap. The width is fixed and the height follows the content. The title is
// copied into a string, so the caller's view need not outlive the column.
Div toggles_column(const Theme& theme, std::string_view title, float width) {
  Div column = div()
                   .display(Display::Flex)
                   .flex_direction(FlexDirection::Column)
                   .gap(DefiniteLength(px(10)))
                   .size(Size<Length>{toggles_px(width), Length::automatic()});
  column.push_child(into_any_element(
      div().text(toggles_text(theme, theme.colors.muted_foreground, 12)).child(SharedString(std::string(title)))));
  return column;
}

// Render rebuilds all elements from this state, so whatever must survive a redraw is a member.
// Check boxes and switches are plain flags that the view writes itself, while the sliders and the
// reply are entities with their own state, which the view reads and watches.
struct TogglesView {
  // By index: "stage" is on, "sign-off" off, the four sizes on, "markdown" off and "push" on. A
  // new enumerator in the middle shifts these values as well as the names.
  std::array<bool, BoxCount> boxes{true, false, true, true, true, true, false, true};
  std::array<bool, SwitchCount> switches{true, false, false, true};
  Entity<slider::SliderState> font_size;
  Entity<slider::SliderState> line_range;
  Entity<TextViewState> reply;
  ScrollHandle menu;
  // Filled in make_toggles_view and stored here so that the subscriptions last as long as the view
  // does.
  std::vector<Subscription> subscriptions;
  // Still holds the task after a reply has finished, so it does not tell whether one is running;
  // `streaming` does.
  std::optional<Task<void>> feeding;
  bool streaming = false;

  Div render(Window&, Context<TogglesView>& cx) {
    const Theme& theme = Theme::global(cx.app());
    const theme::ThemeColor& c = theme.colors;
    // The handlers below are stored in elements and can run after render has returned. They hold
    // the view weakly, so an element does not keep it alive, and each must upgrade the reference
    // before touching the view.
    const WeakEntity<TogglesView> weak = cx.weak_entity();

    // Works in two stages: calling it with a box returns the handler for that box. The inner
    // lambda copies `weak` and `which`, because the outer one is a local of render and is gone by
    // the time of a click. Ticking SignOff prints "checkbox sign-off: true", sets boxes[1] and
    // asks for a redraw.
    auto box_handler = [weak](TogglesBox which) {
      return [weak, which](const bool& value, Window&, App& app) {
        toggles_print(fmt::format("checkbox {}: {}", k_box_names[which], value));
        // The line above is printed even if the view is gone; only the state change depends on the
        // upgrade.
        if (std::optional<Entity<TogglesView>> view = weak.upgrade())
          view->update(app, [&](TogglesView& v, Context<TogglesView>& vcx) {
            // The box is drawn from this flag through checked(), so without the write the next
            // render would hand the old value back to the control.
            v.boxes[which] = value;
            vcx.notify();
          });
      };
    };
    // Follows the same path as box_handler, but with the switches' own names and flags. The
    // separate enum types keep a box index from being passed here by mistake.
    auto switch_handler = [weak](TogglesSwitch which) {
      return [weak, which](const bool& value, Window&, App& app) {
        toggles_print(fmt::format("switch {}: {}", k_switch_names[which], value));
        if (std::optional<Entity<TogglesView>> view = weak.upgrade())
          view->update(app, [&](TogglesView& v, Context<TogglesView>& vcx) {
            v.switches[which] = value;
            vcx.notify();
          });
      };
    };
    // Captures by reference, which is fine only because it is called during this render and never
    // stored. What outlives the render is the handler from box_handler, and that holds copies.
    auto box = [&](TogglesBox which, const char* id) {
      return checkbox::Checkbox(id).checked(boxes[which]).on_change(box_handler(which));
    };

    // Check boxes: each size, the states, plain and markdown labels, and
    // children under a label.
    Div boxes_column = toggles_column(theme, "Check boxes", 230);
    boxes_column.push_child(into_any_element(box(StageAll, "toggles-stage").label(SharedString::from_static("Stage all changes"))));
    boxes_column.push_child(into_any_element(box(SignOff, "toggles-sign-off").label(SharedString::from_static("Sign off"))));
    Div sizes = div().display(Display::Flex).align_items(AlignItems::FlexStart).gap(DefiniteLength(px(12)));
    // Three parallel arrays, read with one index: i = 1 joins SizeS and ComponentSize::Small with
    // "toggles-size-s" and the label "S". Change them together.
    const std::array<std::pair<TogglesBox, ComponentSize>, 4> size_boxes{
        {{SizeXs, ComponentSize::XSmall}, {SizeS, ComponentSize::Small}, {SizeM, ComponentSize::Medium},
         {SizeL, ComponentSize::Large}}};
    const std::array<const char*, 4> size_ids{"toggles-size-xs", "toggles-size-s", "toggles-size-m", "toggles-size-l"};
    const std::array<const char*, 4> size_labels{"XS", "S", "M", "L"};
    for (std::size_t i = 0; i < size_boxes.size(); ++i)
      sizes.push_child(into_any_element(box(size_boxes[i].first, size_ids[i])
                                            .with_size(size_boxes[i].second)
                                            .label(SharedString::from_static(size_labels[i]))));
    boxes_column.push_child(into_any_element(std::move(sizes)));
    // The disabled boxes are built without `box`: they have no flag in `boxes` and no handler, so
    // their state is fixed here and they print nothing.
    boxes_column.push_child(into_any_element(
        checkbox::Checkbox("toggles-disabled-off").disabled(true).label(SharedString::from_static("Amend (disabled)"))));
    boxes_column.push_child(into_any_element(checkbox::Checkbox("toggles-disabled-on")
                                                 .disabled(true)
                                                 .checked(true)
                                                 .label(SharedString::from_static("Locked (disabled)"))));
    // The label is a markdown view and not a string, so the name for assistive technology is given
    // separately, without the asterisks.
    boxes_column.push_child(into_any_element(
        box(Markdown, "toggles-markdown")
            .accessibility_label(SharedString::from_static("Accept the licence terms"))
            .label(text::compat::TextView::markdown(SharedString::from_static("toggles-markdown-label"),
                                                    SharedString::from_static("Accept the **licence** terms")))));
    boxes_column.push_child(into_any_element(
        box(Push, "toggles-push")
            .label(SharedString::from_static("Push after commit"))
            .child(div()
                       .text(toggles_text(theme, c.muted_foreground, 12))
                       .child(SharedString::from_static("Runs git push once the commit lands")))));

    // Switches: both sizes, the label on either side, disabled on and off
    // and a colour of its own.
    Div switches_column = toggles_column(theme, "Switches", 200);
    switches_column.push_child(into_any_element(switch_::Switch("toggles-wrap")
                                                    .checked(switches[Wrap])
                                                    .label(SharedString::from_static("Wrap lines"))
                                                    .on_change(switch_handler(Wrap))));
    switches_column.push_child(into_any_element(switch_::Switch("toggles-compact")
                                                    .with_size(ComponentSize::Small)
                                                    .checked(switches[Compact])
                                                    .label(SharedString::from_static("Compact rows"))
                                                    .on_change(switch_handler(Compact))));
    switches_column.push_child(into_any_element(switch_::Switch("toggles-left-label")
                                                    .checked(switches[LeftLabel])
                                                    .label_side(switch_::Side::Left)
                                                    .label(SharedString::from_static("Label on the left"))
                                                    .on_change(switch_handler(LeftLabel))));
    // Like the disabled check boxes, the two disabled switches have no enumerator and no handler.
    switches_column.push_child(into_any_element(switch_::Switch("toggles-disabled-on")
                                                    .checked(true)
                                                    .disabled(true)
                                                    .label(SharedString::from_static("Disabled on"))));
    switches_column.push_child(into_any_element(switch_::Switch("toggles-disabled-off")
                                                    .disabled(true)
                                                    .label(SharedString::from_static("Disabled off"))));
    // The colour is a literal, so unlike the colours taken from `c` it stays the same when the
    // theme changes.
    switches_column.push_child(into_any_element(switch_::Switch("toggles-custom")
                                                    .checked(switches[Custom])
                                                    .color(Hsla{0.38f, 0.6f, 0.42f, 1})
                                                    .label(SharedString::from_static("Custom colour"))
                                                    .on_change(switch_handler(Custom))));

    // Sliders.
    Div sliders_column = toggles_column(theme, "Sliders", 220);
    // A slider with a single value is read through end(), here and in the change handler alike.
    // The text is made anew at each render, so it follows the slider only because the view is
    // notified of slider changes.
    sliders_column.push_child(into_any_element(
        div().text(toggles_text(theme, c.foreground)).child(SharedString(fmt::format(
            "Font size {}", toggles_number(font_size.read(cx.app()).amount().end()))))));
    // A block around each slider keeps it from growing down the column.
    sliders_column.push_child(into_any_element(
        div().child(slider::Slider(font_size).accessibility_label(SharedString::from_static("Font size")))));
    const SliderAmount range = line_range.read(cx.app()).amount();
    sliders_column.push_child(into_any_element(div().text(toggles_text(theme, c.foreground)).child(SharedString(
        fmt::format("Lines {} to {}", toggles_number(range.start()), toggles_number(range.end()))))));
    sliders_column.push_child(into_any_element(
        div().child(slider::Slider(line_range).accessibility_label(SharedString::from_static("Line range")))));

    // A scrollable area of 50 rows, and a menu-like list scrolled by a
    // handle of its own with the overlay scrollbar over it.
    Div rows = div()
                   .display(Display::Flex)
                   .flex_direction(FlexDirection::Column)
                   .size(Size<Length>{toggles_px(220), toggles_px(150)})
                   .background(Fill(c.list_background))
                   .text(toggles_text(theme, c.foreground));
    for (std::size_t row = 0; row < 50; ++row) {
      // 50 rows of 22 px need 1100 px in a column 150 px high. Without a shrink factor of 0, flex
      // layout would squeeze the rows to fit and leave nothing to scroll.
      Div line = div()
                     .flex_shrink(0.0f)
                     .size(Size<Length>{Length::automatic(), toggles_px(22)})
                     .display(Display::Flex)
                     .align_items(AlignItems::Center)
                     .background(Fill(row % 2 == 0 ? c.list_background : c.list_even_background))
                     .child(SharedString(fmt::format("Row {}", row + 1)));
      line.style().padding.left = DefiniteLength(px(8));
      rows.push_child(into_any_element(std::move(line)));
    }
    // The border sits on this outer box, so it stays put while the rows scroll inside it. No
    // scroll handle is passed here, unlike for the menu below.
    sliders_column.push_child(into_any_element(
        div()
            .role(A11yRole::ScrollView)
            .aria_label(SharedString::from_static("Rows"))
            .border_widths(AbsoluteLength(px(1)))
            .border_color(c.border)
            .id(ElementId::name(SharedString::from_static("toggles-rows-box")))
            .child(scroll::scrollable::scrollable(std::move(rows), scroll::scrollable::ScrollbarAxis::Vertical))));
    // `menu` is a member, so the scroll position survives redraws. The same handle must be given
    // to track_scroll here and to the scrollbar below, or the bar would not belong to this list.
    Stateful<Div> menu_list = div()
                                  .display(Display::Flex)
                                  .flex_direction(FlexDirection::Column)
                                  .size(Size<Length>{toggles_px(160), toggles_px(110)})
                                  .background(Fill(c.popover_background))
                                  .border_widths(AbsoluteLength(px(1)))
                                  .border_color(c.border)
                                  .text(toggles_text(theme, c.popover_foreground))
                                  .overflow_y_scroll()
                                  .track_scroll(menu)
                                  .id(ElementId::name(SharedString::from_static("toggles-menu")));
    menu_list.style().position = Position::Relative;
    // The entries have no id and no handler. Eight of them at 24 px make 192 px in a box 110 px
    // high, which is what makes the list scroll; as with the rows, the shrink factor of 0 keeps
    // their height.
    for (const char* item : {"Cut", "Copy", "Paste", "Rename", "Duplicate", "Move to trash", "Reveal", "Properties"}) {
      Div entry = div().flex_shrink(0.0f).size(Size<Length>{Length::automatic(), toggles_px(24)}).child(
          SharedString::from_static(item));
      entry.style().padding.left = DefiniteLength(px(10));
      entry.style().padding.top = DefiniteLength(px(4));
      menu_list.push_child(into_any_element(std::move(entry)));
    }
    sliders_column.push_child(into_any_element(scroll::scrollable::ScrollableElement::scrollbar(
        std::move(menu_list), menu, scroll::scrollable::ScrollbarAxis::Vertical)));

    // The text views.
    Div texts_column = toggles_column(theme, "Text views", 260);
    // This text never changes, so the view is given it afresh at each render under a fixed id. The
    // reply further down is built on an entity instead, because its text grows between renders.
    texts_column.push_child(into_any_element(
        div().text(toggles_text(theme, c.foreground, 14)).child(text::compat::TextView::markdown(
            SharedString::from_static("toggles-sample"), SharedString::from_static(k_toggles_sample)).style(
                text::style::TextViewStyle{}))));
    // The button is not disabled while a reply runs; only its caption changes. A further press
    // still reaches start_stream, which ignores it. The accessibility label stays "Stream reply"
    // in both states, so the button can be found by one name throughout.
    fendrel_base::button::Button stream =
        fendrel_base::button::button(ElementId::name(SharedString::from_static("toggles-stream")))
            .accessibility_label(SharedString::from_static("Stream reply"))
            .size(Size<Length>{toggles_px(110), toggles_px(26)})
            .background(Fill(c.button_primary_background))
            .corner_radii(AbsoluteLength(theme.radius))
            .on_click([weak](const ClickEvent&, Window&, App& app) {
              // start_stream needs the view's own context to notify and to spawn, so it is called
              // from inside an update.
              if (std::optional<Entity<TogglesView>> view = weak.upgrade())
                view->update(app, [](TogglesView& v, Context<TogglesView>& vcx) { v.start_stream(vcx); });
            })
            .child(div().text(toggles_text(theme, c.button_primary_foreground)).child(
                SharedString::from_static(streaming ? "Streaming…" : "Stream reply")));
    texts_column.push_child(into_any_element(std::move(stream)));
    texts_column.push_child(into_any_element(
        div().text(toggles_text(theme, c.foreground, 14)).child(text::compat::TextView(reply).stream_fade(true))));

    // The columns take 230 + 200 + 220 + 260 = 910 px; three gaps of 24 and 16 of padding on both
    // sides bring the width needed to 1014 px.
    return div()
        .display(Display::Flex)
        .gap(DefiniteLength(px(24)))
        .padding(DefiniteLength(px(16)))
        .size(Size<Length>{Length(relative(1)), Length(relative(1))})
        .background(Fill(c.background))
        .text(toggles_text(theme, c.foreground))
        .child(std::move(boxes_column))
        .child(std::move(switches_column))
        .child(std::move(sliders_column))
        .child(std::move(texts_column));
  }

  // Feeds the reply a chunk every 120 ms; pressing again while it runs
  // changes nothing.
  void start_stream(Context<TogglesView>& cx) {
    // Without this guard a second press would wipe the half-written reply and replace the task
    // that is still feeding it.
    if (streaming)
      return;
    streaming = true;
    toggles_print("stream: started");
    // The old text has to go first, since the chunks are appended: the opening hint or the
    // previous reply would otherwise stand in front of the new one.
    reply.update(cx.app(), [](TextViewState& s, Context<TextViewState>& scx) {
      s.set_text("", scx);
      s.set_streaming(true, scx);
    });
    // Redraws the button with its "Streaming…" caption before the first chunk arrives.
    cx.notify();
    // The coroutine takes what it needs as parameters and captures nothing. Parameters are kept in
    // the coroutine's frame, while captures belong to the lambda object, which may be gone once
    // the coroutine has first been suspended. On a later run, emplace replaces the finished task
    // of the run before.
    feeding.emplace(cx.spawn([](WeakEntity<TogglesView> weak, AsyncApp async) -> Task<void> {
      // The wait comes before each chunk, so the first shows after about 120 ms and the sixth
      // after about 720 ms. `chunk` stays valid across the wait because it views static text.
      for (std::string_view chunk : k_toggles_reply) {
        co_await async.background_executor().timer(120ms);
        // The view may go away during any wait, so it is reached anew for each chunk. The lambda
        // returns true only to mark that it ran; an update that yields no value becomes false.
        const bool fed = async.update_entity(weak, [chunk](TogglesView& v, Context<TogglesView>& vcx) {
          v.reply.update(vcx.app(), [chunk](TextViewState& s, Context<TextViewState>& scx) {
            s.append_text(chunk, scx);
          });
          return true;
        }).value_or(false);
        // Ends the task without printing "stream: done", so that line stands only for a reply fed
        // to its end.
        if (!fed)
          co_return;
      }
      // The closing steps share one update. Clearing `streaming` is what lets start_stream accept
      // another press, and "stream: done" is printed after that, so whoever waits for the line can
      // press again. The result is dropped because nothing follows that depends on it.
      static_cast<void>(async.update_entity(weak, [](TogglesView& v, Context<TogglesView>& vcx) {
        v.reply.update(vcx.app(), [](TextViewState& s, Context<TextViewState>& scx) { s.set_streaming(false, scx); });
        v.streaming = false;
        toggles_print("stream: done");
        vcx.notify();
        return true;
      }));
    }));
  }
};

// The builder moves `state` out through a reference, so it relies on being run once and before
// new_entity returns.
Entity<slider::SliderState> toggles_slider(App& app, slider::SliderState state) {
  return app.new_entity<slider::SliderState>([&](Context<slider::SliderState>&) { return std::move(state); });
}

}  // namespace

// The slider and reply entities are made before the view, because the view stores them and its
// builder subscribes to them.
AnyView make_toggles_view(App& app) {
  Entity<slider::SliderState> font_size = toggles_slider(app, slider::SliderState().min(0).max(100).step(1).default_amount(40));
  Entity<slider::SliderState> line_range =
      toggles_slider(app, slider::SliderState().min(0).max(100).step(1).default_amount(SliderAmount::span(20, 70)));
  Entity<TextViewState> reply = TextViewState::create(app, false, "Press *Stream reply* for an answer.");
  return AnyView(app.new_entity<TogglesView>([&](Context<TogglesView>& cx) {
    // Names only the members without a fitting default; `boxes`, `switches` and `streaming` keep
    // the values from their declarations. Designated initialisers must follow the order of
    // declaration, so moving a member in the struct means moving it here too.
    TogglesView view{.font_size = font_size, .line_range = line_range, .reply = reply, .menu = {},
                     .subscriptions = {}, .feeding = std::nullopt};
    // Only a Changed event prints, but every kind of event redraws the view. Moving the slider to
    // 41 prints "slider font-size: 41".
    view.subscriptions.push_back(cx.subscribe<SliderEvent>(font_size, [](TogglesView&, Entity<slider::SliderState>,
                                                            const SliderEvent& event, Context<TogglesView>& vcx) {
      if (event.kind == SliderEvent::Kind::Changed)
        toggles_print(fmt::format("slider font-size: {}", toggles_number(event.amount.end())));
      vcx.notify();
    }));
    // Prints both ends even if only one has moved: pulling the lower one from 20 to 25 gives
    // "slider line-range: 25..70".
    view.subscriptions.push_back(cx.subscribe<SliderEvent>(line_range, [](TogglesView&, Entity<slider::SliderState>,
                                                             const SliderEvent& event, Context<TogglesView>& vcx) {
      if (event.kind == SliderEvent::Kind::Changed)
        toggles_print(fmt::format("slider line-range: {}..{}", toggles_number(event.amount.start()),
                                  toggles_number(event.amount.end())));
      vcx.notify();
    }));
    // Besides the events above, the view observes each slider's state, so a change that notifies
    // without sending a SliderEvent still brings the captions up to date. This path prints
    // nothing.
    view.subscriptions.push_back(
        cx.observe(font_size, [](TogglesView&, Entity<slider::SliderState>, Context<TogglesView>& vcx) { vcx.notify(); }));
    view.subscriptions.push_back(
        cx.observe(line_range, [](TogglesView&, Entity<slider::SliderState>, Context<TogglesView>& vcx) { vcx.notify(); }));
    // While a reply is fed, start_stream notifies the view only at the start and at the end;
    // redraws for the chunks in between come through this observer.
    view.subscriptions.push_back(
        cx.observe(reply, [](TogglesView&, Entity<TextViewState>, Context<TogglesView>& vcx) { vcx.notify(); }));
    return view;
  }));
}

}  // namespace fendrel_component::gallery
