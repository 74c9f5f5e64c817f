// The demo views.
#include "demo_views.h"

#include "demo_interactive.h"
#include "demo_picture_view.h"
#include "demo_list_views.h"

#include <chrono>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "demo_input.h"
#include "fendrel/app/application.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/text.h"
#include "fendrel/fonts/font_system.h"
#include "fendrel/headless/headless_platform.h"
#include "fendrel/headless/headless_window.h"
#include "fendrel/view/view.h"

namespace fendrel::demo {

namespace {

// Builds small element trees as named demo views and opens them, either for a window or for a
// single headless frame that is read back as pixels. Each entry of the k_views table pairs a name
// and a default size with a function that makes the root view, so callers go from a name through
// find_demo_view to that function. The view structs here build a new tree of divs on each render
// and keep no drawing state. The counter is the exception in that its number lives in a separate
// entity, which tick_demo_counter changes from outside the view.
constexpr Hsla k_backdrop = hsla(0.6f, 0.15f, 0.95f, 1);
constexpr Hsla k_white = hsla(0, 0, 1, 1);
constexpr Hsla k_red = hsla(0.0f, 0.75f, 0.55f, 1);
constexpr Hsla k_blue = hsla(0.6f, 0.7f, 0.5f, 1);
constexpr Hsla k_green = hsla(0.35f, 0.5f, 0.85f, 1);
constexpr Hsla k_orange = hsla(0.1f, 0.9f, 0.5f, 1);

Size<Length> sized(float width, float height) { return {Length(px(width)), Length(px(height))}; }
// A fraction of 1 takes the parent's whole width, while the height stays fixed in pixels.
Size<Length> full_width(float height) { return {Length(DefiniteLength::from_fraction(1)), Length(px(height))}; }

// Nested flex cards with borders, radii, a gradient and shadows.
struct CardsView {
  Div render(Window&, Context<CardsView>&) {
    Div gradient =
        div()
            .size(full_width(24))
            .corner_radii(AbsoluteLength(px(6)))
            .background(Fill(linear_gradient(90, linear_color_stop(k_red, 0), linear_color_stop(k_blue, 1))));
    // This bar and the gradient above it have no width of their own and follow the column card,
    // which grows with the window's row.
    Div bar = div().size(full_width(40)).corner_radii(AbsoluteLength(px(8))).background(Fill(k_red));
    Div first = div()
                    .display(Display::Flex)
                    .flex_direction(FlexDirection::Column)
                    .flex_grow(1.0f)
                    .gap(DefiniteLength(px(8)))
                    .padding(DefiniteLength(px(12)))
                    .background(Fill(k_white))
                    .border_widths(AbsoluteLength(px(2)))
                    .border_color(k_blue)
                    .corner_radii(AbsoluteLength(px(12)))
                    .shadow_md()
                    .child(std::move(gradient))
                    .child(std::move(bar));
    // The radius of 30 is half the 60 pixel side, which turns the square into a circle; a change
    // of size needs the same change of radius.
    Div circle = div()
                     .size(sized(60, 60))
                     .corner_radii(AbsoluteLength(px(30)))
                     .background(Fill(k_white))
                     .border_widths(AbsoluteLength(px(4)))
                     .border_color(k_orange);
    Div second = div()
                     .display(Display::Flex)
                     .flex_grow(1.0f)
                     .padding(DefiniteLength(px(12)))
                     .background(Fill(k_green))
                     .border_widths(AbsoluteLength(px(1)))
                     .border_color(hsla(0, 0, 0, 0.2f))
                     .corner_radii(AbsoluteLength(px(20)))
                     .child(std::move(circle));
    // Both cards have a flex grow of 1, so they share the free width of this row evenly.
    return div()
        .display(Display::Flex)
        .size(sized(320, 200))
        .padding(DefiniteLength(px(16)))
        .gap(DefiniteLength(px(16)))
        .background(Fill(k_backdrop))
        .child(std::move(first))
        .child(std::move(second));
  }
};

// A bordered area whose column of rows is taller than the area: the rows
// are clipped to the inside of its border.
struct ScrollView {
  Div render(Window&, Context<ScrollView>&) {
    // No height is set on the column, so it takes the height of its rows: 8 rows of 30 pixels make
    // 240, twice the 120 of the area that clips them.
    Div rows = div().display(Display::Flex).flex_direction(FlexDirection::Column);
    for (int i = 0; i < 8; ++i) {
      // Alternating colours make it visible which row the clip edge cuts through.
      const Hsla color = i % 2 == 0 ? k_blue : k_orange;
      rows.push_child(into_any_element(div().size(full_width(30)).background(Fill(color))));
    }
    // The hidden overflow belongs on the bordered area and not on the column, because the column
    // is the part that is too tall.
    Div area = div()
                   .size(sized(160, 120))
                   .overflow(Overflow::Hidden)
                   .border_widths(AbsoluteLength(px(2)))
                   .border_color(hsla(0, 0, 0.2f, 1))
                   .background(Fill(k_white))
                   .child(std::move(rows));
    return div()
        .size(sized(200, 160))
        .padding(DefiniteLength(px(20)))
        .background(Fill(k_backdrop))
        .child(std::move(area));
  }
};

// The state sits in its own entity rather than in CounterView, so that it can be updated and can
// notify without going through the view.
struct Counter {
  int value = 0;
};

// One box per count; reads the counter, so its notify redraws this view.
struct CounterView {
  Entity<Counter> counter;
  Div render(Window&, Context<CounterView>& cx) {
    // Reading through cx is what ties this view to the counter; a value passed in by other means
    // would not bring a redraw on notify.
    const int value = counter.read(cx).value;
    Div row = div()
                  .display(Display::Flex)
                  .gap(DefiniteLength(px(4)))
                  .padding(DefiniteLength(px(8)))
                  .size(sized(160, 80))
                  .background(Fill(k_backdrop));
    // The remainder keeps the row from growing without end: 9 shows nine boxes, 10 shows none and
    // 13 shows three. Nine boxes take 9 * 12 + 8 * 4 = 140 pixels, which fits the 160 less 16 of
    // padding.
    for (int i = 0; i < value % 10; ++i)
      row.push_child(
          into_any_element(div().size(sized(12, 12)).corner_radii(AbsoluteLength(px(3))).background(Fill(k_red))));
    return row;
  }
};

// Text: a wrapped paragraph, a line cut with an ellipsis, underlined,
// struck-through and highlighted runs, and emoji.
struct TextView {
  Div render(Window&, Context<TextView>&) {
    TextStyleRefinement body;
    body.font_family = SharedString::from_static("DejaVu Sans");
    body.font_size = AbsoluteLength(px(14));
    body.color = hsla(0.6f, 0.3f, 0.2f, 1);
    // Starting from a copy of body keeps the font family; the size, weight and colour are then
    // replaced.
    TextStyleRefinement title = body;
    title.font_size = AbsoluteLength(px(18));
    title.font_weight = FontWeight::bold();
    title.color = k_blue;

    HighlightStyle underline;
    underline.underline = UnderlineStyle{px(1), k_red, false};
    HighlightStyle wavy;
    wavy.underline = UnderlineStyle{px(1), k_orange, true};
    HighlightStyle struck;
    struck.strikethrough = StrikethroughStyle{px(1), std::nullopt};
    struck.color = hsla(0, 0, 0.5f, 1);
    HighlightStyle marked;
    marked.background_color = hsla(0.15f, 1, 0.7f, 1);
    // The highlight ranges below are offsets into this string, so any change to the wording means
    // counting them again.
    const char* decorated = "Underlined, wavy, struck and marked words.";
    // Each range is half open: {12, 16} covers the four letters of "wavy" and stops before the
    // comma at 16. The ranges are in ascending order and do not overlap.
    StyledText decorations = StyledText(decorated).with_highlights({
        {{0, 10}, underline},
        {{12, 16}, wavy},
        {{18, 24}, struck},
        {{29, 35}, marked},
    });

    // Only the alignment is set, since the font, size and colour are given on the outer div.
    TextStyleRefinement centred;
    centred.text_align = TextAlign::Center;
    return div()
        .display(Display::Flex)
        .flex_direction(FlexDirection::Column)
        .gap(DefiniteLength(px(8)))
        .size(sized(320, 280))
        .padding(DefiniteLength(px(12)))
        .background(Fill(k_white))
        .text(body)
        .child(div().text(title).child("Text in frames"))
        .child("A paragraph long enough to wrap onto a second and a third row inside the card's width.")
        .child(div()
                   .size(full_width(20))
                   .text_ellipsis()
                   .child("This single line is far too long to fit, so it ends in an ellipsis"))
        .child(std::move(decorations))
        .child("Emoji \U0001F600 \U0001F680 \u2764\uFE0F among words")
        .child(div().text(centred).child("centred"));
  }
};

Entity<Counter> new_counter(App& app, int value) {
  return app.new_entity<Counter>([value](Context<Counter>&) { return Counter{value}; });
}

AnyView make_cards(App& app) {
  return AnyView(app.new_entity<CardsView>([](Context<CardsView>&) { return CardsView{}; }));
}
AnyView make_scroll(App& app) {
  return AnyView(app.new_entity<ScrollView>([](Context<ScrollView>&) { return ScrollView{}; }));
}
AnyView make_text(App& app) {
  return AnyView(app.new_entity<TextView>([](Context<TextView>&) { return TextView{}; }));
}
AnyView make_counter(App& app) {
  // The view gets its own copy of this handle, and tick_demo_counter later takes it from the view
  // to reach the same Counter. The start value of 3 gives a headless picture three boxes.
  Entity<Counter> counter = new_counter(app, 3);
  return AnyView(app.new_entity<CounterView>([&](Context<CounterView>&) { return CounterView{counter}; }));
}

// Names must stay unique, as find_demo_view returns the first match. run_view_window looks up
// "cards" and uses the result without a null check, and it compares against "counter", so those
// two names cannot change here alone. The input view is not in this table.
const DemoView k_views[] = {
    {"cards", "nested flex cards: borders, radii, a gradient and shadows", {Pixels(320), Pixels(200)}, &make_cards},
    {"scroll", "rows clipped to a bordered area", {Pixels(200), Pixels(160)}, &make_scroll},
    {"counter",
     "a counter's boxes; its notify redraws only the window that reads it",
     {Pixels(160), Pixels(80)},
     &make_counter},
    {"interactive",
     "buttons with hover, press and tooltips, nested scrolling, drag and drop, an anchored popover",
     {Pixels(400), Pixels(300)},
     &make_interactive},
    {"text",
     "wrapped, cut, underlined, struck-through and emoji text",
     {Pixels(320), Pixels(280)},
     &make_text},
    // Pictures: every image format, an animation, tinted icons, paths.
    {"pictures",
     "an image of each format, an animated GIF, tinted SVG icons, object fit and a canvas of paths",
     {Pixels(400), Pixels(260)},
     &make_pictures_view},
    // Long lists and motion.
    {"long-list", "100,000 rows of varied heights that follow their end while rows stream in",
     {Pixels(320), Pixels(240)}, &make_long_list},
    {"uniform-list", "10,000 rows of one height, jumping to items", {Pixels(320), Pixels(240)}, &make_uniform_list},
    {"motion", "a spinner and a spring", {Pixels(240), Pixels(100)}, &make_motion},
};

}  // namespace

// The size comes from the caller and may differ from view.size, which serves as the default when
// no size is asked for.
WindowOptions demo_view_options(const DemoView& view, Size<Pixels> size) {
  WindowOptions options;
  options.window_bounds = WindowBounds::windowed({{}, size});
  // The optional titlebar has to be filled before its title can be set through the arrow on the
  // next line.
  options.titlebar = TitlebarOptions{};
  options.titlebar->title = SharedString(fmt::format("fendrel-demo: {}", view.name));
  options.app_id = "fendrel-demo";
  return options;
}

// The span refers to a static array, so it and pointers to its entries stay valid for the whole
// run.
std::span<const DemoView> demo_views() { return k_views; }

void tick_demo_counter(App& app, const AnyView& view) {
  // The root view is known by its type and not by its demo name; the downcast gives nothing for
  // other views, which makes the call harmless on them.
  std::optional<Entity<CounterView>> entity = view.entity().downcast<CounterView>();
  if (!entity)
    return;
  Entity<Counter> counter = entity->read(app).counter;
  counter.update(app, [](Counter& state, Context<Counter>& cx) {
    ++state.value;
    // Raising the value alone would not redraw anything; the notify tells the views that read the
    // counter.
    cx.notify();
  });
}

// The match is exact and case matters. The input view is tested first because it is kept outside
// the table.
const DemoView* find_demo_view(std::string_view name) {
  if (input_demo_view().name == name)
    return &input_demo_view();
  for (const DemoView& view : k_views) {
    if (view.name == name)
      return &view;
  }
  return nullptr;
}

base::Result<headless::Pixmap> draw_demo_view_headless(const DemoView& view, float scale,
                                                       std::optional<Size<Pixels>> size) {
  // The platform is held here as well as by the application, because the drawn window is looked up
  // on it by id further down.
  auto platform = std::make_shared<headless::HeadlessPlatform>(headless::HeadlessPlatformOptions{
      headless::Rendering::Gpu, scale, Rgba{0, 0, 0, 0}, {Pixels(1920), Pixels(1080)},
      std::make_shared<fonts::FontSystem>()});
  // Starting as a failure means that a run which never reaches the callback cannot pass for a
  // drawn view.
  base::Result<headless::Pixmap> outcome = base::failure("the view was not drawn");
  Application::with_platform(platform).run([&](App& app) {
    // The inner lambda gives TRY a place to return to, so an early failure still goes on to the
    // quit call below.
    outcome = [&]() -> base::Result<headless::Pixmap> {
      const AnyWindowHandle handle = TRY(app.open_window(demo_view_options(view, size.value_or(view.size)),
                                                         [&](Window&, App& app) { return view.make(app); }));
      // The order matters: window.draw builds the frame, the platform window then draws its scene,
      // and the arena is cleared only once the scene has been used.
      base::Result<void> drawn = app.update_window(handle, [](AnyView&, Window& window, App& app) {
        ArenaClearNeeded clear = window.draw(app);
        window.platform_window().draw(window.rendered_frame().scene);
        std::move(clear).clear(app);
      });
      TRY(drawn);
      headless::HeadlessWindow* window = platform->window(handle.id);
      if (window == nullptr)
        return base::failure("the headless window is gone");
      // The platform draw hands back no result at its call, so its error is picked up here, before
      // the pixels are read.
      if (window->last_draw_error())
        return base::failure(*window->last_draw_error());
      return window->read_pixels();
    }();
    app.platform()->quit();
  });
  return outcome;
}

}  // namespace fendrel::demo
