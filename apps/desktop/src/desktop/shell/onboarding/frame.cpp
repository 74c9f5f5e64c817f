// The setup screen's frame: the root with its keys, zoom and focus, the
// background layers, the title bar, and the step frame with its progress
// marks, heading, softly scrolling body and footer; the back button and the
// fine print the steps share.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "desktop/commands/actions.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/onboarding/kit.h"
#include "desktop/shell/onboarding/setup.h"
#include "desktop/shell/onboarding/step_kit.h"
#include "fendrel/a11y/a11y_node.h"
#include "fendrel/elements/animation.h"
#include "fendrel/window/window.h"
#include "fendrel_component/theme/theme.h"
#include "fendrel_component/title_bar/title_bar.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/soft/soft.h"

namespace desktop::shell {

using namespace commands;

namespace onboarding {

// Draws the setup from the desktop's `setup` state, building the element tree anew from that state
// at each call. `setup_screen` lays the root, its backgrounds and the title bar, then picks the
// builder of the current step; `later_step` is the sign-in one here. A step's builder makes its
// content and footer and hands both to `step_frame`, which adds the progress header and the
// scrolling body. Clicks and keys come back through handlers that call `setup_go` or
// `finish_setup`. The step serial names the animations, so a new serial stands for a fresh
// entrance.
std::optional<std::size_t> progress_position(SetupStep step) {
  switch (step) {
    case SetupStep::Agents:
      return 0;
    case SetupStep::Signin:
      return 1;
    case SetupStep::Look:
      return 2;
    // Choosing projects and importing their chats share one mark: both return 3, so moving between
    // them leaves the header on step 4.
    case SetupStep::Project:
    case SetupStep::Import:
      return 3;
    // Welcome and Done land here. Without a position `step_frame` draws no marks and the label
    // takes its finished wording.
    default:
      return std::nullopt;
  }
}

// Positions count from zero and the label from one: Look has position 2 and reads "Step 3 of" the
// number of names. The same position indexes `k_progress_names`, so the names must stay in the
// order of `progress_position` and reach at least index 3.
std::string progress_label(SetupStep step) {
  const std::optional<std::size_t> position = progress_position(step);
  if (!position)
    return "Setup finished";
  return fmt::format("Step {} of {} \u00b7 {}", *position + 1, k_progress_names.size(), k_progress_names[*position]);
}

}  // namespace onboarding

using namespace fendrel;
namespace kit = tavrolith_ui::components;
namespace ob = onboarding;
using fendrel_component::button::Button;
using settings::SetupStep;

namespace {

Duration setup_millis(int count) { return std::chrono::duration_cast<Duration>(std::chrono::milliseconds(count)); }

// An action handler of the root that runs `body` in an update of the
// desktop.
template <class A>
Div setup_root_action(Div root, const WeakEntity<Desktop>& weak, void (*body)(Desktop&, Window&, Desktop::Cx&)) {
  // The handler holds a weak handle and a plain function pointer, so a registered action does not
  // keep the desktop alive, and an action that arrives after its release does nothing. Because
  // `body` is a function pointer, the lambdas passed in cannot capture; they get what they need
  // from the desktop itself.
  return std::move(root).template on_action<A>([weak, body](const A&, Window& window, App& app) {
    std::optional<Entity<Desktop>> self = weak.upgrade();
    if (!self)
      return;
    app.update_entity(*self, [&](Desktop& d, Desktop::Cx& cx) { body(d, window, cx); });
  });
}

using onboarding::setup_click;
using onboarding::setup_spacer;

// The progress marks of position `current`.
Div setup_progress_marks(std::size_t current, std::uint64_t serial, const ob::Palette& p) {
  Div marks = div();
  ob::style::flex(marks.style(), true, 5);
  for (std::size_t i = 0; i < ob::k_progress_names.size(); ++i) {
    Div track = div();
    ob::style::size(track.style(), 28, 3);
    ob::style::radius(track.style(), 2);
    // Marks before the current one are filled outright; the current one and those after it start
    // faint. With `current` 2, marks 0 and 1 are full, mark 2 gets the growing bar below and mark
    // 3 stays faint.
    ob::style::fill(track.style(), i < current ? p.accent : ob::alpha(p.text, 0.14f));
    if (i == current) {
      Div bar = div();
      bar.style().size.height = Length(relative(1));
      ob::style::radius(bar.style(), 2);
      ob::style::fill(bar.style(), p.accent);
      // The id carries the serial: redraws within one step keep the same animation, while a new
      // serial names a new one that grows from nothing.
      track = auto(std::move(track)).child(into_any_element(with_animation(
          std::move(bar), ElementId::named_integer(SharedString::from_static("setup-progress"), serial),
          Animation(setup_millis(600)).with_easing(easing::ease_out_quint()), [](Div shown, float t) {
            // The 28 is the track's own width, so the bar covers its track exactly when `t`
            // reaches 1; at 0.5 it is 14 pixels wide.
            shown.style().size.width = Length(px(28.0f * t));
            return shown;
          })));
    }
    marks = auto(std::move(marks)).child(std::move(track));
  }
  return marks;
}

// Moves the step's body so that the open sign-in panel shows whole (its
// top first when it is taller than the body), once both have a place;
// until then it asks for another frame.
void setup_reveal(ob::Setup& s, Window& window) {
  // The panel may have closed between the request and this frame; the request is dropped, or it
  // would fire on the next panel opened.
  if (!s.signing) {
    s.reveal_panel = false;
    return;
  }
  const Bounds<Pixels> panel = s.panel_place.bounds();
  const Bounds<Pixels> body = s.body_scroll.bounds();
  // A height of zero means that the element has not been laid out yet. `reveal_panel` stays set
  // here, so `setup_screen` tries again in the frame asked for.
  if (panel.size.height.value() <= 0 || body.size.height.value() <= 0) {
    window.request_animation_frame();
    return;
  }
  s.reveal_panel = false;
  // First the distance by which the panel's end lies below the body's end, then capped so that the
  // panel's top does not pass the body's top. Body 100 to 600 and panel 500 to 800: 200, capped at
  // 400, moves 200. Panel 300 to 1000: 400, capped at 200, moves 200 and puts the panel's top at
  // 100.
  float shift = std::max(0.0f, panel.bottom().value() - body.bottom().value());
  shift = std::min(shift, panel.origin.y.value() - body.origin.y.value());
  // Nothing to do when the panel already ends inside the body or starts at or above its top: the
  // reveal moves the content up and does not scroll back.
  if (shift <= 0)
    return;
  Point<Pixels> offset = s.body_scroll.offset();
  // Scrolling further down makes the offset more negative, hence the subtraction.
  offset.y = Pixels(offset.y.value() - shift);
  s.body_scroll.set_offset(offset);
  window.refresh();
}

}  // namespace

// Lets Enter leave the welcome step. The checks come before the event is touched, so a key that is
// not meant for the setup goes on to other handlers unchanged.
void Desktop::setup_key(const KeyDownEvent& event, Window& window, Cx& cx) {
  if (!setup)
    return;
  // The root must hold the focus itself. When a control inside it is focused, Enter belongs to
  // that control, and acting here as well would answer one press twice.
  if (window.focused() != std::optional<FocusId>(setup->focus.id()))
    return;
  if (event.keystroke.modifiers.modified() || setup->step != SetupStep::Welcome || event.keystroke.key != "enter")
    return;
  // Propagation is stopped before the step changes, so the same key press is not handled again
  // further out.
  cx.app().set_propagate_event(false);
  setup_go(SetupStep::Agents, window, cx);
}

// Children are painted in the order they are added: wallpaper, veil, dim and art first, then the
// title bar, then the step. Adding a layer later in the function puts it over what came before.
AnyElement Desktop::setup_screen(Window& window, Cx& cx) {
  if (!setup)
    return into_any_element(div());
  App& app = cx.app();
  const ob::Palette& p = ob::palette_of(app);
  // Done before the tree is built and before `s` is taken as a read-only view, since the reveal
  // changes both the setup and its scroll handle.
  if (setup->reveal_panel)
    setup_reveal(*setup, window);
  const ob::Setup& s = *setup;
  const Size<Pixels> viewport = window.viewport_size();
  const float width = viewport.width.value();
  const float height = viewport.height.value();
  const bool calm = s.calm_playing;
  // The previous step counts too, so that the change out of Look still has the wallpaper behind
  // it. With the calm scene playing, going from Look to Project keeps the wallpaper, while going
  // on from Project to Import gives the plain ground.
  const bool near_look = s.step == SetupStep::Look || s.previous_step == SetupStep::Look;
  const bool plain = !wallpaper || (calm && !near_look);

  // 1. The root.
  Div root = div();
  StyleRefinement& rs = root.style();
  rs.position = Position::Relative;
  ob::style::flex(rs, false, 0);
  rs.size.width = Length(relative(1));
  rs.size.height = Length(relative(1));
  rs.overflow.x = Overflow::Hidden;
  rs.overflow.y = Overflow::Hidden;
  rs.text.color = p.text;
  rs.text.font_family = s.font;
  if (app.has_global<fendrel_component::theme::Theme>())
    rs.text.font_size = AbsoluteLength(fendrel_component::theme::Theme::global(app).font_size);
  root = auto(std::move(root)).track_focus(s.focus).key_context(KeyContext::parse("TavrolithSetup"));
  root = auto(std::move(root)).on_key_down(Window::listener_for<KeyDownEvent>(
      cx.entity(), [](Desktop& d, const KeyDownEvent& event, Window& w, Cx& dcx) { d.setup_key(event, w, dcx); }));
  const WeakEntity<Desktop> weak = cx.weak_entity();
  // The sum is made as an unsigned int and capped before the cast, so a zoom near 65535 cannot
  // wrap round to a small one.
  root = setup_root_action<ZoomIn>(std::move(root), weak, [](Desktop& d, Window& w, Cx& dcx) {
    d.set_zoom(static_cast<std::uint16_t>(std::min<unsigned>(d.settings.zoom_percent + 10u, 65535u)), w, dcx);
  });
  root = setup_root_action<ZoomOut>(std::move(root), weak, [](Desktop& d, Window& w, Cx& dcx) {
    // Below 10 the subtraction would be negative and the cast would turn it into a huge zoom: 9
    // less 10 would become 65535. It goes to 0 instead.
    d.set_zoom(d.settings.zoom_percent < 10 ? 0 : static_cast<std::uint16_t>(d.settings.zoom_percent - 10), w, dcx);
  });
  root = setup_root_action<ResetZoom>(std::move(root), weak, [](Desktop& d, Window& w, Cx& dcx) { d.set_zoom(100, w, dcx); });

  // 2. and 3. The ground and the layers behind the steps.
  ob::style::fill(root.style(), plain ? ob::plain_ground(p) : p.outer);
  if (!plain) {
    // The picture is optional. Without it the veil still lies over the outer colour filled in
    // above.
    if (std::optional<AnyElement> picture = wallpaper_picture(width, height))
      root = auto(std::move(root)).child(std::move(*picture));
    Div veil = div();
    ob::style::cover(veil.style());
    ob::style::fill(veil.style(), p.tint);
    root = auto(std::move(root)).child(std::move(veil));
    // Welcome and Look show the wallpaper without this extra layer; on the other steps 55 percent
    // of the outer colour is laid over it to calm it behind the text.
    if (!calm && s.step != SetupStep::Welcome && s.step != SetupStep::Look) {
      Div dim = div();
      ob::style::cover(dim.style());
      ob::style::fill(dim.style(), ob::alpha(p.outer, 0.55f));
      root = auto(std::move(root)).child(std::move(dim).id("setup-dim"));
    }
  }
  // The drawn horizon appears when there is no wallpaper, or over whatever ground was chosen above
  // while the calm scene plays. It gets both the previous and the current step together with the
  // serial.
  if (s.art && (!wallpaper || calm))
    root = auto(std::move(root)).child(
        ob::horizon(*s.art, s.previous_step, s.step, s.step_serial, !wallpaper, width, height, p));

  // 4. The title bar.
  fendrel_component::title_bar::TitleBar bar;
  bar.style().size.height = Length(px(44));
  bar.style().background = Fill(Hsla::transparent_black());
  bar.style().border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(0)));
  // With the desktop gone there is nobody left to ask, so the window closes at once. Otherwise
  // `request_window_close` decides, and the window goes only when it answers true; on false it
  // stays open.
  bar = auto(std::move(bar)).on_close_window([weak](const ClickEvent&, Window& w, App& a) {
    std::optional<Entity<Desktop>> self = weak.upgrade();
    if (!self) {
      w.remove_window();
      return;
    }
    if (a.update_entity(*self, [&](Desktop& d, Cx& dcx) { return d.request_window_close(w, dcx); }))
      w.remove_window();
  });
  // The bar's content in one row across it.
  Div line = div();
  ob::style::flex(line.style(), true, 0);
  line.style().align_items = AlignItems::Center;
  line.style().size.width = Length(relative(1));
  line.style().size.height = Length(relative(1));
  if (s.step == SetupStep::Welcome) {
    const Hsla faint = ob::alpha(p.text, 0.5f);
    Div badge = div();
    ob::style::font(badge.style(), 11, faint);
    badge.style().padding.left = DefiniteLength(px(6));
    badge.style().padding.right = DefiniteLength(px(6));
    ob::style::radius(badge.style(), 4);
    ob::style::border(badge.style(), 1, ob::alpha(p.text, 0.22f));
    Div version = div();
    ob::style::flex(version.style(), true, 8);
    version.style().align_items = AlignItems::Center;
    version.style().margin.left = Length(px(8));
    ob::style::font(version.style(), 12, faint);
    version = std::move(version)
                  .child(SharedString::from_static("Tavrolith 0.1.0"))
                  .child(std::move(badge).child(SharedString::from_static("Beta")));
    line = auto(std::move(line)).child(std::move(version).id("setup-version"));
  }
  // A setup that was opened again can be left from any step, and leaving this way is recorded as
  // skipped.
  if (s.rerun) {
    Button exit = ob::quiet_button("setup-exit-button", "Exit setup", p)
                      .on_click(setup_click(cx, [](Desktop& d, Window& w, Cx& dcx) {
                        d.finish_setup(settings::SetupOutcome::Skipped, w, dcx);
                      }));
    exit.style().size.height = Length(px(28));
    exit.style().text.font_size = AbsoluteLength(px(12));
    Div holder = div();
    holder.style().margin.right = Length(px(6));
    // Stops the left press at the holder, so that pressing the button does not also reach the
    // title bar around it.
    holder = auto(std::move(holder)).on_mouse_down(MouseButton::Left, [](const MouseDownEvent&, Window&, App& a) {
      a.set_propagate_event(false);
    });
    line = auto(std::move(line)).child(setup_spacer()).child(std::move(holder).child(std::move(exit)).id("setup-exit"));
  }
  root = auto(std::move(root)).child(std::move(bar).child(std::move(line)));

  // 5. The step.
  AnyElement body = into_any_element(div());
  switch (s.step) {
    case SetupStep::Welcome:
      body = welcome(window, cx);
      break;
    case SetupStep::Agents:
      body = agents_step(window, cx);
      break;
    case SetupStep::Look:
      body = look_step(window, cx);
      break;
    case SetupStep::Project:
      body = project_step(window, cx);
      break;
    case SetupStep::Import:
      body = import_step(window, cx);
      break;
    case SetupStep::Done:
      body = done_step(window, cx);
      break;
    // Sign-in has no case of its own and arrives here.
    default:
      body = later_step(window, cx);
      break;
  }
  Div place = div();
  // A zero basis and a zero minimum height let the step take exactly the height the title bar
  // leaves. Without the zero minimum, long content would hold the box open and push the footer out
  // of the window instead of scrolling.
  place.style().flex_grow = 1.0f;
  place.style().flex_shrink = 1.0f;
  place.style().flex_basis = Length(px(0));
  place.style().min_size.height = Length(px(0));
  place.style().position = Position::Relative;
  root = auto(std::move(root)).child(std::move(place).child(std::move(body)));
  return into_any_element(std::move(root).id("setup"));
}

