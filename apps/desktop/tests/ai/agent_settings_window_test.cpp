// The agent settings page in a window of the test platform over the fake
// engine, read through its accessibility tree and driven by the pointer:
// the refresh buttons send their commands and show their busy labels, a
// capability search filters the list, and "Use" puts a command into the
// draft.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/composer/composer.h"
#include "desktop_testing/a11y_tree.h"
#include "desktop_testing/temp_state.h"
#include "fendrel/testing/test_window.h"
#include "fendrel_component/init.h"
#include "panel_fixture.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
namespace command = protocol::command;
using settings_page::Section;

// Draws one panel's settings page alone, as the panel's canvas does.
struct PageView {
  // The same panel entity the harness drives, not a copy, so a change made through h.update shows
  // in the next draw of this view.
  fendrel::Entity<Ai> panel;

  // The root is fixed at 800 by 700 pixels, the size SetUp gives the window, so nothing of the
  // page is laid out beyond the window. The list test's limit of 700 rests on this height; change
  // the two sizes and that limit together.
  fendrel::Div render(fendrel::Window& window, fendrel::Context<PageView>& cx) {
    fendrel::Div root = fendrel::div();
    root.style().size = fendrel::SizeRefinement<fendrel::Length>{fendrel::Length(fendrel::px(800)),
                                                                 fendrel::Length(fendrel::px(700))};
    root.style().display = fendrel::Display::Flex;
    root.style().flex_direction = fendrel::FlexDirection::Column;
    // Goes through update because settings_page is called on a mutable Ai with the panel's own
    // context, which this view's context can't stand in for. The window is still the one being
    // drawn.
    return std::move(root).child(
        panel.update(cx.app(), [&](Ai& ai, Ai::Cx& acx) { return ai.settings_page(window, acx); }));
  }
};

// The harness `h` changes the panel's state and records the commands sent to the engine, while
// `page` is the window that is drawn, read and clicked. A test alters state through `h`, then
// reads through the helpers below, which draw before they look.
struct AgentSettingsWindow : ::testing::Test {
  desktop::testing::TempState state;
  testing::PanelHarness h;
  // Empty until SetUp has opened the window. window() dereferences it unchecked, so no helper that
  // draws or clicks may run earlier.
  std::optional<fendrel::AnyWindowHandle> page;

  // The order matters: the components are set up first, h.open() comes before the window because
  // PageView takes *h.panel, and accessibility is switched on before a test reads the tree.
  void SetUp() override {
    h.cx.update([&](fendrel::App& app) { fendrel_component::init(app); });
    h.open();
    h.cx.update([&](fendrel::App& app) {
      fendrel::WindowOptions options;
      options.window_bounds = fendrel::WindowBounds::windowed({{}, {fendrel::px(800), fendrel::px(700)}});
      auto opened = app.open_window(std::move(options), [&](fendrel::Window&, fendrel::App& app) {
        return fendrel::AnyView(app.new_entity<PageView>([&](fendrel::Context<PageView>&) { return PageView{*h.panel}; }));
      });
      ASSERT_TRUE(opened);
      page = *opened;
    });
    window().simulate_a11y_activation();
    h.update([](Ai& ai, fendrel::Window& window, Ai::Cx& cx) { ai.set_settings_page(true, window, cx); });
    // Forgets what opening the panel and its settings page sent, so that sent() starts from zero
    // and counts only what the test itself causes.
    h.engine->clear_sent();
  }

