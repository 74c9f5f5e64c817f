// The look step: zoom, the theme tiles with their miniature windows, the
// background tiles and gallery, the alert sound; and the calm video, which
// is written beside the state files the first time it is chosen.
#include <algorithm>
#include <string>
#include <utility>

#include "desktop/shell/background/gallery.h"
#include "desktop/shell/background/path_field.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/onboarding/kit.h"
#include "desktop/shell/onboarding/setup.h"
#include "desktop/shell/settings_page/page.h"
#include "desktop/shell/view_parts.h"
#include "fendrel/a11y/a11y_node.h"
#include "fendrel/app/async_context.h"
#include "fendrel_base/element_ext/element_ext.h"
#include "fendrel/elements/img.h"
#include "fendrel/window/window.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/components/switches.h"

namespace desktop::shell {

using namespace fendrel;
namespace kit = tavrolith_ui::components;
namespace ob = onboarding;
using fendrel_component::button::Button;
namespace bg = background;
using settings::SetupStep;
using settings::ThemeChoice;

namespace {

// The glass preset first, then the others in their order.
std::vector<ThemeChoice> look_theme_order() {
  std::vector<ThemeChoice> order{ThemeChoice::TavrolithGlass};
  // The bound is the number of theme values, which the cast expects to run from 0 without holes. A
  // theme added to the enum gets no tile until this bound grows with it. The glass preset is
  // skipped here because it already stands first.
  for (std::uint8_t i = 0; i < 19; ++i) {
    const auto choice = static_cast<ThemeChoice>(i);
    if (choice != ThemeChoice::TavrolithGlass)
      order.push_back(choice);
  }
  return order;
}

// A card of the step: its icon, title and note, and what stands at its end.
Div look_card(kit::Symbol symbol, std::string title, std::string note, std::vector<AnyElement> end,
              const ob::Palette& p) {
  Div card = div();
  StyleRefinement& s = card.style();
  ob::style::flex(s, true, 12);
  s.align_items = AlignItems::Center;
  ob::style::pad(s, 12, 14);
  ob::style::radius(s, 12);
  ob::style::fill(s, ob::alpha(p.text, 0.035f));
  ob::style::border(s, 1, ob::alpha(p.text, 0.08f));
  Div words = div();
  ob::style::flex(words.style(), false, 1);
  // The words take all the spare width, which pushes the end elements to the card's far side. The
  // zero minimum lets a long note give way to them instead of forcing the card wider.
  words.style().flex_grow = 1.0f;
  words.style().min_size.width = Length(px(0));
  Div head = ob::text(std::move(title), 13.5f, std::nullopt);
  head.style().text.font_weight = FontWeight{500};
  // `auto(std::move(words))` moves the div into a temporary, and the chain runs on that before the
  // result is assigned back. The variable being assigned is thus not the object being built on;
  // the same pattern recurs through this file.
  words = auto(std::move(words)).child(std::move(head)).child(ob::text(std::move(note), 12, p.muted));
  card = auto(std::move(card)).child(ob::icon(symbol, 18, p.text)).child(std::move(words));
  // The elements are moved out in order, so the first of the vector stands nearest the words.
  for (AnyElement& element : end)
    card = auto(std::move(card)).child(std::move(element));
  return card;
}

// Columns of equal share with 10 px between tiles both ways. The count is narrowed to 16 bits; the
// callers pass 3 and 4.
Div look_grid(std::size_t columns) {
  Div grid = div();
  grid.style().display = Display::Grid;
  grid.style().grid_cols = GridTemplate{static_cast<std::uint16_t>(columns), GridTrackKind::Share};
  grid.style().gap = SizeRefinement<DefiniteLength>{DefiniteLength(px(10)), DefiniteLength(px(10))};
  return grid;
}

}  // namespace

// Builds the look of a tile and its accessibility data but no click handling: the caller adds
// on_click to the result, or leaves it off for a tile that can't be chosen. `preview` is moved in
// above the caption.
Stateful<Div> Desktop::look_tile(std::string_view id, std::string label, bool selected, AnyElement preview,
                                 Cx& cx) {
  const ob::Palette& p = ob::palette_of(cx.app());
  Div tile = div();
  StyleRefinement& s = tile.style();
  ob::style::flex(s, false, 0);
  // The grid's shares decide the width (the caption's name is cut to fit):
  // with no content minimum the grid need not measure each tile's content
  // width every frame.
  s.min_size.width = Length(px(0));
  s.padding = EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(8)));
  ob::style::radius(s, 12);
  ob::style::border(s, 1, ob::alpha(p.text, 0.08f));
  ob::style::fill(s, ob::alpha(p.text, selected ? 0.11f : 0.035f));
  s.mouse_cursor = CursorStyle::PointingHand;
  // The hover fill is a little stronger than the resting one in either state: 0.13 over 0.11 when
  // selected, 0.06 over 0.035 when not. It is captured by value because the closure runs after
  // this function has returned.
  const Hsla hover = ob::alpha(p.text, selected ? 0.13f : 0.06f);
  tile = auto(std::move(tile)).hover([hover](StyleBuilder b) { return std::move(b).background(Fill(hover)); });
  Div caption = div();
  ob::style::flex(caption.style(), true, 4);
  caption.style().align_items = AlignItems::Center;
  caption.style().justify_content = AlignContent::SpaceBetween;
  caption.style().padding.top = DefiniteLength(px(8));
  caption.style().padding.left = DefiniteLength(px(2));
  caption.style().padding.right = DefiniteLength(px(2));
  ob::style::font(caption.style(), 12.5f);
  caption.style().text.font_weight = FontWeight{500};
  // `label` is copied here, not moved, because the accessibility label below still needs it.
  Div name = ob::text(label, 12.5f, std::nullopt);
  // The cut needs all of these together: the zero minimum lets the name shrink below its text,
  // nowrap holds it on one line, and the hidden overflow clips it where the ellipsis goes.
  name.style().min_size.width = Length(px(0));
  name.style().overflow.x = Overflow::Hidden;
  name.style().text.white_space = WhiteSpace::Nowrap;
  name.style().text.text_overflow = TextOverflow::truncate(SharedString::from_static("\u2026"));
  // The slot takes its 14 px whether or not it holds the tick, so the name has the same room in
  // both states and doesn't shift when the tile is selected.
  Div slot = div();
  ob::style::size(slot.style(), 14, 14);
  slot.style().flex_shrink = 0.0f;
  if (selected)
    slot = auto(std::move(slot)).child(ob::icon(kit::Symbol::Check, 14, p.accent));
  caption = auto(std::move(caption)).child(std::move(name)).child(std::move(slot));
  // id() comes last because it turns the plain div into the stateful one that is returned.
  return std::move(tile)
      .role(A11yRole::Button)
      .aria_label(SharedString(std::move(label)))
      .aria_selected(selected)
      .child(std::move(preview))
      .child(std::move(caption))
      .id(ElementId(SharedString(id)));
}