// Reads `setup` without a check, so it must run while a setup is open; `setup_screen` has made
// sure of that. Sign-in is the one step with content here, and others give an empty element.
AnyElement Desktop::later_step(Window& window, Cx& cx) {
  const ob::Palette& p = ob::palette_of(cx.app());
  const ob::Setup& s = *setup;
  Div footer = div();
  ob::style::flex(footer.style(), true, 8);
  footer.style().align_items = AlignItems::Center;
  footer.style().size.width = Length(relative(1));
  // This helper borrows `cx` for the length of the call, but the handler it returns copies
  // `target`, since a click comes long after these locals are gone.
  auto go = [&](SetupStep target) {
    return setup_click(cx, [target](Desktop& d, Window& w, Cx& dcx) { d.setup_go(target, w, dcx); });
  };
  switch (s.step) {
    case SetupStep::Signin: {
      footer = auto(std::move(footer)).child(back_button(SetupStep::Agents, cx)).child(setup_spacer());
      // Skipping is offered only while there is something to skip.
      if (ob::needing_sign_in(s.statuses, s.picked) > 0)
        footer = auto(std::move(footer)).child(
            ob::quiet_button("setup-sign-in-skip", "Skip for now", p).on_click(go(SetupStep::Look)));
      // The button stays enabled whatever the sign-in state and leads to the same step as the skip
      // button; the state changes its label alone, so a missing sign-in does not block the setup.
      footer = auto(std::move(footer)).child(
          ob::primary("setup-sign-in-next", ob::sign_in_next_label(s.statuses, s.picked), true, p)
              .on_click(go(SetupStep::Look)));
      Div body = div();
      ob::style::flex(body.style(), false, 0);
      if (s.check_error) {
        Div error = ob::text(*s.check_error, 12, p.danger);
        error.style().margin.bottom = Length(px(12));
        body = auto(std::move(body)).child(std::move(error));
      }
      if (s.picked.empty()) {
        const std::string none = "No agents are ticked. Go back to choose some, or continue.";
        body = auto(std::move(body)).child(ob::text(none, 13, p.muted).id("setup-sign-in-none").role(A11yRole::Label).aria_label(SharedString(none)));
      } else {
        Div list = div();
        ob::style::flex(list.style(), false, 0);
        ob::style::radius(list.style(), 12);
        ob::style::border(list.style(), 1, ob::alpha(p.text, 0.08f));
        ob::style::fill(list.style(), ob::alpha(p.text, 0.035f));
        list.style().overflow.x = Overflow::Hidden;
        list.style().overflow.y = Overflow::Hidden;
        // The rows are built from a copy, so the loop does not depend on the setup's own vector
        // staying put while `sign_in_row` runs.
        const std::vector<ob::Provider> picked = s.picked;
        // One agent can give several elements, which are added in order. The flag is false for the
        // first agent and true for the rest, telling a row whether another agent stands above it.
        for (std::size_t i = 0; i < picked.size(); ++i)
          for (AnyElement& shown : sign_in_row(picked[i], i > 0, cx))
            list = auto(std::move(list)).child(std::move(shown));
        body = auto(std::move(body)).child(std::move(list).id("setup-sign-in-list"));
      }
      body = auto(std::move(body)).child(
          fine_print(kit::Symbol::ShieldCheck, "Your sign-ins go only to each agent's own service.", p));
      return step_frame("Sign in to your agents",
                        "Each agent keeps its own sign-in. Sign in types the agent's own command into a terminal "
                        "here, and you press Enter.",
                        into_any_element(std::move(body)), into_any_element(std::move(footer)), std::nullopt, window,
                        cx);
    }
    default:
      return into_any_element(div());
  }
}