  fendrel::testing::TestWindow& window() { return fendrel::testing::test_window(h.cx, *page); }
  // Settles pending work, so the draw sees the latest state, forces a render even if nothing asked
  // for one, then settles again to let work started by the draw finish.
  void frame() {
    h.cx.run_until_parked();
    window().simulate_request_frame({.must_present = false, .must_render = true});
    h.cx.run_until_parked();
  }
  // Draws a new frame on every call. The helpers has, label_of and buttons all read through here,
  // so they see a change made by h.update without a call to frame() in between.
  std::vector<fendrel::A11yNode> nodes() {
    frame();
    return desktop::testing::live_a11y_nodes(window());
  }
  bool has(std::string_view author) {
    for (const fendrel::A11yNode& each : nodes())
      if (each.author_id == author)
        return true;
    return false;
  }
  // The label of the node with the id `author`, if it is drawn.
  std::optional<std::string> label_of(std::string_view author) {
    // A drawn node without a label gives an empty string, so nullopt means only that the node is
    // absent.
    for (const fendrel::A11yNode& each : nodes())
      if (each.author_id == author)
        return each.label.value_or("");
    return std::nullopt;
  }
  // The label must match exactly. Disabled buttons are included, so finding a label here doesn't
  // show that it takes a click; nodes without bounds are left out, as click needs a rectangle to
  // aim at.
  std::vector<fendrel::A11yRect> buttons(std::string_view label) {
    std::vector<fendrel::A11yRect> found;
    for (const fendrel::A11yNode& each : nodes())
      if (each.role == fendrel::A11yRole::Button && each.label == label && each.bounds)
        found.push_back(*each.bounds);
    return found;
  }
  void click(std::string_view label, std::size_t which = 0) {
    const std::vector<fendrel::A11yRect> found = buttons(label);
    // Stops the helper before it indexes past the end when the label isn't drawn often enough.
    // `which` counts from 0, so one match allows only `which` 0.
    ASSERT_GT(found.size(), which) << label;
    // Aims at the middle of the button: one that spans 100 to 140 across is pressed at 120.
    const fendrel::A11yRect& r = found[which];
    const fendrel::Point<fendrel::Pixels> at{fendrel::px(static_cast<float>((r.x0 + r.x1) / 2)),
                                             fendrel::px(static_cast<float>((r.y0 + r.y1) / 2))};
    window().simulate_input(fendrel::MouseDownEvent{at, fendrel::MouseButton::Left, 1, {}, false});
    window().simulate_input(fendrel::MouseUpEvent{at, fendrel::MouseButton::Left, 1, {}});
    // Draws once more so that whatever the click set off is settled before the caller checks it.
    frame();
  }
  // Counts commands of the type C recorded since the last clear_sent(), so successive checks in
  // one test see a running total.
  template <class C>
  std::size_t sent() {
    std::size_t count = 0;
    for (const protocol::Command& each : h.engine->sent_by(1))
      count += std::holds_alternative<C>(each) ? 1 : 0;
    return count;
  }
  // Draws after the switch, so anything that opening a section sends is already recorded when this
  // returns.
  void show(Section section) {
    h.update([&](Ai& ai, fendrel::Window& window, Ai::Cx& cx) {
      ai.show_settings_section(section, window, cx);
    });
    frame();
  }
};