// Runs in two halves. The first marks the video as playing and starts writing its file; the
// second, back in the window once the file is written, loads it as the background. A click while
// the mark is set returns at once, so a second write isn't started beside the first.
void Desktop::play_calm_video(Window& window, Cx& cx) {
  // 1.
  if (setup && setup->calm_playing)
    return;
  // 2.
  if (setup) {
    // Without a path for the video the mark stays false and nothing is written; the call then only
    // asks for a redraw.
    setup->calm_playing = setup->welcome_video.has_value();
    if (setup->welcome_video) {
      ++setup->calm_writes;
      // A copy, because the task goes on after this function returns and `setup` may be gone by
      // then.
      const std::filesystem::path path = *setup->welcome_video;
      cx.spawn_in(window, [path](WeakEntity<Desktop> weak, AsyncWindowContext async) -> Task<void> {
          // The file is written on the background executor so that the window keeps drawing; the
          // outer task merely waits for the result.
          Task<base::Result<void>> work = async.app().background_executor().spawn(
              [path]() -> Task<base::Result<void>> { co_return bg::write_gallery_picture(path, ob::calm_video()); });
          base::Result<void> written = co_await std::move(work);
          if (!written)
            co_return;
          // Things may have changed during the write. The weak handle covers a desktop that is
          // gone, and the test inside covers a setup that was closed or a click on None, which
          // clears the mark; in either case the written file is not loaded.
          static_cast<void>(async.app().update_in(weak, [&](Desktop& d, Window& w, Cx& dcx) {
            if (d.setup && d.setup->calm_playing)
              d.load_background(path.string(), w, dcx);
          }));
        }).detach();
    }
  }
  // 3.
  cx.notify();
}