// Stacks a header of 58 pixels, a body that takes the remaining height and a footer of 64 pixels.
// The fixed parts do not shrink, so a low window costs the body height and the footer's buttons
// stay in view.
AnyElement Desktop::step_frame(std::string_view heading, std::string lead, AnyElement content, AnyElement footer,
                               std::optional<AnyElement> top, Window&, Cx& cx) {
  const ob::Palette& p = ob::palette_of(cx.app());
  // Works without a setup as well: Welcome has no progress mark, and the body then uses a scroll
  // handle other than the setup's.
  const SetupStep step = setup ? setup->step : SetupStep::Welcome;
  const std::uint64_t serial = setup ? setup->step_serial : 0;

  Div header = div();
  header.style().size.height = Length(px(58));
  header.style().flex_shrink = 0.0f;
  ob::style::flex(header.style(), true, 12);
  header.style().align_items = AlignItems::Center;
  header.style().padding.left = DefiniteLength(px(40));
  header.style().padding.right = DefiniteLength(px(40));
  if (const std::optional<std::size_t> position = ob::progress_position(step))
    header = auto(std::move(header)).child(setup_progress_marks(*position, serial, p).id("setup-progress"));
  const std::string label = ob::progress_label(step);
  header = auto(std::move(header)).child(ob::text(label, 11, p.muted)
                                       .role(A11yRole::Paragraph)
                                       .aria_label(SharedString(label))
                                       .id("setup-progress-label"));

  Div column = div();
  column.style().position = Position::Relative;
  ob::style::flex(column.style(), false, 0);
  // The optional top piece goes into the same column as the heading, so it scrolls and enters
  // together with it.
  if (top)
    column = auto(std::move(column)).child(std::move(*top));
  Div title = ob::text(std::string(heading), 26, std::nullopt);
  title.style().text.font_weight = FontWeight{400};
  title.style().text.line_height = relative(1.25f);
  title.style().margin.top = Length(px(6));
  title.style().margin.bottom = Length(px(6));
  Div paragraph = ob::text(std::move(lead), 14, p.muted);
  paragraph.style().text.line_height = relative(1.5f);
  paragraph.style().max_size.width = Length(px(600));
  paragraph.style().margin.bottom = Length(px(22));
  title = auto(std::move(title)).role(A11yRole::Heading).aria_label(SharedString(std::string(heading)));
  column = auto(std::move(column)).child(std::move(title).id("setup-heading")).child(std::move(paragraph)).child(std::move(content));
  auto entering = with_animation(std::move(column), ElementId::named_integer(SharedString::from_static("setup-enter"), serial),
                                 Animation(setup_millis(500)).with_easing(easing::ease_out_quint()), [](Div shown, float d) {
                                   shown.style().opacity = d;
                                   // The column is positioned relative, so the inset moves its
                                   // drawing and leaves the layout alone. Halfway, at 0.5, the
                                   // step is half opaque and 5 pixels below its place; at 1 it
                                   // rests at 0.
                                   shown.style().inset.top = Length(px((1.0f - d) * 10.0f));
                                   return shown;
                                 });
  Div scroller = div();
  StyleRefinement& bs = scroller.style();
  ob::style::flex(bs, false, 0);
  bs.flex_grow = 1.0f;
  bs.flex_shrink = 1.0f;
  bs.flex_basis = Length(px(0));
  bs.min_size.height = Length(px(0));
  bs.overflow.y = Overflow::Scroll;
  // A margin of 36 and a padding of 4 make 40, the side padding of the header and the footer, so
  // the three line up. Change them together.
  bs.margin.left = Length(px(36));
  bs.margin.right = Length(px(36));
  bs.padding.left = DefiniteLength(px(4));
  bs.padding.right = DefiniteLength(px(4));
  bs.padding.top = DefiniteLength(px(4));
  bs.padding.bottom = DefiniteLength(px(8));
  scroller = auto(std::move(scroller)).child(into_any_element(std::move(entering)));
  // The setup's own scroll handle, where the sign-in panel is revealed.
  auto body = setup ? tavrolith_ui::soft::soft_edges(Stateful<Div>(std::move(scroller).id("setup-body").track_scroll(setup->body_scroll)),
                                                    setup->body_scroll, step_fill(step, p))
                    : tavrolith_ui::soft::soft_scroll(std::move(scroller).id("setup-body"), step_fill(step, p));

  Div foot = div();
  foot.style().size.height = Length(px(64));
  foot.style().flex_shrink = 0.0f;
  ob::style::flex(foot.style(), true, 8);
  foot.style().align_items = AlignItems::Center;
  foot.style().padding.left = DefiniteLength(px(40));
  foot.style().padding.right = DefiniteLength(px(40));
  foot = auto(std::move(foot)).child(std::move(footer));

  Div card = div();
  ob::style::flex(card.style(), false, 0);
  card.style().size.width = Length(relative(1));
  card.style().size.height = Length(relative(1));
  // The card fills the window up to these limits. The outer box takes 24 pixels on each side, so a
  // window 1000 wide leaves 952 and the card stops at 740, while one 700 wide gives a card of 652.
  card.style().max_size.width = Length(px(740));
  card.style().max_size.height = Length(px(620));
  Div outer = div();
  ob::style::flex(outer.style(), true, 0);
  outer.style().align_items = AlignItems::Center;
  outer.style().justify_content = AlignContent::Center;
  outer.style().size.width = Length(relative(1));
  outer.style().size.height = Length(relative(1));
  outer.style().padding.left = DefiniteLength(px(24));
  outer.style().padding.right = DefiniteLength(px(24));
  outer.style().padding.bottom = DefiniteLength(px(22));
  return into_any_element(std::move(outer).child(
      std::move(card).child(std::move(header)).child(std::move(body)).child(std::move(foot)).id("setup-step")));
}