TEST_F(AgentSettingsWindow, TheRefreshButtonsSendTheirCommandsAndShowTheirBusyLabels) {
  EXPECT_TRUE(has("ai-usage-panel"));
  EXPECT_EQ(buttons("Refresh").size(), 1u);
  click("Refresh");
  EXPECT_EQ(sent<command::CheckProviders>(), 1u);
  // The provider check keeps the usage button busy.
  EXPECT_EQ(buttons("Reading…").size(), 1u);

  show(settings_page::ProviderSection{protocol::Provider::Codex});
  EXPECT_TRUE(has("ai-setup-codex-pending"));
  // The check started from the usage section is still running, and both sections share its state,
  // so this button is busy before it has been clicked here.
  EXPECT_EQ(buttons("Checking…").size(), 1u);
  // Ends the provider check by its flag alone, without an answer from the engine. Clearing the
  // record makes the next click count as 1 instead of 2.
  h.update([](Ai& ai, fendrel::Window&, Ai::Cx&) { ai.providers_checking = false; });
  h.engine->clear_sent();
  click("Refresh");
  EXPECT_EQ(sent<command::CheckProviders>(), 1u);
  EXPECT_EQ(buttons("Checking…").size(), 1u);

  show(settings_page::CapabilitiesSection{protocol::CapabilityKind::Skill});
  // Nothing was clicked yet: showing the section is what sends this check.
  EXPECT_EQ(sent<command::CheckCapabilities>(), 1u);
  EXPECT_EQ(label_of("ai-capabilities-loading"), std::optional<std::string>("Reading the installed CLI catalog…"));
  EXPECT_EQ(buttons("Checking…").size(), 1u);
  click("Checking…");
  EXPECT_EQ(sent<command::CheckCapabilities>(), 1u) << "waits for the check of what it shows";

  // A check that runs for another agent's catalogue still reads "Checking…",
  // but the button takes a click, which checks the thread's own agent.
  const protocol::Provider own = h.read([](const Ai& ai, const fendrel::App&) { return ai.threads[ai.selected].provider; });
  // Differs from the thread's own agent whichever that is, so the catalogue is certain to belong
  // to someone else.
  const protocol::Provider other = own == protocol::Provider::Claude ? protocol::Provider::Codex : protocol::Provider::Claude;
  // Changes only whose catalogue is being checked and leaves the check running, which is why the
  // label stays busy while the button becomes clickable.
  h.update([&](Ai& ai, fendrel::Window&, Ai::Cx&) { ai.capabilities.provider = other; });
  frame();
  EXPECT_EQ(buttons("Refresh").size(), 0u);
  ASSERT_EQ(buttons("Checking…").size(), 1u);
  click("Checking…");
  EXPECT_EQ(sent<command::CheckCapabilities>(), 2u);
  // The click has moved the catalogue back to the thread's agent, so the next click meets the
  // waiting state again and the count stays at 2.
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.capabilities.provider; }), own);
  click("Checking…");
  EXPECT_EQ(sent<command::CheckCapabilities>(), 2u) << "current again, it waits";
}