// Needs `setup` to be set, since it is dereferenced without a test. The step is rebuilt from the
// settings, the setup state and the wallpaper on each call, so a click handler only has to change
// those; no selection is kept in the elements.
AnyElement Desktop::look_step(Window& window, Cx& cx) {
  App& app = cx.app();
  const ob::Palette& p = ob::palette_of(app);
  const ob::Setup& s = *setup;
  Div body = div();
  ob::style::flex(body.style(), false, 0);

  // 1. Why the last background could not be shown, at the top of the step.
  if (background_error) {
    Div error = ob::text(*background_error, 12, p.danger);
    error.style().margin.bottom = Length(px(12));
    // The message doubles as the accessible label, and the alert role marks it as something to
    // announce.
    error = auto(std::move(error)).role(A11yRole::Alert).aria_label(SharedString(*background_error));
    body = auto(std::move(body)).child(ob::authored(std::move(error).id("setup-background-error"), "setup-background-error"));
  }

  // 2. Zoom.
  std::vector<AnyElement> zoom_end;
  zoom_end.push_back(zoom_stepper(settings.zoom_percent, SharedString::from_static("setup-zoom-out"),
                                  SharedString::from_static("setup-zoom-in"), ob::alpha(p.text, 0.16f), window, cx));
  Div zoom = look_card(kit::Symbol::ALargeSmall, "Zoom", "You can also press Ctrl+= and Ctrl+-, and Ctrl+0 to reset.",
                       std::move(zoom_end), p);
  zoom.style().margin.bottom = Length(px(18));
  body = auto(std::move(body)).child(std::move(zoom));

  // 3. Theme.
  Div theme_head = div();
  ob::style::flex(theme_head.style(), true, 0);
  theme_head.style().align_items = AlignItems::Center;
  // The minimum height keeps the heading from collapsing to its label when the mode picker is left
  // out below.
  theme_head.style().min_size.height = Length(px(28));
  theme_head = auto(std::move(theme_head)).child(kit::section_label(SharedString::from_static("Theme"), app)).child([] {
    Div space = div();
    space.style().flex_grow = 1.0f;
    return space;
  }());
  // A theme with a fixed appearance has no light and dark to pick between, so the picker is not
  // shown.
  if (!fixed_appearance(settings.theme))
    theme_head = auto(std::move(theme_head)).child(mode_picker(window, cx));
  body = auto(std::move(body)).child(std::move(theme_head));
  Div themes = look_grid(4);
  themes.style().margin.top = Length(px(8));
  themes.style().margin.bottom = Length(px(18));
  for (const ThemeChoice choice : look_theme_order()) {
    const std::string name(settings_page::theme_name(choice));
    const std::string id = "setup-theme-" + settings_page::id_part(name);
    // Each miniature is drawn in its own theme's palette but with the current dark setting, so
    // changing the mode recolours the whole grid.
    Stateful<Div> tile = look_tile(id, name, settings.theme == choice,
                                   ob::mini_window(ob::Palette::for_theme(choice, settings.dark)), cx);
    // `choice` is captured by value, as the loop variable is gone by the time of the click. The
    // handler stores the theme first and then calls apply_settings, which works from the stored
    // settings.
    themes = auto(std::move(themes)).child(std::move(tile).on_click(Window::listener_for<ClickEvent>(
        cx.entity(), [choice](Desktop& d, const ClickEvent&, Window& w, Cx& dcx) {
          d.settings.theme = choice;
          d.apply_settings(w, dcx);
        })));
  }
  body = auto(std::move(body)).child(std::move(themes));

  // 4. Background: which tile is chosen.
  std::optional<std::size_t> picture;
  // Finds which gallery picture a path is. Entries without a path are skipped, and paths are
  // compared with same_path instead of as text. A file from outside the gallery gives none, which
  // leaves the choice to the three tiles.
  auto gallery_index = [&](const std::string& path) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < bg::k_gallery_size; ++i)
      if (std::optional<std::filesystem::path> candidate = gallery_path(i);
          candidate && bg::same_path(candidate->string(), path))
        return i;
    return std::nullopt;
  };
  bool fall_through = true;
  // A background still pending outranks the saved one, so the selection follows the latest choice.
  // The saved one counts only while the calm video isn't playing. `fall_through` stays true unless
  // a gallery picture was found.
  if (pending_background) {
    picture = gallery_index(*pending_background);
    fall_through = !picture;
  } else if (!s.calm_playing && settings.background) {
    picture = gallery_index(settings.background->string());
    fall_through = !picture;
  }
  // Exactly one of the four is chosen: a gallery picture, calm, own or none, each tested only
  // after those before it failed. With the calm mark set but neither a wallpaper nor a pending
  // background, calm doesn't count yet: a saved background then selects "Your own", and no saved
  // one selects "None".
  const bool calm_chosen = fall_through && s.calm_playing && (wallpaper || pending_background);
  const bool own_chosen = fall_through && !calm_chosen && settings.background.has_value();
  const bool none_chosen = fall_through && !calm_chosen && !own_chosen;

  // `live` is passed as the tile's own selected state, so the current wallpaper appears only in
  // the chosen tile and the others show their symbol. The captures are references, so the lambda
  // must not outlive this call.
  auto preview_box = [&](bool live, kit::Symbol symbol) {
    Div box = div();
    StyleRefinement& bs = box.style();
    bs.size.width = Length(relative(1));
    bs.size.height = Length(px(64));
    ob::style::radius(bs, 6);
    // Both axes are clipped because the picture is scaled to cover the box and may reach past it.
    bs.overflow.x = Overflow::Hidden;
    bs.overflow.y = Overflow::Hidden;
    ob::style::fill(bs, ob::alpha(p.text, 0.06f));
    ob::style::center(bs);
    bs.text.color = p.muted;
    // A wallpaper can be there without an image, in which case even the chosen tile shows its
    // symbol.
    if (live && wallpaper && wallpaper->image) {
      Img shown = img(ImageSource(wallpaper->image)).object_fit(ObjectFit::Cover);
      shown.style().size.width = Length(relative(1));
      shown.style().size.height = Length(relative(1));
      return std::move(box).child(std::move(shown));
    }
    return std::move(box).child(ob::icon(symbol, 18, p.muted));
  };
  Div backgrounds_head = div();
  backgrounds_head.style().margin.bottom = Length(px(8));
  backgrounds_head = auto(std::move(backgrounds_head)).child(kit::section_label(SharedString::from_static("Background"), app));
  body = auto(std::move(body)).child(std::move(backgrounds_head));
  Div tiles = look_grid(3);
  Stateful<Div> calm_tile = look_tile("setup-background-calm", "Calm video", calm_chosen,
                                      into_any_element(preview_box(calm_chosen, kit::Symbol::Play)), cx);
  AnyElement calm = into_any_element(div());
  // Without a path for the video the tile is drawn at half opacity and gets no click handler, so
  // play_calm_video can't be started from it.
  if (s.welcome_video) {
    calm = into_any_element(std::move(calm_tile).on_click(Window::listener_for<ClickEvent>(
        cx.entity(), [](Desktop& d, const ClickEvent&, Window& w, Cx& dcx) { d.play_calm_video(w, dcx); })));
  } else {
    calm_tile.style().opacity = 0.5f;
    calm = into_any_element(std::move(calm_tile));
  }
  auto own = look_tile("setup-background-own", own_chosen ? "Your own" : "Your own\u2026", own_chosen,
                                into_any_element(preview_box(own_chosen, kit::Symbol::FolderOpen)), cx)
                          .on_click(Window::listener_for<ClickEvent>(
                              cx.entity(), [](Desktop& d, const ClickEvent&, Window& w, Cx& dcx) {
                                d.choose_background(w, dcx);
                              }));
  Div swatch = div();
  swatch.style().size.width = Length(relative(1));
  swatch.style().size.height = Length(px(64));
  ob::style::radius(swatch.style(), 6);
  // The swatch is the outer colour of the chosen theme in the current mode, so it changes along
  // with the theme tiles above.
  ob::style::fill(swatch.style(), ob::Palette::for_theme(settings.theme, settings.dark).outer);
  ob::style::border(swatch.style(), 1, ob::alpha(p.text, 0.08f));
  auto none = look_tile("setup-background-none", "None", none_chosen, into_any_element(std::move(swatch)), cx)
                           .on_click(Window::listener_for<ClickEvent>(
                               cx.entity(), [](Desktop& d, const ClickEvent&, Window& w, Cx& dcx) {
                                 // Cleared before the background is removed, so that a video file
                                 // still being written isn't loaded when its write ends:
                                 // play_calm_video tests this mark first.
                                 if (d.setup)
                                   d.setup->calm_playing = false;
                                 d.remove_background(w, dcx);
                               }));
  tiles = auto(std::move(tiles)).child(std::move(calm)).child(std::move(own)).child(std::move(none));
  std::optional<AnyElement> grid = gallery_grid("setup-background-picture", picture, window, cx);
  // The last block of the section leaves 18 px below it and the ones before leave 10, so the
  // margin depends on whether the gallery follows. The path field's holder does the same.
  tiles.style().margin.bottom = Length(px(grid ? 10 : 18));
  body = auto(std::move(body)).child(std::move(tiles));
  // Without a file chooser, "Your own…" leaves a field for the file's
  // path, as the settings page's block does. The frame that first shows it
  // scrolls the step so that the field, which has the keys, is in view.
  const bool reveal = focus_background_field;
  // The focus flag was copied beforehand because this call receives the desktop itself and can
  // change it.
  if (std::optional<AnyElement> field = background::path_field(*this, "setup-background-path-input", window, cx)) {
    Div holder = div();
    holder.style().margin.bottom = Length(px(grid ? 10 : 18));
    holder = auto(std::move(holder)).child(std::move(*field));
    // Where the field lands is known only after layout, so the scrolling is worked out in a
    // prepaint callback. The scroll handle is captured by value since the callback runs after this
    // function has returned.
    if (reveal)
      holder = fendrel_base::element_ext::on_prepaint(
          std::move(holder), [scroll = s.body_scroll](Bounds<Pixels> placed, Window& w, App&) mutable {
            const Bounds<Pixels> shown = scroll.bounds();
            // Scrolls by the part hidden below the view, but not so far that the field's top
            // leaves it. With a view from 100 to 520, a field from 500 to 540 moves by min(20,
            // 400) = 20. A tall one from 150 to 600 moves by min(80, 50) = 50, which puts its top
            // at the view's top.
            const float shift = std::min(std::max(0.0f, placed.bottom().value() - shown.bottom().value()),
                                         std::max(0.0f, placed.origin.y.value() - shown.origin.y.value()));
            if (shift <= 0)
              return;
            Point<Pixels> offset = scroll.offset();
            // Scrolling down makes the offset smaller, hence the subtraction.
            offset.y = Pixels(offset.y.value() - shift);
            scroll.set_offset(offset);
            // This frame was laid out with the old offset, so another one is needed to show the
            // new position.
            w.request_animation_frame();
          });
    body = auto(std::move(body)).child(std::move(holder));
  }
  if (grid) {
    Div holder = div();
    holder.style().margin.bottom = Length(px(18));
    body = auto(std::move(body)).child(std::move(holder).child(std::move(*grid)));
  }

  // 5. The alert sound.
  std::vector<AnyElement> sound_end;
  Button test = ob::quiet_button("setup-sound-test", "Send a test", p)
                    .on_click(Window::listener_for<ClickEvent>(
                        cx.entity(), [](Desktop&, const ClickEvent&, Window& w, Cx&) {
                          // The sound itself is the window's bell: what an
                          // alert rings where the system has one.
                          w.platform_window().play_system_bell();
                        }));
  // Overrides the 34 px that quiet_button sets, so the button is as high as the kit's small ones;
  // it has to come after the button is built.
  test.style().size.height = Length(px(28));
  test.style().text.font_size = AbsoluteLength(px(12));
  sound_end.push_back(into_any_element(std::move(test)));
  sound_end.push_back(kit::setting_switch(
      ElementId(SharedString::from_static("setup-alert-sounds")), settings.alert_sounds,
      SharedString::from_static("Play a sound when an agent needs you"),
      [weak = cx.weak_entity()](bool on, Window& w, App& a) {
        // The switch hands its callback the app, not the desktop, so the desktop is reached
        // through a weak handle. That keeps the element from holding the desktop alive, and a
        // toggle after it is gone does nothing.
        std::optional<Entity<Desktop>> self = weak.upgrade();
        if (!self)
          return;
        a.update_entity(*self, [&](Desktop& d, Cx& dcx) {
          d.settings.alert_sounds = on;
          d.apply_settings(w, dcx);
        });
      },
      app));
  body = auto(std::move(body)).child(look_card(kit::Symbol::Inbox, "Play a sound when an agent needs you",
                                         "The taskbar button flashes either way.", std::move(sound_end), p));

  // The footer.
  const SetupStep back = ob::needing_sign_in(s.statuses, s.picked) > 0 ? SetupStep::Signin : SetupStep::Agents;
  Div footer = div();
  ob::style::flex(footer.style(), true, 8);
  footer.style().align_items = AlignItems::Center;
  footer.style().size.width = Length(relative(1));
  Div space = div();
  space.style().flex_grow = 1.0f;
  // The growing space pushes Back and Continue to opposite ends. Back leads to the sign-in step
  // only while a picked agent still needs it, and otherwise goes straight to the agents. Continue
  // is enabled from the start, as nothing in this step has to be chosen.
  footer = std::move(footer)
               .child(back_button(back, cx))
               .child(std::move(space))
               .child(ob::primary("setup-look-next", "Continue", true, p)
                          .on_click(Window::listener_for<ClickEvent>(
                              cx.entity(), [](Desktop& d, const ClickEvent&, Window& w, Cx& dcx) {
                                d.setup_go(SetupStep::Project, w, dcx);
                              })));
  return step_frame("Make it yours", "Pick a look. You can change it any time in Settings \u203a Appearance.",
                    into_any_element(std::move(body)), into_any_element(std::move(footer)), std::nullopt, window, cx);
}

}  // namespace desktop::shell