// Goes to the step the caller names and keeps no history, so each step decides what lies before
// it.
AnyElement Desktop::back_button(SetupStep target, Cx& cx) {
  Button back = Button(ElementId(SharedString::from_static("setup-back")))
                    .label(SharedString::from_static("Back"))
                    .icon(kit::icon(kit::Symbol::ArrowLeft))
                    .ghost()
                    .on_click(setup_click(cx, [target](Desktop& d, Window& w, Cx& dcx) { d.setup_go(target, w, dcx); }));
  // A radius far beyond half of the 34 pixel height gives fully round ends.
  ob::style::radius(back.style(), 9999);
  back.style().padding.left = DefiniteLength(px(12));
  back.style().padding.right = DefiniteLength(px(12));
  back.style().size.height = Length(px(34));
  // The negative margin cancels the left padding, so the arrow, and not the button's unseen edge,
  // lines up with the content above.
  back.style().margin.left = Length(px(-12));
  back.style().text.font_size = AbsoluteLength(px(12));
  return into_any_element(std::move(back));
}

AnyElement Desktop::fine_print(kit::Symbol symbol, std::string text, const ob::Palette& p) const {
  Div row = div();
  ob::style::flex(row.style(), true, 8);
  row.style().align_items = AlignItems::Center;
  row.style().margin.top = Length(px(16));
  ob::style::font(row.style(), 12, p.muted);
  return into_any_element(std::move(row).child(ob::icon(symbol, 14, p.muted)).child(SharedString(std::move(text))));
}

}  // namespace desktop::shell
