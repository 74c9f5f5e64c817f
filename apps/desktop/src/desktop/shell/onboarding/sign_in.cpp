// The sign-in step's texts and the command its terminal types.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "desktop/ai/setup/setup.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/onboarding/kit.h"
#include "desktop/shell/onboarding/setup.h"
#include "desktop/shell/onboarding/step_kit.h"
#include "desktop/terminal/standalone.h"
#include "fendrel/a11y/a11y_node.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/animation.h"
#include "fendrel/window/window.h"
#include "fendrel_component/theme/theme.h"
#include "tavrolith_ui/loader/loader.h"

namespace desktop::shell::onboarding {

using engine::protocol::CheckState;
using engine::protocol::ProviderStatus;

// Counts the picked agents that are ready as the picks minus those still needing sign-in: with
// three picked and one needing it, the label reads "Continue · 2 of 3 ready". Both numbers are
// unsigned, so the count from needing_sign_in must not exceed the number of picks or the
// subtraction would wrap.
std::string sign_in_next_label(const std::vector<ProviderStatus>& statuses, const std::vector<Provider>& picked) {
  const std::size_t needing = needing_sign_in(statuses, picked);
  if (needing == 0)
    return "Continue";
  return fmt::format("Continue \u00b7 {} of {} ready", picked.size() - needing, picked.size());
}

// Gives the progress text for the open sign-in, with the index of the current step in the array
// from sign_in_guidance. There is no message for an agent that is not the one being signed in, nor
// for one already signed in. The order of the tests is the priority: a running check hides
// whatever the browser or the terminal is doing.
std::optional<SignInMessage> sign_in_message(const Setup& setup, Provider provider) {
  if (!setup.signing || setup.signing->provider != provider || signed_in(setup.statuses, provider))
    return std::nullopt;
  if (setup.checking)
    return SignInMessage{"Checking your sign-in\u2026", 2};
  // Antigravity signs in through an engine action, not a terminal. Its progress is read from
  // busy_action, which setup_action sets, and from sign_in_url, which setup_event fills in when
  // the engine sends the page's address.
  if (provider == Provider::Antigravity && setup.busy_action == ProviderAction::SignIn) {
    if (!setup.sign_in_url)
      return SignInMessage{"Opening the sign-in page\u2026", 0};
    return SignInMessage{"Waiting for you to finish signing in\u2026", 1};
  }
  // Nothing here tells how far the user is inside the terminal, so the message carries no step and
  // guidance_step shows plain numbers for all three. Once the shell has exited there is no message
  // any more.
  if (provider != Provider::Antigravity && setup.signing->terminal && !setup.signing->exited)
    return SignInMessage{"Waiting for the sign-in in the terminal\u2026", std::nullopt};
  return std::nullopt;
}

// Picks the first text that applies: a passed check wins over progress, and progress wins over the
// last known status. This lets a row say that it waits for the terminal although its stored status
// still reads as not signed in.
std::string sign_in_status_text(const Setup& setup, Provider provider) {
  if (signed_in(setup.statuses, provider))
    return "Signed in";
  if (const std::optional<SignInMessage> message = sign_in_message(setup, provider))
    return std::string(message->text);
  // No status means that no check has reported on this agent yet, which is not the same as a check
  // that found it signed out.
  const ProviderStatus* status = status_of(setup.statuses, provider);
  if (!status)
    return "Checking\u2026";
  // Unknown gets its own text, because saying "Not signed in" would claim more than the check
  // found out.
  if (status->login.state == CheckState::Unknown)
    return "Its sign-in can't be confirmed from here";
  return "Not signed in";
}

// The three entries line up with the step numbers 0 to 2 that sign_in_message returns, so
// reordering them here means changing the numbers there. The views point at string literals and
// stay valid after the return.
std::array<std::string_view, 3> sign_in_guidance(Provider provider) {
  switch (provider) {
    case Provider::Pi:
      return {"Press Enter in the terminal to start pi", "Type /login and follow its steps",
              "Come back here and check again"};
    case Provider::Antigravity:
      return {"Your browser opens Google's sign-in page", "Finish signing in there",
              "Come back here. The check runs again by itself"};
    default:
      return {"Press Enter in the terminal to run the agent's own sign-in", "Finish in the browser window it opens",
              "Come back here. The check runs again by itself"};
  }
}

// Returns the command line to type for this agent, or k_untypable_command as the error. The same
// error covers an agent without a login command and a command holding a control character, so the
// caller needs only one failure path.
std::expected<std::string, std::string> sign_in_command(const std::vector<ProviderStatus>& statuses,
                                                        Provider provider) {
  // An agent that has no status yet still gets a lookup, only without a known program path.
  const ProviderStatus* status = status_of(statuses, provider);
  std::optional<std::string> command =
      ai::setup::login_command(provider, status ? status->path : std::optional<std::filesystem::path>());
  // Typed into a shell, a control character is not text: a ^C or ^U would
  // wipe the line, an ESC start a key sequence, a ^D end the shell.
  const auto control = [](char c) {
    // Plain char may be signed, and then the bytes of a non-ASCII letter would be negative and
    // pass for control characters. As unsigned values the two bytes of "é", 0xC3 and 0xA9, are
    // accepted, while a newline (0x0A) is refused.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  };
  if (!command || std::any_of(command->begin(), command->end(), control))
    return std::unexpected(std::string(k_untypable_command));
  return std::move(*command);
}

}  // namespace desktop::shell::onboarding

namespace desktop::shell {

using namespace fendrel;
namespace kit = tavrolith_ui::components;
namespace ob = onboarding;
using fendrel_component::button::Button;
using terminal::view::TerminalEvent;
using terminal::view::TerminalView;

namespace {

using onboarding::setup_click;

Div sign_in_line(float gap) {
  Div row = div();
  ob::style::flex(row.style(), true, gap);
  row.style().align_items = AlignItems::Center;
  return row;
}

// A text that reads as `text` to assistive tools too.
AnyElement labelled(std::string id, std::string text, float size, Hsla color) {
  Div shown = ob::text(text, size, color);
  // A flex item is by default not narrower than its content. A zero minimum lets a long status or
  // error shrink with the row.
  shown.style().min_size.width = Length(px(0));
  return into_any_element(
      std::move(shown).id(ElementId(SharedString(std::move(id)))).role(A11yRole::Label).aria_label(SharedString(text)));
}

// The ellipsis needs all four settings together: a zero minimum width so that the item can shrink,
// hidden overflow, a single line, and the truncation mark itself.
AnyElement ellipsised(Div shown) {
  shown.style().min_size.width = Length(px(0));
  shown.style().overflow.x = Overflow::Hidden;
  shown.style().text.white_space = WhiteSpace::Nowrap;
  shown.style().text.text_overflow = TextOverflow::truncate(SharedString::from_static("\u2026"));
  return into_any_element(std::move(shown));
}

// One numbered guidance step: done, current or still to come.
Div guidance_step(std::size_t index, std::string_view text, std::optional<std::size_t> current, const ob::Palette& p) {
  // With current at 1, step 0 gets the check mark, step 1 the loader and step 2 its number, "3".
  // Without a current step both flags are false and each marker is a number.
  const bool done = current && index < *current;
  const bool now = current && index == *current;
  Div marker = div();
  ob::style::size(marker.style(), 16, 16);
  // Keeps the marker 16 wide when a long guidance text competes for the space.
  marker.style().flex_shrink = 0.0f;
  ob::style::center(marker.style());
  if (done) {
    marker = auto(std::move(marker)).child(ob::icon(kit::Symbol::CircleCheck, 16, p.success));
  } else if (now) {
    marker = auto(std::move(marker)).child(tavrolith_ui::loader::Loader{std::nullopt, px(14), 2});
  } else {
    ob::style::radius(marker.style(), 9999);
    ob::style::border(marker.style(), 1, ob::alpha(p.text, 0.3f));
    marker = auto(std::move(marker)).child(ob::text(std::to_string(index + 1), 10, p.text));
  }
  Div step = sign_in_line(8);
  ob::style::font(step.style(), 12.5f);
  return auto(std::move(step)).child(std::move(marker)).child(ob::text(std::string(text), 12.5f, now ? p.text : p.muted));
}

}  // namespace

// Builds the agent's row and, while its sign-in is open, the panel under it, so the result holds
// one or two elements. The setup must exist, as it is dereferenced without a test. Status text,
// loader and guidance are all derived from the same setup state, which keeps them in agreement
// within one drawing.
std::vector<AnyElement> Desktop::sign_in_row(ob::Provider provider, bool divider, Cx& cx) {
  const ob::Palette& p = ob::palette_of(cx.app());
  const ob::Setup& s = *setup;
  const ob::AgentEntry& entry = ob::agent_entry(provider);
  // The key goes into the element ids, so that the rows of several agents do not share an id.
  const std::string key(entry.key);
  const bool signed_in = ob::signed_in(s.statuses, provider);
  const bool signing = s.signing && s.signing->provider == provider;
  const std::optional<ob::SignInMessage> message = ob::sign_in_message(s, provider);
  const std::string said = ob::sign_in_status_text(s, provider);

  // 1.
  Div row = sign_in_line(12);
  ob::style::pad(row.style(), 12, 14);
  row.style().min_size.height = Length(px(58));
  if (divider) {
    row.style().border_widths.top = AbsoluteLength(px(1));
    row.style().border_color = ob::alpha(p.text, 0.08f);
  }
  // 2. and 3.
  Div words = div();
  ob::style::flex(words.style(), false, 1);
  words.style().flex_grow = 1.0f;
  words.style().flex_shrink = 1.0f;
  // A zero basis with grow and shrink gives the words whatever width the icon and the row's end
  // leave over, which pushes the badge, loader or button to the far edge.
  words.style().flex_basis = Length(px(0));
  words.style().min_size.width = Length(px(0));
  Div name = ob::text(std::string(entry.name), 13.5f, std::nullopt);
  name.style().text.font_weight = FontWeight{500};
  words = auto(std::move(words)).child(ellipsised(std::move(name))).child(
      labelled("setup-sign-in-status-" + key, said, 12, p.muted));
  row = auto(std::move(row)).child(ob::icon(ai::provider_mark(provider), 20, p.text)).child(std::move(words));

  // 4. The row's end.
  if (signed_in) {
    Div badge = sign_in_line(6);
    ob::style::font(badge.style(), 12, p.success);
    badge.style().text.font_weight = FontWeight{500};
    badge = auto(std::move(badge)).child(ob::icon(kit::Symbol::CircleCheck, 16, p.success)).child(ob::text("Ready", 12, p.success));
    // The badge fades in over half a second, its opacity following t. The animation's id includes
    // the provider's number, so each agent's badge has an animation of its own.
    row = auto(std::move(row)).child(with_animation(
        std::move(badge).id(ElementId(SharedString("setup-ready-" + key))),
        ElementId::named_integer(SharedString::from_static("setup-ready"), static_cast<std::uint64_t>(provider)),
        Animation(std::chrono::duration_cast<Duration>(std::chrono::milliseconds(500))).with_easing(easing::ease_out_quint()),
        [](Stateful<Div> shown, float t) {
          shown.style().opacity = t;
          return shown;
        }));
  } else if (!ob::status_of(s.statuses, provider) || message) {
    // The loader stands for two cases: no check has reported on the agent yet, or its sign-in is
    // under way.
    row = auto(std::move(row)).child(tavrolith_ui::loader::Loader{std::nullopt, px(14), 2});
  } else if (!signing) {
    // The button is disabled while an engine action is pending, since setup_action ignores a
    // second one. When the sign-in is open but has no message, for example after an error or an
    // exited shell, the row's end stays empty and the panel offers the next move.
    Button start = ob::small_button("setup-sign-in-start-" + key, "Sign in", p).disabled(s.busy_action.has_value());
    row = auto(std::move(row)).child(std::move(start).on_click(setup_click(cx, [provider](Desktop& d, Window& w, Cx& dcx) {
      d.start_sign_in(provider, w, dcx);
    })));
  }
  std::vector<AnyElement> out;
  out.push_back(into_any_element(std::move(row).id(ElementId(SharedString("setup-sign-in-" + key)))
                                     .role(A11yRole::Group)
                                     .aria_label(SharedString(std::string(entry.name)))));
  // A signed-in agent shows no panel even if its sign-in is still stored in the setup.
  if (!signing || signed_in)
    return out;

  // The sign-in panel.
  const ob::Signing& now = *s.signing;
  Div panel = div();
  ob::style::flex(panel.style(), false, 10);
  // 46 is the row's padding of 14, the icon's 20 and the gap of 12, so the panel starts under the
  // agent's name.
  panel.style().padding.left = DefiniteLength(px(46));
  panel.style().padding.right = DefiniteLength(px(14));
  panel.style().padding.bottom = DefiniteLength(px(14));
  // 1.
  Div guidance = div();
  ob::style::flex(guidance.style(), false, 5);
  const std::array<std::string_view, 3> steps = ob::sign_in_guidance(provider);
  for (std::size_t i = 0; i < steps.size(); ++i)
    guidance = auto(std::move(guidance)).child(guidance_step(i, steps[i], message ? message->step : std::nullopt, p));
  panel = auto(std::move(panel)).child(std::move(guidance));
  // 2. and 3.
  if (now.error)
    panel = auto(std::move(panel)).child(labelled("setup-sign-in-error", *now.error, 12, p.danger));
  // The action error comes from the engine's Antigravity actions, so it would be misleading in
  // another agent's panel.
  if (provider == ob::Provider::Antigravity && s.action_error)
    panel = auto(std::move(panel)).child(labelled("setup-sign-in-action-error", *s.action_error, 12, p.danger));
  // 4.
  if (now.terminal) {
    // The header repeats the command because the terminal only has it typed in. The user reads it
    // here and runs it with Enter.
    Div header = sign_in_line(8);
    ob::style::font(header.style(), 11, p.muted);
    Div command = ob::text(now.command, 11, p.muted);
    // The theme is looked up only if it is registered as a global, with a fixed font name as the
    // fallback.
    command.style().text.font_family = cx.app().has_global<fendrel_component::theme::Theme>()
                                           ? fendrel_component::theme::Theme::global(cx.app()).mono_font_family
                                           : SharedString::from_static("DejaVu Sans Mono");
    command.style().flex_grow = 1.0f;
    command.style().flex_shrink = 1.0f;
    command.style().flex_basis = Length(px(0));
    header = auto(std::move(header))
                 .child(ob::icon(kit::Symbol::SquareTerminal, 13, p.muted))
                 .child(ellipsised(std::move(command)))
                 .child(ob::text("Press Enter to run", 11, p.muted));
    Div box = div();
    // The height is fixed and the overflow hidden in both directions, so the terminal cannot
    // stretch the panel or paint over the rounded corners.
    box.style().size.height = Length(px(150));
    ob::style::radius(box.style(), 12);
    box.style().overflow.x = Overflow::Hidden;
    box.style().overflow.y = Overflow::Hidden;
    ob::style::fill(box.style(), p.content);
    ob::style::border(box.style(), 1, ob::alpha(p.text, 0.08f));
    box = auto(std::move(box)).child(AnyView(*now.terminal));
    Div shown = div();
    ob::style::flex(shown.style(), false, 6);
    panel = auto(std::move(panel))
                .child(std::move(shown).child(std::move(header)).child(std::move(box).id("setup-terminal")));
  }
  // 5.
  if (provider == ob::Provider::Antigravity && s.sign_in_url) {
    // The click handler runs after this method has returned, and the setup may have dropped the
    // address by then, so the handler keeps a copy of its own.
    const std::string url = *s.sign_in_url;
    if (ob::web_address(url)) {
      panel = auto(std::move(panel))
                  .child(ob::small_button("setup-sign-in-page", "Open sign-in page", p)
                             .icon(kit::icon(kit::Symbol::ExternalLink))
                             .on_click(setup_click(cx, [url](Desktop&, Window&, Cx& dcx) { dcx.app().open_url(url); })));
    } else {
      // Any other form is shown, never handed to the browser.
      panel = auto(std::move(panel)).child(labelled("setup-sign-in-address", url, 12, p.muted));
    }
  }
  // 6.
  Button again = ob::small_button("setup-check-again", s.checking ? "Checking\u2026" : "Check again", p)
                     .icon(kit::icon(kit::Symbol::RefreshCw))
                     .loading(s.checking);
  Button close = ob::quiet_button("setup-sign-in-close", "Close", p);
  close.style().size.height = Length(px(28));
  close.style().text.font_size = AbsoluteLength(px(12));
  Div actions = div();
  ob::style::flex(actions.style(), true, 8);
  actions = auto(std::move(actions))
                .child(std::move(again).on_click(setup_click(cx, [](Desktop& d, Window& w, Cx& dcx) {
                  // While a check runs, check_agents would queue another one. The test makes a
                  // click during a check do nothing instead.
                  if (d.setup && !d.setup->checking)
                    d.check_agents(w, dcx);
                })))
                .child(std::move(close).on_click(
                    setup_click(cx, [](Desktop& d, Window& w, Cx& dcx) { d.end_sign_in(w, dcx); })));
  panel = auto(std::move(panel)).child(std::move(actions));
  // The panel reports its place to the scroll handle that start_sign_in renewed, which is how it
  // can be scrolled into view.
  out.push_back(into_any_element(
      std::move(panel).id(ElementId(SharedString("setup-signing-" + key))).track_scroll(s.panel_place)));
  return out;
}

// Opens the sign-in for one agent along one of two paths. Antigravity is handed to the engine; the
// others get a terminal with their login command typed in. A failure does not stop the panel from
// opening: the error is stored in the new sign-in and shown there.
void Desktop::start_sign_in(ob::Provider provider, Window& window, Cx& cx) {
  if (!setup)
    return;
  // The panel opens under its row, maybe below the fold: it is scrolled
  // into view once it has a place (a fresh handle, so that an earlier
  // panel's place does not count).
  setup->panel_place = fendrel::ScrollHandle();
  setup->reveal_panel = true;
  if (provider == ob::Provider::Antigravity) {
    // The sign-in is stored before the action is sent, so that the panel is there to show an error
    // from the send. Resetting first drops an earlier agent's terminal along with its
    // subscription.
    setup->signing.reset();
    setup->signing.emplace();
    setup->signing->provider = provider;
    setup_action(ob::ProviderAction::SignIn, window, cx);
    cx.notify();
    return;
  }
  ob::Signing made;
  made.provider = provider;
  std::expected<std::string, std::string> command = ob::sign_in_command(setup->statuses, provider);
  if (!command) {
    // Without a command no shell is started, and the panel shows this text in place of a terminal.
    made.error = std::move(command.error());
  } else {
    const char* home = std::getenv("HOME");
    // An empty HOME counts as a missing one, since an empty path names no folder.
    const std::filesystem::path folder = home && *home ? std::filesystem::path(home) : std::filesystem::path(".");
    std::expected<Entity<TerminalView>, std::string> started = terminal::standalone(folder, *command, cx.app());
    if (!started) {
      made.error = std::move(started.error());
    } else {
      // The event arrives long after this call, when the window reference is no longer valid. The
      // id is kept instead and looked up again at that time.
      const fendrel::WindowId shown_in = window.handle().id;
      // The subscription is stored in the sign-in and ends with it, so a replaced terminal no
      // longer reports here. The handler holds the desktop weakly: a strong handle would keep the
      // desktop alive through a subscription that it owns itself.
      made.subscription = cx.app().subscribe<TerminalEvent>(
          *started, [self = cx.weak_entity(), shown_in](Entity<TerminalView>, const TerminalEvent& event, App& app) {
            std::optional<Entity<Desktop>> desktop = self.upgrade();
            if (!desktop || (event != TerminalEvent::Exited && event != TerminalEvent::Close))
              return;
            // The result is dropped on purpose, because the window may have closed before the
            // shell ended and then there is nothing to update.
            static_cast<void>(app.with_window(shown_in, [&](Window& w, App& app) {
              desktop->update(app, [&](Desktop& d, Cx& dcx) { d.sign_in_ended(event, w, dcx); });
            }));
          });
      // The terminal takes the focus so that the user's next Enter reaches the typed command.
      // Pending keystrokes are cleared, or a half-entered shortcut could swallow that key.
      const FocusHandle& focus = started->read(cx.app()).focus_handle();
      if (window.focused() != focus.id()) {
        window.focus(focus);
        window.clear_pending_keystrokes();
        window.refresh();
      }
      // The handle is moved only now, after the subscription and the focus have used it.
      made.terminal = std::move(*started);
      made.command = std::move(*command);
    }
  }
  // The new terminal has started; the old sign-in goes only now.
  if (setup)
    setup->signing = std::move(made);
  cx.notify();
}

// Handles the two ways a terminal ends. An exited shell keeps its panel, so its last output stays
// readable, while a close removes the panel.
void Desktop::sign_in_ended(TerminalEvent event, Window& window, Cx& cx) {
  if (setup && setup->signing) {
    if (event == TerminalEvent::Exited)
      setup->signing->exited = true;
    else
      setup->signing.reset();
  }
  // The end of the shell does not say whether the sign-in worked. Only a new check does, so one is
  // asked for in both cases.
  check_agents(window, cx);
  cx.notify();
}

// Dropping the sign-in also lets go of its terminal and subscription. The focus goes back to the
// setup screen, as it may have been inside the terminal just removed. An engine action already
// sent stays pending in busy_action until it is answered.
void Desktop::end_sign_in(Window& window, Cx& cx) {
  if (setup) {
    setup->signing.reset();
    window.focus(setup->focus);
  }
  cx.notify();
}

}  // namespace desktop::shell
