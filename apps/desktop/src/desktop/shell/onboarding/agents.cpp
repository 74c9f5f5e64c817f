// The agents step: one tile per agent kind with what the engine's last
// check found, the ticks that make the picked list, and the step's body
// and footer around the grid of tiles.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "desktop/ai/file_links.h"
#include "desktop/ai/setup/setup.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/onboarding/kit.h"
#include "desktop/shell/onboarding/setup.h"
#include "desktop/shell/onboarding/step_kit.h"
#include "fendrel/a11y/a11y_node.h"
#include "fendrel/app/app.h"
#include "fendrel/window/window.h"

namespace desktop::shell::onboarding {

namespace {

using engine::protocol::CheckState;
using engine::protocol::ProviderStatus;

// Turns the engine's provider reports and the user's ticks into the agents step. Free functions
// derive a state, texts and the next step from the statuses and the picked list;
// Desktop::agents_step lays out the messages, the grid and the footer, and calls agent_tile for
// each entry of k_agents. The Setup held by Desktop is the shared state: a click reaches
// toggle_agent, which changes the picks there and notifies, and drawing reads them back. The order
// of k_agents also gives the index into tile_focus, which the arrow keys rely on.
std::size_t rank_of(Provider provider) {
  // A provider missing from k_pick_rank gets the table's size as its rank, one past the last real
  // place, and so sorts behind the ranked ones.
  return static_cast<std::size_t>(std::find(k_pick_rank.begin(), k_pick_rank.end(), provider) - k_pick_rank.begin());
}

}  // namespace

// The pointer leads into `statuses` itself, so it holds only while that vector lives and is not
// changed. Null means that no report for the provider has come in; with two reports for one
// provider the first wins.
const ProviderStatus* status_of(const std::vector<ProviderStatus>& statuses, Provider provider) {
  const auto found = std::find_if(statuses.begin(), statuses.end(),
                                  [&](const ProviderStatus& status) { return status.provider == provider; });
  return found == statuses.end() ? nullptr : &*found;
}

// The order of the tests decides, with the most basic obstacle first. No report means Checking; an
// installation in any state but Passed is NotInstalled, whatever the other checks say.
// Compatibility blocks only when it has Failed, while login has to have Passed. So an installed
// agent whose compatibility check is neither passed nor failed, but whose login passed, is Ready.
AgentState agent_state(const std::vector<ProviderStatus>& statuses, Provider provider) {
  const ProviderStatus* status = status_of(statuses, provider);
  if (!status)
    return AgentState::Checking;
  if (status->installation.state != CheckState::Passed)
    return AgentState::NotInstalled;
  if (status->compatibility.state == CheckState::Failed)
    return AgentState::NeedsUpdate;
  return status->login.state == CheckState::Passed ? AgentState::Ready : AgentState::NeedsSignIn;
}

// Decides both whether a tile can be ticked and whether the arrow keys stop at it. A missing
// sign-in does not rule an agent out, since agents_next leads to the sign-in step for it.
bool usable(AgentState state) { return state == AgentState::Ready || state == AgentState::NeedsSignIn; }

// Checking gives an empty text, because agent_tile draws a placeholder block in its place.
// `status` may be null; it is read for the version alone.
std::string agent_status_text(AgentState state, const ProviderStatus* status, bool installing) {
  std::string text;
  switch (state) {
    case AgentState::Checking:
      return text;
    case AgentState::NotInstalled:
      return installing ? "Installing\u2026" : "Not installed";
    case AgentState::NeedsUpdate:
      return "Needs an update";
    case AgentState::Ready:
      text = "Ready";
      break;
    case AgentState::NeedsSignIn:
      text = "Needs sign-in";
      break;
  }
  // Only Ready and NeedsSignIn get this far, the other states having returned above. With version
  // 1.2 the text becomes "Ready · 1.2"; without a version it stays "Ready".
  if (status && status->version)
    text += " \u00b7 " + *status->version;
  return text;
}

// Works on its own copy and returns the new list, so the caller has to store the result. Removing
// keeps the order of the rest; adding sorts by rank, so the list does not depend on the order of
// the clicks.
std::vector<Provider> toggled(std::vector<Provider> picked, Provider provider) {
  if (const auto found = std::find(picked.begin(), picked.end(), provider); found != picked.end()) {
    picked.erase(found);
    return picked;
  }
  picked.push_back(provider);
  // Providers absent from the rank table all share one rank; the stable sort keeps those in the
  // order they already had.
  std::stable_sort(picked.begin(), picked.end(),
                   [](Provider a, Provider b) { return rank_of(a) < rank_of(b); });
  return picked;
}

// Counts passed installations and nothing else, so an agent that needs an update or a sign-in is
// still found.
std::size_t found_count(const std::vector<ProviderStatus>& statuses) {
  return static_cast<std::size_t>(std::count_if(statuses.begin(), statuses.end(), [](const ProviderStatus& status) {
    return status.installation.state == CheckState::Passed;
  }));
}

// Walks the picks rather than the reports: an agent without a sign-in that is not ticked adds
// nothing to the count.
std::size_t needing_sign_in(const std::vector<ProviderStatus>& statuses, const std::vector<Provider>& picked) {
  return static_cast<std::size_t>(
      std::count_if(picked.begin(), picked.end(), [&](Provider provider) { return !signed_in(statuses, provider); }));
}

std::string agents_subtitle(const std::vector<ProviderStatus>& statuses) {
  if (statuses.empty())
    return "Looking for the agents installed on this computer\u2026";
  // The total is the number of agents offered, not of reports received, so it stays the same while
  // reports are still missing.
  return fmt::format("Found {} of {}. Tick the ones you want to use; you can change this later in AI settings.",
                     found_count(statuses), k_agents.size());
}

// Returns the label and the target together so that the button leads where it says. Without
// reports the label is plain and the target is Signin, whatever is ticked. After that, two picks
// lacking a sign-in give "Continue · 2 to sign in", while zero, which includes an empty pick list,
// passes over Signin and goes to Look.
std::pair<std::string, SetupStep> agents_next(const std::vector<ProviderStatus>& statuses,
                                              const std::vector<Provider>& picked) {
  const std::size_t needing = needing_sign_in(statuses, picked);
  if (statuses.empty())
    return {"Continue", SetupStep::Signin};
  if (needing > 0)
    return {fmt::format("Continue \u00b7 {} to sign in", needing), SetupStep::Signin};
  return {"Continue", SetupStep::Look};
}

bool web_address(std::string_view url) {
  auto starts = [&](std::string_view scheme) {
    if (url.size() <= scheme.size())
      return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
      if (static_cast<char>(std::tolower(static_cast<unsigned char>(url[i]))) != scheme[i])
        return false;
    return true;
  };
  if (!starts("https://") && !starts("http://"))
    return false;
  // Whatever a line of text cannot show, a browser should not be handed.
  return std::none_of(url.begin(), url.end(), [](char c) {
    // The cast matters where char is signed: a UTF-8 byte of 0x80 or more would be negative there
    // and fall under the 0x21 limit. As unsigned bytes such characters pass, while control
    // characters, the space and 0x7f do not.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x21 || byte == 0x7f;
  });
}

}  // namespace desktop::shell::onboarding