// "Install or update" hands the guide to the desktop's opener, once a
// click, and the page shows nothing more of it.
TEST_F(AgentSettingsWindow, TheGuideGoesToTheOpenerAndThePageShowsNothingMore) {
  const std::string address = "https://developers.openai.com/codex/cli";
  // Puts the result of a finished check straight into the panel: the install check failed and no
  // check is running.
  h.update([](Ai& ai, fendrel::Window&, Ai::Cx&) {
    protocol::ProviderStatus codex;
    codex.provider = protocol::Provider::Codex;
    codex.installation.state = protocol::CheckState::Failed;
    ai.providers = {codex};
    ai.providers_checking = false;
  });
  show(settings_page::ProviderSection{protocol::Provider::Codex});
  // The install group lies below the fold of the page.
  window().simulate_input(fendrel::ScrollWheelEvent{
      {fendrel::px(400), fendrel::px(350)}, fendrel::ScrollDelta::pixels({fendrel::px(0), fendrel::px(-100'000)}), {}, {}});
  // The wheel step is far longer than the page, so it ends at the bottom. Drawing here makes the
  // count below a baseline for the scrolled view, the one the later counts are compared with.
  frame();
  const std::size_t drawn = nodes().size();
  std::vector<std::string> opened;
  for (int i = 0; i < 2; ++i) {
    click("Open guide");
    // The expected list grows with each click, so the second round wants the address twice: a
    // click that opened nothing, or opened it twice, fails.
    opened.push_back(address);
    EXPECT_EQ(h.cx.platform()->opened_urls(), opened);
    for (const fendrel::A11yNode& each : nodes())
      EXPECT_FALSE(each.label == address) << "no address is shown";
    EXPECT_EQ(nodes().size(), drawn) << "nothing is added to the page";
  }
}

// The Antigravity box's rows by where its install and sign-in stand: the
// button each row offers and whether it takes a click, and the actions the
// enabled ones start.
TEST_F(AgentSettingsWindow, AntigravitysRowsFollowItsInstallAndSignIn) {
  // One state of the box and the buttons expected for it. The whole list is compared, so a
  // missing, extra or reordered button fails the case.
  struct Case {
    const char* what;
    bool installed;
    bool signed_in;
    std::optional<protocol::ProviderAction> running;
    // "label" enabled, "label!" disabled; in the order drawn.
    std::vector<std::string> buttons;
  };
  using A = protocol::ProviderAction;
  const std::vector<Case> cases = {
      {"nothing installed", false, false, std::nullopt, {"Install", "Sign in!"}},
      {"installing", false, false, A::Install, {"Install!", "Sign in!"}},
      {"installed", true, false, std::nullopt, {"Sign in"}},
      {"signing in", true, false, A::SignIn, {"Waiting…!"}},
      {"signed in", true, true, std::nullopt, {"Sign out"}},
      {"signing out", true, true, A::SignOut, {"Sign out!"}},
  };
  // Antigravity's last check and the action running, if any.
  const auto stand = [&](bool installed, bool signed_in, std::optional<protocol::ProviderAction> running) {
    // Replaces the whole status and clears the running action first, so no case inherits from the
    // one before. Without the reset, "signed in" would still carry the sign-in of "signing in".
    h.update([&](Ai& ai, fendrel::Window&, Ai::Cx&) {
      protocol::ProviderStatus status;
      status.provider = protocol::Provider::Antigravity;
      status.installation.state = installed ? protocol::CheckState::Passed : protocol::CheckState::Failed;
      status.login.state = signed_in ? protocol::CheckState::Passed : protocol::CheckState::Failed;
      ai.providers = {status};
      ai.providers_checking = false;
      ai.pending_action.reset();
      if (running)
        ai.pending_action = PendingAction{protocol::Provider::Antigravity, *running};
    });
  };
  // Looks only at the four labels these rows use and ignores the page's other buttons, so a row
  // given a new label needs it added here. A button that doesn't say whether it is disabled counts
  // as enabled.
  const auto drawn = [&] {
    std::vector<std::string> out;
    for (const fendrel::A11yNode& each : nodes())
      if (each.role == fendrel::A11yRole::Button && each.label &&
          (*each.label == "Install" || *each.label == "Sign in" || *each.label == "Sign out" ||
           *each.label == "Waiting…"))
        out.push_back(*each.label + (each.disabled.value_or(false) ? "!" : ""));
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stand(c.installed, c.signed_in, c.running);
    show(settings_page::ProviderSection{protocol::Provider::Antigravity});
    window().simulate_input(fendrel::ScrollWheelEvent{
        {fendrel::px(400), fendrel::px(350)}, fendrel::ScrollDelta::pixels({fendrel::px(0), fendrel::px(-100'000)}), {}, {}});
    frame();
    EXPECT_EQ(drawn(), c.buttons);
  }
  // The enabled buttons start their actions.
  const std::vector<std::pair<std::pair<bool, bool>, std::pair<const char*, A>>> presses = {
      {{false, false}, {"Install", A::Install}},
      {{true, false}, {"Sign in", A::SignIn}},
      {{true, true}, {"Sign out", A::SignOut}},
  };
  // No section is shown and nothing is scrolled in this loop: it relies on the box that the last
  // case above left open and in view.
  for (const auto& [state, press] : presses) {
    SCOPED_TRACE(press.first);
    stand(state.first, state.second, std::nullopt);
    h.engine->clear_sent();
    frame();
    click(press.first);
    std::vector<A> started;
    for (const protocol::Command& each : h.engine->sent_by(1))
      if (const auto* action = std::get_if<command::ProviderAction>(&each))
        started.push_back(action->action);
    // Compares every action started since the clear, so a second start or a different action fails
    // as well as none at all.
    EXPECT_EQ(started, std::vector<A>{press.second});
  }
}

// Each capability section opens with the note of its kind.
TEST_F(AgentSettingsWindow, EachCapabilitySectionSaysWhatItsEntriesDo) {
  struct Case {
    protocol::CapabilityKind kind;
    const char* note;
  };
  const Case cases[] = {
      {protocol::CapabilityKind::Skill,
       "Use attaches a skill to your draft. Nothing is sent until you send the message."},
      {protocol::CapabilityKind::Command,
       "Use puts a command at the start of your draft. Nothing is sent until you send the message."},
      {protocol::CapabilityKind::Mcp,
       "MCP servers reported by the CLI. Their activity appears in the conversation when the provider uses them."},
      {protocol::CapabilityKind::Instruction, "Instruction files found on disk for this folder."},
      {protocol::CapabilityKind::Agent,
       "Agents reported by the CLI. Their activity appears in the conversation when the provider runs them."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    show(settings_page::CapabilitiesSection{c.kind});
    // The kind's own note adds 1 and any other kind's adds 100, so the sum is 1 only when its own
    // stands there once and alone. Its own beside one foreign note would give 101.
    std::size_t notes = 0;
    for (const Case& other : cases)
      for (const fendrel::A11yNode& each : nodes())
        notes += each.label == std::string_view(other.note) ? (other.kind == c.kind ? 1 : 100) : 0;
    EXPECT_EQ(notes, 1u) << "its own note, and no other kind's";
  }
}

// The list is as tall as its rows: a short one ends below its last row,
// and one taller than the page shrinks to the room left and scrolls.
TEST_F(AgentSettingsWindow, TheCapabilityListIsAsTallAsItsRowsWithinThePage) {
  // Fills the list with `count` named commands through a check and its answer, shows it, and
  // returns the bounds the list was drawn with.
  const auto load = [&](std::size_t count) {
    h.update([](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
      // The agent is set before the check starts, so that the check is made for this agent.
      ai.threads[ai.selected].provider = protocol::Provider::Claude;
      ai.check_capabilities(cx);
    });
    protocol::CapabilityCatalog catalog;
    for (std::size_t i = 0; i < count; ++i) {
      protocol::Capability entry;
      entry.kind = protocol::CapabilityKind::Command;
      entry.name = "command-" + std::to_string(i);
      entry.enabled = true;
      catalog.entries.push_back(entry);
    }
    // Read after check_capabilities, so the answer pushed below carries the number of the check
    // now running.
    const std::uint64_t check = h.read([](const Ai& ai, const fendrel::App&) { return ai.capabilities.check; });
    h.push(0, 0, protocol::event::CapabilitiesChecked{check, catalog});
    show(settings_page::CapabilitiesSection{protocol::CapabilityKind::Command});
    frame();
    return h.read([](const Ai& ai, const fendrel::App&) { return ai.capability_list.viewport_bounds(); });
  };
  // Rows of a name alone: 38 pixels, and one more for each separator.
  const fendrel::Bounds<fendrel::Pixels> few = load(4);
  // The first row has no separator and the other three have one each: 38 + 3 * 39 = 155 pixels.
  EXPECT_FLOAT_EQ(few.size.height.value(), 38.0f + 3 * 39.0f);
  const fendrel::Bounds<fendrel::Pixels> many = load(40);
  EXPECT_GT(many.size.height.value(), few.size.height.value());
  EXPECT_LE(many.origin.y.value() + many.size.height.value(), 700.0f) << "within the page";
  // All 40 rows would need 38 + 39 * 39 = 1559 pixels, more than twice the page, so the list has
  // to be shorter than its content.
  EXPECT_LT(many.size.height.value(), 38.0f + 39 * 39.0f);
}

// Follows one list from loading through a search without matches and one with two to a press of
// "Use", then calls the insertion directly to cover drafts that already hold text.
TEST_F(AgentSettingsWindow, ASearchFiltersTheListAndUsePutsTheCommandIntoTheDraft) {
  h.update([](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
    ai.threads[ai.selected].provider = protocol::Provider::Claude;
    ai.check_capabilities(cx);
  });
  protocol::CapabilityCatalog catalog;
  // Only the first two names contain "re", which the search below counts on.
  for (const char* name : {"review", "release-notes", "compact", "migrate"}) {
    protocol::Capability entry;
    entry.kind = protocol::CapabilityKind::Command;
    entry.name = name;
    entry.enabled = true;
    catalog.entries.push_back(entry);
  }
  const std::uint64_t check = h.read([](const Ai& ai, const fendrel::App&) { return ai.capabilities.check; });
  h.push(0, 0, protocol::event::CapabilitiesChecked{check, catalog});
  show(settings_page::CapabilitiesSection{protocol::CapabilityKind::Command});
  EXPECT_EQ(buttons("Use").size(), 4u);
  EXPECT_FALSE(has("ai-capability-matches")) << "no counter without a search";
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App& app) { return std::string(ai.capability_input.read(app).placeholder().view()); }),
            "Search this list");

  const auto search = [&](std::string text) {
    h.update([&](Ai& ai, fendrel::Window& window, Ai::Cx& cx) {
      ai.capability_input.update(cx.app(), [&](Ai::TextInput& input, fendrel::Context<Ai::TextInput>& icx) {
        input.set_value(text, window, icx);
      });
    });
  };
  search("nothing like it");
  EXPECT_EQ(label_of("ai-capability-matches"), std::optional<std::string>("0 of 4"));
  EXPECT_EQ(label_of("ai-capabilities-unmatched"), std::optional<std::string>("Nothing matches this search."));
  EXPECT_EQ(buttons("Use").size(), 0u);
  // Blanks around the search text and its case don't matter: "  RE " finds "review" and
  // "release-notes". The 4 in "2 of 4" is the size of the unfiltered list.
  search("  RE ");
  EXPECT_FALSE(has("ai-capabilities-unmatched"));
  EXPECT_EQ(label_of("ai-capability-matches"), std::optional<std::string>("2 of 4"));
  EXPECT_EQ(buttons("Use").size(), 2u);
  EXPECT_TRUE(has("ai-capability-0"));
  EXPECT_TRUE(has("ai-capability-1"));
  EXPECT_FALSE(has("ai-capability-2"));

  // Presses the first "Use" in the filtered list, the one for "review". The empty draft receives
  // the command and a blank, ready for its arguments.
  click("Use");
  EXPECT_EQ(h.thread([](const Thread& thread, fendrel::App& app) { return thread.composer.read(app).text().to_string(); }),
            "/review ");

  // The command goes in front of the draft unless the draft's first word,
  // past any leading blanks, already is it; blanks alone count as empty.
  struct Case {
    const char* draft;
    const char* after;
  };
  // Leading blanks stay when the command is already there, but a draft of blanks alone is
  // replaced. "/reviewer" only begins like the command; as a whole word it differs, so "/review "
  // still goes in front.
  const Case cases[] = {
      {"fix the parser", "/review fix the parser"},
      {"  /review the parser", "  /review the parser"},
      {"\n/review", "\n/review"},
      {"   ", "/review "},
      {"/reviewer", "/review /reviewer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.draft);
    h.update([&](Ai& ai, fendrel::Window& window, Ai::Cx& cx) {
      // Overwrites the draft the previous case left, so each case starts from its own text alone.
      ai.threads[ai.selected].composer.update(cx.app(), [&](Composer& composer, fendrel::Context<Composer>& icx) {
        composer.set_value(std::string_view(c.draft), window, icx);
      });
      ai.insert_command("review", window, cx);
    });
    EXPECT_EQ(h.thread([](const Thread& thread, fendrel::App& app) { return thread.composer.read(app).text().to_string(); }),
              c.after);
  }
}

}  // namespace
}  // namespace desktop::ai