namespace desktop::shell {

using namespace fendrel;
namespace kit = tavrolith_ui::components;
namespace ob = onboarding;
using fendrel_component::button::Button;
using settings::SetupStep;

namespace {

using onboarding::setup_click;
using onboarding::setup_spacer;

Div agents_row(float gap) {
  Div row = div();
  ob::style::flex(row.style(), true, gap);
  row.style().align_items = AlignItems::Center;
  return row;
}

// "Guide" or "Install guide": the agent's installation page in the browser;
// nothing for an agent without a settled web address.
std::optional<Button> guide_button(const ob::AgentEntry& entry, std::string label, const ob::Palette& p,
                                   Desktop::Cx& cx) {
  // The click handler below captures this view, not a copy of the text, so the storage behind it
  // must outlive the button.
  const std::string_view guide = ai::setup::guide_address(entry.provider);
  if (!ob::web_address(guide))
    return std::nullopt;
  Button button = Button(ElementId(SharedString("setup-guide-" + std::string(entry.key)))).label(std::move(label)).ghost();
  button.style().text.font_size = AbsoluteLength(px(12));
  button.style().text.color = p.muted;
  return std::move(button).on_click(setup_click(cx, [guide](Desktop&, Window&, Desktop::Cx& dcx) {
    if (ob::web_address(guide))
      dcx.app().open_url(guide);
  }));
}

}  // namespace

namespace {

// The place of `provider` in the grid.
std::size_t agents_place(ob::Provider provider) {
  // An unlisted provider gives the size of k_agents, a place past the end that callers must check
  // before indexing.
  for (std::size_t i = 0; i < ob::k_agents.size(); ++i)
    if (ob::k_agents[i].provider == provider)
      return i;
  return ob::k_agents.size();
}

// The arrow keys on a tile: the nearest tile that can be ticked to the
// left or right, or in the row above or below (three to a row).
void agents_arrow(Desktop& d, std::size_t place, const KeyDownEvent& event, Window& window, Desktop::Cx& cx) {
  // A key pressed with a modifier is left alone and travels on, so shortcuts built on the arrow
  // keys still reach their handlers.
  if (!d.setup || event.keystroke.modifiers.modified())
    return;
  const std::string& key = event.keystroke.key;
  // The 3 for up and down is the column count of the grid in agents_step; the two have to change
  // together.
  const std::ptrdiff_t step = key == "left" ? -1 : key == "right" ? 1 : key == "up" ? -3 : key == "down" ? 3 : 0;
  if (step == 0)
    return;
  // From here the arrow key counts as handled, even if no tile to move to is found below.
  cx.app().set_propagate_event(false);
  // The loop indexes both k_agents and tile_focus, so the shorter one sets the limit. The count is
  // signed because `at` runs below zero on the way left or up.
  const auto count = static_cast<std::ptrdiff_t>(std::min(ob::k_agents.size(), d.setup->tile_focus.size()));
  // Keeps taking the same step past tiles that cannot be ticked. Up from place 7 tries 4, then 1,
  // then stops at -2 with the focus unmoved. Left from 3 tries 2, the end of the row above, since
  // the places form one running line; nothing wraps from the first tile to the last.
  for (std::ptrdiff_t at = static_cast<std::ptrdiff_t>(place) + step; at >= 0 && at < count; at += step)
    if (ob::usable(ob::agent_state(d.setup->statuses, ob::k_agents[static_cast<std::size_t>(at)].provider))) {
      window.focus(d.setup->tile_focus[static_cast<std::size_t>(at)]);
      return;
    }
}

}  // namespace

// Needs `setup` to be set, as it is dereferenced without a test. The look, the controls and the
// accessibility role all follow from `state` and `picked`, worked out once at the top, so they
// cannot disagree within one drawing.
AnyElement Desktop::agent_tile(ob::Provider provider, Cx& cx) {
  const ob::Palette& p = ob::palette_of(cx.app());
  const ob::Setup& s = *setup;
  const ob::AgentEntry& entry = ob::agent_entry(provider);
  const engine::protocol::ProviderStatus* status = ob::status_of(s.statuses, provider);
  const ob::AgentState state = ob::agent_state(s.statuses, provider);
  const bool can_tick = ob::usable(state);
  const bool picked = std::find(s.picked.begin(), s.picked.end(), provider) != s.picked.end();

  // 1.
  Div tile = div();
  StyleRefinement& ts = tile.style();
  ob::style::flex(ts, false, 8);
  ts.padding.top = DefiniteLength(px(12));
  ts.padding.right = DefiniteLength(px(12));
  ts.padding.bottom = DefiniteLength(px(11));
  ts.padding.left = DefiniteLength(px(12));
  ob::style::radius(ts, 12);
  ob::style::border(ts, 1, ob::alpha(p.text, 0.08f));
  ob::style::fill(ts, ob::alpha(p.text, picked ? 0.11f : 0.035f));
  ts.min_size.width = Length(px(0));

  // 3. The header.
  Div header = agents_row(10);
  const float faded = status && state == ob::AgentState::NotInstalled ? 0.55f : 1.0f;
  Div mark = div();
  mark.style().opacity = faded;
  mark.style().flex_shrink = 0.0f;
  mark = auto(std::move(mark)).child(ob::icon(ai::provider_mark(provider), 20, p.text));
  Div name = ob::text(std::string(entry.name), 13.5f, std::nullopt);
  name.style().text.font_weight = FontWeight{500};
  // Growing from a zero basis gives the name the room left by the mark and the tick box; with the
  // zero minimum width and hidden overflow, a long name is cut with an ellipsis.
  name.style().flex_grow = 1.0f;
  name.style().flex_shrink = 1.0f;
  name.style().flex_basis = Length(px(0));
  name.style().min_size.width = Length(px(0));
  name.style().overflow.x = Overflow::Hidden;
  name.style().text.white_space = WhiteSpace::Nowrap;
  name.style().text.text_overflow = TextOverflow::truncate(SharedString::from_static("\u2026"));
  name.style().opacity = faded;
  header = auto(std::move(header)).child(std::move(mark)).child(std::move(name));
  if (can_tick)
    header = auto(std::move(header)).child(ob::checkbox(picked, p));

  // 4. The status line.
  Div line = agents_row(6);
  line.style().size.height = Length(px(22));
  ob::style::font(line.style(), 12, p.muted);
  // busy_action tells which action runs but not for which agent. Install is offered here for one
  // provider, so the "Installing" text is limited to that tile; otherwise each missing agent would
  // seem to be installing.
  const bool installing = s.busy_action == ob::ProviderAction::Install;
  const std::string said = ob::agent_status_text(state, status, installing && provider == ob::Provider::Antigravity);
  switch (state) {
    case ob::AgentState::Checking:
      line = auto(std::move(line))
                 .child(ob::skeleton_block("setup-skeleton", static_cast<std::size_t>(provider), 90, 8, p));
      break;
    case ob::AgentState::Ready:
    // Both usable states share one layout and differ in the colour of the dot and in the words,
    // which already carry the version.
    case ob::AgentState::NeedsSignIn: {
      Div shown = agents_row(6);
      shown.style().min_size.width = Length(px(0));
      Div dot = div();
      ob::style::size(dot.style(), 7, 7);
      dot.style().flex_shrink = 0.0f;
      ob::style::radius(dot.style(), 9999);
      ob::style::fill(dot.style(), state == ob::AgentState::Ready ? p.success : ob::alpha(p.text, 0.3f));
      Div words = ob::text(said, 12, p.muted);
      words.style().min_size.width = Length(px(0));
      words.style().overflow.x = Overflow::Hidden;
      words.style().text.white_space = WhiteSpace::Nowrap;
      words.style().text.text_overflow = TextOverflow::truncate(SharedString::from_static("\u2026"));
      line = auto(std::move(line)).child(std::move(shown).child(std::move(dot)).child(std::move(words)));
      break;
    }
    case ob::AgentState::NeedsUpdate:
      line = auto(std::move(line)).child(ob::text(said, 12, p.muted));
      // guide_button gives nothing without an acceptable address, and the line then shows its text
      // alone.
      if (std::optional<Button> guide = guide_button(entry, "Guide", p, cx))
        line = auto(std::move(line)).child(std::move(*guide));
      break;
    case ob::AgentState::NotInstalled:
      if (provider == ob::Provider::Antigravity) {
        line.style().size.width = Length(relative(1));
        Button install = ob::small_button("setup-install-antigravity", "Install", p);
        install.style().size.height = Length(px(24));
        // Any running action disables the button, not just an install, because Setup holds a
        // single busy_action.
        install = auto(std::move(install)).disabled(s.busy_action.has_value());
        line = auto(std::move(line))
                   .child(ob::text(said, 12, p.muted))
                   .child(setup_spacer())
                   .child(std::move(install).on_click(setup_click(cx, [](Desktop& d, Window& w, Cx& dcx) {
                     // Tested again at the click: the setup may have ended or an action begun
                     // since this button was drawn.
                     if (d.setup && !d.setup->busy_action)
                       d.setup_action(ob::ProviderAction::Install, w, dcx);
                   })));
      } else {
        line = auto(std::move(line)).child(ob::text(said, 12, p.muted));
        if (std::optional<Button> guide = guide_button(entry, "Install guide", p, cx))
          line = auto(std::move(line)).child(std::move(*guide));
      }
      break;
  }

  tile = auto(std::move(tile)).child(std::move(header)).child(std::move(line));
  Stateful<Div> shown = std::move(tile).id(ElementId(SharedString("setup-agent-" + std::string(entry.key))));
  // 2.
  if (!can_tick)
    return into_any_element(std::move(shown).role(A11yRole::Group).aria_label(SharedString(std::string(entry.name))));
  // Reached by tiles that can be ticked. The others have returned above as a plain group, with no
  // click handler, key handler or focus handle. The hover fill is a little stronger than the
  // resting one in both cases: 0.13 against 0.11 when picked, 0.06 against 0.035 when not.
  const Hsla hover = ob::alpha(p.text, picked ? 0.13f : 0.06f);
  shown.style().mouse_cursor = CursorStyle::PointingHand;
  const std::size_t place = agents_place(provider);
  // Null when the focus list is shorter than the grid, so a tile without a handle is still drawn.
  const FocusHandle* handle = place < s.tile_focus.size() ? &s.tile_focus[place] : nullptr;
  // The provider is captured by value, as the handler runs after this method and its local
  // references are gone.
  auto toggle = [provider](Desktop& d, Window& w, Cx& dcx) { d.toggle_agent(provider, w, dcx); };
  Div ticked = ob::keyed(std::move(shown)
                                       .hover([hover](StyleBuilder b) { return std::move(b).background(Fill(hover)); })
                                       .role(A11yRole::CheckBox)
                                       .aria_label(SharedString(std::string(entry.name)))
                                       .aria_toggled(picked ? A11yToggled::True : A11yToggled::False)
                                       .on_click(setup_click(cx, toggle)),
                                   p.accent, true, handle);
  return into_any_element(std::move(ticked).on_key_down(Window::listener_for<KeyDownEvent>(
      cx.entity(), [place](Desktop& d, const KeyDownEvent& event, Window& w, Cx& dcx) { agents_arrow(d, place, event, w, dcx); })));
}

// A click can arrive after the setup has ended, so a missing `setup` is tolerated here. The
// agent's state is not tested: agent_tile attaches this handler just to tiles that can be ticked.
// picks_edited is set on every toggle and stays set even if a second click restores the old list.
void Desktop::toggle_agent(ob::Provider provider, Window&, Cx& cx) {
  // 1.
  if (!setup)
    return;
  // 2. to 4.
  setup->picks_edited = true;
  setup->picked = ob::toggled(std::move(setup->picked), provider);
  // 5.
  cx.notify();
}

// Needs `setup` to be set. Errors come before the grid, so they push the tiles down instead of
// covering them, and the check error and the action error can show together.
AnyElement Desktop::agents_step(Window& window, Cx& cx) {
  const ob::Palette& p = ob::palette_of(cx.app());
  const ob::Setup& s = *setup;
  Div body = div();
  ob::style::flex(body.style(), false, 0);

  // 1. The check error with its retry.
  if (s.check_error) {
    Div row = agents_row(10);
    row.style().margin.bottom = Length(px(12));
    ob::style::font(row.style(), 12, p.danger);
    Div words = ob::text(*s.check_error, 12, p.danger);
    words.style().flex_grow = 1.0f;
    words.style().flex_shrink = 1.0f;
    words.style().min_size.width = Length(px(0));
    words.style().text.white_space = WhiteSpace::Normal;
    // Disabled while a check is running, so the button cannot start a second one on top of it.
    Button retry = ob::small_button("setup-check-retry", "Try again", p).disabled(s.checking);
    row = auto(std::move(row))
              .child(std::move(words))
              .child(std::move(retry).on_click(
                  setup_click(cx, [](Desktop& d, Window& w, Cx& dcx) { d.check_agents(w, dcx); })));
    body = auto(std::move(body))
               .child(std::move(row).id("setup-check-error").role(A11yRole::Alert).aria_label(SharedString(*s.check_error)));
  }
  // 2. The action message.
  if (s.action_error) {
    Div message = ob::text(*s.action_error, 12, p.danger);
    message.style().margin.bottom = Length(px(12));
    message.style().text.white_space = WhiteSpace::Normal;
    body = auto(std::move(body))
               .child(std::move(message).id("setup-action-message").role(A11yRole::Alert).aria_label(SharedString(*s.action_error)));
  }
  // 3. The tiles.
  Div grid = div();
  grid.style().display = Display::Grid;
  // Three equal columns; agents_arrow moves by the same number for a row.
  grid.style().grid_cols = GridTemplate{3, GridTrackKind::Share};
  grid.style().gap = SizeRefinement<DefiniteLength>{DefiniteLength(px(8)), DefiniteLength(px(8))};
  // Tiles are laid out in the order of k_agents, which makes a tile's position in the grid equal
  // to its index in tile_focus.
  for (const ob::AgentEntry& entry : ob::k_agents)
    grid = auto(std::move(grid)).child(agent_tile(entry.provider, cx));
  body = auto(std::move(body)).child(std::move(grid));
  // 4.
  body = auto(std::move(body))
             .child(fine_print(kit::Symbol::Info, "Tavrolith runs the agents you already have, with their own sign-ins "
                                                  "and settings.",
                               p));

  // The footer; the primary button's target is the one drawn.
  const auto [label, next] = ob::agents_next(s.statuses, s.picked);
  // Both ways forward leave from this footer: the skip button leads to Look whatever is ticked,
  // while the primary one uses the target chosen by agents_next.
  Div footer = agents_row(8);
  footer.style().size.width = Length(relative(1));
  footer = std::move(footer)
               .child(back_button(SetupStep::Welcome, cx))
               .child(setup_spacer())
               .child(ob::quiet_button("setup-agents-skip", "Skip for now", p)
                          .tooltip("Agents can be set up later in AI settings")
                          .on_click(setup_click(cx, [](Desktop& d, Window& w, Cx& dcx) {
                            // Passes over the sign-in step even when a pick still lacks one. The
                            // handler does not clear the ticks already made.
                            d.setup_go(SetupStep::Look, w, dcx);
                          })))
               .child(ob::primary("setup-agents-next", label, true, p)
                          .on_click(setup_click(cx, [next](Desktop& d, Window& w, Cx& dcx) { d.setup_go(next, w, dcx); })));
  return step_frame("Which agents do you use?", ob::agents_subtitle(s.statuses), into_any_element(std::move(body)),
                    into_any_element(std::move(footer)), std::nullopt, window, cx);
}

}  // namespace desktop::shell
