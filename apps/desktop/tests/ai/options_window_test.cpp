// The options picker and the workspace footer in a window of the test
// platform over the fake engine: choices written into the thread and
// remembered for its agent, the keys of the pages, the recent models on a
// right-click, the accounts, and the branch menu over real git
// repositories in temporary folders.
#include <cmath>
#include <optional>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "composer_window.h"
#include "desktop/ai/accounts/registry.h"
#include "desktop/ai/options/options.h"
#include "desktop/ai/preferences.h"
#include "fendrel/scene/scene.h"
#include "fendrel_base/tooltip/tooltip.h"
#include "support/temp_folder.h"
#include "support/git_repo.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
using options::OptionsPage;
using preferences::Preferences;

// Builds one catalogue entry. The levels default to none, so a generated model such as "model-2"
// offers no reasoning effort, while "sonnet" is given three.
protocol::ModelOption window_model(std::string id, std::string label, std::vector<std::string> efforts = {}) {
  protocol::ModelOption made;
  made.id = std::move(id);
  made.label = std::move(label);
  // Reads made.id and not the parameter: id has been moved from by now and its content is
  // unspecified. "sonnet" gives "About sonnet".
  made.description = "About " + made.id;
  made.efforts = std::move(efforts);
  return made;
}

// Reads the whole file in one go. A file that cannot be opened yields an empty string and no
// error, so the searches in the result then fail and print nothing after the message.
std::string saved_text(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// GoogleTest builds a new fixture object for each test, so the temporary folder, and with it the
// saved preferences, is not shared between tests. The helpers below read the panel's state through
// h and act on it by visible label, so a test drives the picker as a user would.
struct OptionsWindow : testing::ComposerWindowBase {
  engine::test::TempFolder folder;

  // The panel with a Claude Code catalogue of `count` models (the first
  // two named), preferences saved into the temporary folder.
  void open_with_models(std::size_t count = 3, std::filesystem::path project = "/tmp/tavrolith-panel-project") {
    // The preferences are installed before the panel is opened, so the global is already the one
    // backed by the temporary file when the panel is built.
    h.cx.update([&](fendrel::App& app) { app.set_global(Preferences::load(folder.path() / "ai-preferences.json")); });
    open_panel(std::move(project));
    h.update([&](Ai& ai, fendrel::Window&, Ai::Cx&) {
      protocol::ProviderStatus status;
      status.provider = protocol::Provider::Claude;
      status.installation.state = protocol::CheckState::Passed;
      // The first label is the raw "claude-sonnet", yet the tests click "Claude Sonnet": rows are
      // found by the name the picker displays, not by the label given here. The two models also
      // differ in levels, as Opus has no "medium".
      status.models = {window_model("sonnet", "claude-sonnet", {"low", "medium", "high"}), window_model("opus", "Opus", {"low", "high"})};
      // Counting starts behind the two named models, so a generated model's number equals its
      // index: a count of 3 adds just "model-2", and 40 adds "model-2" to "model-39". A count
      // below 2 still leaves the two named ones.
      for (std::size_t i = status.models.size(); i < count; ++i)
        status.models.push_back(window_model("model-" + std::to_string(i), "Model " + std::to_string(i)));
      // Replaces the whole list, so Claude is the one provider the panel knows until a test adds
      // another.
      ai.providers = {status};
    });
    frame();
  }
  // Returns a copy of the options, so a value kept by a test does not follow later choices.
  protocol::SessionOptions chosen() {
    return at([](const Ai&, const Thread& thread) { return thread.options; });
  }
  bool open() {
    return h.read([](const Ai& ai, const fendrel::App&) { return ai.options_open; });
  }
  OptionsPage page() {
    return h.read([](const Ai& ai, const fendrel::App&) { return static_cast<OptionsPage>(ai.options_page); });
  }
  // Finds the toggle by the label it has at this moment. ASSERT_TRUE leaves this helper alone on
  // failure; the calling test goes on with its next line.
  void open_picker() {
    click(toggle_label());
    ASSERT_TRUE(open());
  }
  // Computes the label afresh from the selected thread, since a choice changes it: with no model
  // set it is built from the provider's display name, and after choosing Opus from that model's
  // name. A label kept from before a choice would no longer find the control.
  std::string toggle_label() {
    return h.read([](const Ai& ai, const fendrel::App&) {
      const Thread& thread = ai.threads[ai.selected];
      const std::string name = thread.options.model ? ai.model_id_name(thread.provider, *thread.options.model)
                                                    : std::string(protocol::display_name(thread.provider));
      return options::toggle_label(thread.provider, thread.options, name);
    });
  }
};

// The model is chosen before the effort because picking another model clears the effort; in the
// other order "high" would be lost. Three separate openings are needed, as a choice closes the
// picker.
TEST_F(OptionsWindow, ChoicesWriteTheThreadAndStartTheNextOne) {
  open_with_models();
  open_picker();
  click("Model");
  EXPECT_EQ(page(), OptionsPage::Model);
  click("Opus");
  // The model is an optional, and an empty optional compares unequal to a value, so this also
  // fails when the click chose nothing.
  EXPECT_EQ(chosen().model, "opus");
  EXPECT_FALSE(open()) << "a choice closes the picker";

  open_picker();
  click("Reasoning effort");
  click("High");
  EXPECT_EQ(chosen().effort, "high");

  open_picker();
  click("Mode");
  EXPECT_FALSE(shown("Ask")) << "Claude Code offers Agent and Plan";
  click("Plan");
  EXPECT_EQ(chosen().mode, protocol::Mode::Plan);
  EXPECT_EQ(chosen().model, "opus") << "a mode keeps the model";

  // The file is read with no wait after the last click, so the choices have to be on disk by the
  // time click returns. The searches include the JSON quotes, so they match a whole string value
  // and not part of a longer word.
  const std::string saved = saved_text(folder.path() / "ai-preferences.json");
  EXPECT_NE(saved.find("\"opus\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"high\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"plan\""), std::string::npos) << saved;

  // A new thread of the agent starts from what was remembered.
  h.update([](Ai& ai, fendrel::Window& window, Ai::Cx& cx) { ai.add_thread(fendrel::SharedString("next"), window, cx); });
  const protocol::SessionOptions fresh =
      h.read([](const Ai& ai, const fendrel::App&) { return ai.threads[ai.selected].options; });
  EXPECT_EQ(fresh.model, "opus");
  EXPECT_EQ(fresh.effort, "high");
  EXPECT_EQ(fresh.mode, protocol::Mode::Plan);
}

// The starting options are written straight into the thread, so nothing here depends on how effort
// or tier are picked. Opus offers "low" as well, which shows that the effort is cleared because
// the model changed and not because the new model lacks the level.
TEST_F(OptionsWindow, ChoosingAnotherModelClearsEffortAndTheSameKeepsIt) {
  open_with_models();
  h.update([](Ai& ai, fendrel::Window&, Ai::Cx&) {
    ai.threads[0].options.model = "sonnet";
    ai.threads[0].options.effort = "low";
    ai.threads[0].options.tier = "fast";
  });
  open_picker();
  click("Model");
  click("Claude Sonnet");
  EXPECT_EQ(chosen().effort, "low");
  EXPECT_EQ(chosen().tier, "fast");
  open_picker();
  click("Model");
  click("Opus");
  EXPECT_FALSE(chosen().effort.has_value());
  EXPECT_FALSE(chosen().tier.has_value());
}

TEST_F(OptionsWindow, EscapeClosesThePickerOnEveryPage) {
  open_with_models();
  struct Case {
    const char* tile;
    // The page expected after the tile is clicked. The first case has no tile, so it checks that
    // the picker opens on the overview as well as that Escape closes it there.
    OptionsPage page;
  };
  for (const Case& c : {Case{nullptr, OptionsPage::Overview}, Case{"Permissions", OptionsPage::Permissions},
                        Case{"Model", OptionsPage::Model}, Case{"Mode", OptionsPage::Mode},
                        Case{"Reasoning effort", OptionsPage::Effort}}) {
    // A new opening for each case: the Escape of the round before has closed the picker, and the
    // overview's tiles must be showing for the click below.
    open_picker();
    if (c.tile)
      click(c.tile);
    ASSERT_EQ(page(), c.page) << (c.tile ? c.tile : "overview");
    type("escape");
    EXPECT_FALSE(open()) << "Escape on the " << (c.tile ? c.tile : "overview") << " page";
  }
}

TEST_F(OptionsWindow, RightClickOnTheToggleOpensRecentModels) {
  open_with_models();
  h.update([](Ai& ai, fendrel::Window& window, Ai::Cx& cx) {
    ai.add_thread(fendrel::SharedString("older"), window, cx);
    // Adding a thread puts the new one at index 0, so index 1 is the thread that was there before.
    // It gets the model, while the current thread at 0 is the one the right-click acts on.
    ai.threads[1].options.model = "opus";
    ai.threads[1].provider = protocol::Provider::Claude;
    ai.threads[1].activity = 50;
  });
  const std::optional<fendrel::A11yNode> toggle = node(toggle_label());
  ASSERT_TRUE(toggle && toggle->bounds);
  const fendrel::A11yRect& r = *toggle->bounds;
  // The press is sent by hand to the toggle's middle, because a right click needs its own mouse
  // events: edges at 100 and 180 give x = 140. Press and release share the point so that they form
  // one click on the same control.
  const fendrel::Point<fendrel::Pixels> where{fendrel::px(static_cast<float>((r.x0 + r.x1) / 2)),
                                              fendrel::px(static_cast<float>((r.y0 + r.y1) / 2))};
  window().simulate_input(fendrel::MouseDownEvent{where, fendrel::MouseButton::Right, 1, {}, false});
  window().simulate_input(fendrel::MouseUpEvent{where, fendrel::MouseButton::Right, 1, {}});
  frame();
  EXPECT_TRUE(open());
  EXPECT_EQ(page(), OptionsPage::RecentModels);
  click("Opus");
  EXPECT_EQ(chosen().model, "opus");
}

// On a thread that holds messages, a recent model of another agent is a
// hand-off: its row says where the thread goes ("Hand off to …", or "Back
// to …" right after a hand-off from that agent) and says why it cannot act
// while the turn runs; a model of the thread's own agent is a plain choice. The overview's agent
// button tells the same in its tooltip.
TEST_F(OptionsWindow, ARecentModelOfAnotherAgentSaysWhereTheThreadGoes) {
  open_with_models();
  h.update([](Ai& ai, fendrel::Window& window, Ai::Cx& cx) {
    protocol::ProviderStatus codex;
    codex.provider = protocol::Provider::Codex;
    codex.installation.state = protocol::CheckState::Passed;
    codex.models = {window_model("swift", "Swift")};
    ai.providers.push_back(codex);
    // A new thread goes first: it is the current one, with a message, and
    // the older thread ran on Codex.
    ai.add_thread(fendrel::SharedString("current"), window, cx);
    Thread& current = ai.threads[0];
    current.provider = protocol::Provider::Claude;
    current.options.model = "sonnet";
    Message asked;
    asked.role = Role::User;
    asked.body = fendrel::SharedString("ask");
    current.messages.mut().push_back(std::move(asked));
    ai.threads[1].provider = protocol::Provider::Codex;
    // Starts from empty options so that the Codex thread keeps nothing chosen for Claude; only
    // then is its model set.
    ai.threads[1].options = protocol::SessionOptions{};
    ai.threads[1].options.model = "swift";
    ai.threads[1].activity = 50;
    ai.selected = 0;
  });
  // A row of the recent page: the control of that name that carries a note
  // (the composer's agent button, labelled with the model too, tells what it
  // chooses instead).
  const auto row_of = [&](std::string_view title) -> std::optional<fendrel::A11yNode> {
    // Nodes without a description are passed over and the first match is returned. An empty result
    // means that no such row is drawn, which the callers assert on before reading it.
    for (const fendrel::A11yNode& n : nodes())
      if (n.label == title && n.description && *n.description != "Agent, model, effort, mode and permissions")
        return n;
    return std::nullopt;
  };
  // Closes and reopens the page so that its rows come from the thread as the case has just left
  // it, then draws a frame, since the nodes are read from what was drawn.
  const auto recent_row = [&](std::string_view title) {
    h.update([](Ai& ai, fendrel::Window& window, Ai::Cx& cx) {
      ai.close_options(window, cx);
      ai.open_recent_models(window, cx);
    });
    frame();
    return row_of(title);
  };
  struct Case {
    const char* name;
    // Applied after the thread has been reset to idle and without hand-offs, so a case states just
    // what differs from that.
    std::function<void(Thread&)> set;
    const char* note;
    bool disabled;
  };
  const std::vector<Case> cases = {
      {"a hand-off", [](Thread&) {}, "Hand off to Codex\u2026", false},
      {"right after a hand-off from Codex",
       [](Thread& t) {
         handoff::Handoff back;
         back.from = protocol::Provider::Codex;
         // The position is the number of messages at the time of the hand-off. With the one
         // message above it is 1, so no message has come since, which is what makes the row say
         // "Back to".
         back.position = t.messages->size();
         t.handoffs = {back};
       },
       "Back to Codex", false},
      {"while the turn runs", [](Thread& t) { t.busy = true; }, "Wait for the turn to end before handing off", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.update([&](Ai& ai, fendrel::Window&, Ai::Cx&) {
      Thread& t = ai.threads[0];
      // Both fields are reset before the case's own change. Without this the hand-off of the
      // second case would still be there in the third.
      t.busy = false;
      t.handoffs.clear();
      c.set(t);
    });
    const std::optional<fendrel::A11yNode> row = recent_row("Swift");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->description, c.note);
    // The disabled flag is optional; a row that does not carry it counts as enabled.
    EXPECT_EQ(row->disabled.value_or(false), c.disabled);
    // Taken from the page already opened for the Swift row. In the busy case too, the row of the
    // thread's own agent keeps the provider's name as its note and not the text about waiting.
    const std::optional<fendrel::A11yNode> own = row_of("Claude Sonnet");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->description, "Claude Code") << "the thread's own agent is a plain choice";
  }

  // The overview's Codex button, hovered: its tooltip is the hand-off.
  h.update([](Ai& ai, fendrel::Window& window, Ai::Cx& cx) {
    // The last case left the thread busy, which would call for the note about waiting in place of
    // the hand-off. The picker is closed as well, because open_picker clicks the toggle and
    // expects the picker to be open afterwards.
    ai.threads[0].busy = false;
    ai.threads[0].handoffs.clear();
    ai.close_options(window, cx);
  });
  frame();
  open_picker();
  const std::optional<fendrel::A11yNode> button = node("Codex");
  ASSERT_TRUE(button && button->bounds);
  const fendrel::A11yRect& r = *button->bounds;
  // A move with no button held. The frame after it lets the window take in the hover before the
  // clock is moved; the later frame draws the tooltip.
  window().simulate_input(fendrel::MouseMoveEvent{
      {fendrel::px(static_cast<float>((r.x0 + r.x1) / 2)), fendrel::px(static_cast<float>((r.y0 + r.y1) / 2))},
      std::nullopt,
      {}});
  frame();
  // Moves the test clock 100 ms past the tooltip's delay, so the test does not sleep. With no
  // tooltip drawn, tip stays empty and the comparison below fails.
  h.cx.advance_clock(fendrel_base::tooltip::k_show_delay + std::chrono::milliseconds(100));
  frame();
  std::optional<std::string> tip;
  for (const fendrel::A11yNode& n : nodes())
    if (n.role == fendrel::A11yRole::Tooltip)
      tip = n.label;
  EXPECT_EQ(tip, "Hand off to Codex\u2026");
}

// Held Down walks the highlight through a long catalogue; the list follows
// it, so the highlighted row is always drawn.
// The Model page's notes under its list, by what the catalogue lacks: a
// failed check is said before the wait for a status it never brought, and
// the saved model that the catalogue does not list is named unless a check
// runs.
TEST(OptionsNotes, TheModelPagesNotesSayWhatTheCatalogueLacks) {
  constexpr const char* k_loading = "Loading models…";
  constexpr const char* k_failed = "Could not check the agents: the engine stopped.";
  constexpr const char* k_catalogue = "The model list could not be read.";
  constexpr const char* k_none = "No models available. Refresh or check Provider setup in AI settings.";
  constexpr const char* k_no_match = "No matching models. Try another name.";
  constexpr const char* k_unlisted = "The saved model is not listed. Choose another model or the provider default.";
  protocol::ProviderStatus listed;
  listed.provider = protocol::Provider::Claude;
  // A copy of the plain status with a catalogue error added. Neither lists a model: whether the
  // catalogue is empty is told to model_notes by its own flag and not by these objects.
  protocol::ProviderStatus broken = listed;
  broken.catalog_error = k_catalogue;
  struct Case {
    const char* why;
    // Set when the query leaves no rows, as opposed to "empty", where the catalogue itself has
    // none. The fields from here to "unlisted" stand in the order of model_notes' arguments.
    bool no_rows;
    bool empty;
    bool checking;
    std::optional<std::string> check_error;
    const protocol::ProviderStatus* status;
    bool unlisted;
    std::vector<std::string> notes;
  };
  // The rows fix an order of precedence: a running check hides everything else, then comes a
  // failed check, a missing status, a catalogue error and last an empty catalogue. The unlisted
  // model is added after that note, so an empty catalogue with a saved model gives two notes, and
  // a running check drops it. The whole vector is compared, so order and number both count.
  const std::vector<Case> cases = {
      {"a check runs", false, true, true, k_failed, nullptr, false, {k_loading}},
      {"a first check failed", false, true, false, k_failed, nullptr, false, {k_failed}},
      {"a check failed over a status", false, true, false, k_failed, &broken, false, {k_failed}},
      {"no status yet", false, true, false, std::nullopt, nullptr, false, {k_loading}},
      {"the catalogue failed", false, true, false, std::nullopt, &broken, false, {k_catalogue}},
      {"an empty catalogue", false, true, false, std::nullopt, &listed, false, {k_none}},
      {"a query that matches nothing", true, false, false, std::nullopt, &listed, false, {k_no_match}},
      {"a saved model gone", false, false, false, std::nullopt, &listed, true, {k_unlisted}},
      {"a saved model and no catalogue", false, true, false, std::nullopt, &listed, true, {k_none, k_unlisted}},
      {"a saved model while a check runs", false, true, true, std::nullopt, &listed, true, {k_loading}},
      {"nothing to say", false, false, false, std::nullopt, &listed, false, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(options::model_notes(c.no_rows, c.empty, c.checking, c.check_error, c.status, c.unlisted), c.notes)
        << c.why;
}

// The effort meter on the Effort page: one bar a level, rising evenly from
// 4 to 14 px; and a choice row is 42 px high, 54 px with its note.
TEST_F(OptionsWindow, TheMeterHasABarALevelAndRowsAreTallerWithANote) {
  open_with_models();
  // Sonnet is set because its three levels decide the number of bars. Rising evenly from 4 to 14,
  // three bars are (14 - 4) / 2 = 5 apart, which gives 4, 9 and 14.
  h.update([](Ai& ai, fendrel::Window&, Ai::Cx&) { ai.threads[ai.selected].options.model = "sonnet"; });
  open_picker();
  click("Reasoning effort");
  // "Default" is the row with a note and "High" one without, so the two heights can be compared on
  // a single page. The bounds of "High" also pick out the bars further down.
  const std::optional<fendrel::A11yNode> noted = node("Default");
  const std::optional<fendrel::A11yNode> plain = node("High");
  ASSERT_TRUE(plain && plain->bounds && noted && noted->bounds);
  EXPECT_NEAR(noted->bounds->y1 - noted->bounds->y0, 54, 0.5) << "the default with its note";
  EXPECT_NEAR(plain->bounds->y1 - plain->bounds->y0, 42, 0.5) << "a level without one";
  // The heights of the 3 px wide bars drawn inside the "High" row.
  std::vector<float> heights;
  frame();
  // Without a drawn scene the list of heights stays empty and the comparison below fails.
  if (const fendrel::Scene* scene = window().last_drawn_scene())
    for (const fendrel::Quad& quad : scene->quads()) {
      const fendrel::Bounds<fendrel::ScaledPixels>& b = quad.bounds;
      // A bar is known by its width and by a top left corner inside the row, which leaves out the
      // bars of the other rows. Scaled pixels are compared with the row's bounds as they are, so
      // the numbers agree at a window scale of 1.
      if (std::abs(b.size.width.value() - 3.0f) < 0.01f && b.origin.x.value() >= plain->bounds->x0 &&
          b.origin.x.value() < plain->bounds->x1 && b.origin.y.value() >= plain->bounds->y0 &&
          b.origin.y.value() < plain->bounds->y1)
        heights.push_back(b.size.height.value());
    }
  // The set folds equal heights together, so this checks which heights occur and not how many
  // quads have them.
  EXPECT_EQ(std::set<float>(heights.begin(), heights.end()), (std::set<float>{4.0f, 9.0f, 14.0f})) << "three levels";
}

TEST_F(OptionsWindow, ModelSearchKeepsTheHighlightInView) {
  // Forty models are the two named ones and "Model 2" to "Model 39". The query "model" leaves
  // those 38, far more than the list shows at once, so the highlight has to pull the list along.
  open_with_models(40);
  open_picker();
  click("Model");
  // type takes key names separated by spaces, hence the spaced letters.
  type("m o d e l");
  for (int i = 0; i < 30; ++i)
    type("down");
  // The highlight starts on row 0 once a query is typed, so thirty presses end on row 30, and 30 +
  // 2 = 32 gives the model's number.
  const std::size_t cursor = h.read([](const Ai& ai, const fendrel::App&) { return ai.model_cursor; });
  EXPECT_EQ(cursor, 30u);
  // Rows are the visible matches: "Model 2" … "Model 39"; row 30 is "Model 32".
  EXPECT_TRUE(shown("Model 32")) << "the highlighted row is drawn";
  EXPECT_FALSE(shown("Model 2")) << "the list scrolled past its first rows";
  // Each move puts the row at the list's top and then back by the 24 px
  // edge margin, so that the fade over the edge leaves it whole.
  const std::optional<fendrel::A11yNode> row = node("Model 32");
  ASSERT_TRUE(row && row->bounds);
  // The list's visible area stays where it is while its rows scroll, so this one reading serves
  // for both comparisons.
  const fendrel::Bounds<fendrel::Pixels> viewport =
      h.read([](const Ai& ai, const fendrel::App&) { return ai.model_rows.viewport_bounds(); });
  EXPECT_NEAR(row->bounds->y0 - viewport.origin.y.value(), 24, 0.5);
  type("up");
  const std::optional<fendrel::A11yNode> above = node("Model 31");
  ASSERT_TRUE(above && above->bounds);
  EXPECT_NEAR(above->bounds->y0 - viewport.origin.y.value(), 24, 0.5) << "moving up too";
  // Enter takes the row under the highlight after the move up: row 29, whose id is "model-31". A
  // highlight that was only drawn in the new place would choose "model-32" here.
  type("enter");
  EXPECT_EQ(chosen().model, "model-31");
}

// The arrows and Enter on the pages other than Model, from the overview's
// tiles to the rows of a page: the first arrow stands on the current
// choice (or the first row), the ends hold, rows that cannot act are
// passed over, and Enter acts as a click.
TEST_F(OptionsWindow, ArrowsAndEnterChooseOnEveryPage) {
  // Each case types all its keys in one go and then checks the thread's options. The picker is
  // expected to be closed afterwards unless the case says otherwise, since Enter closes it even
  // when nothing is chosen.
  struct Case {
    const char* name;
    protocol::Mode mode;
    bool recent;  // opened on the recent models, as a right-click does
    const char* keys;
    std::function<void(const protocol::SessionOptions&)> check;
    bool stays_open = false;
  };
  // On the overview the second Down reaches Effort, the third Mode and the fourth Permissions. In
  // the effort case the next Down stands on Default, as no effort is set, and two more pass "low"
  // to reach "medium". In the case of the ends, Down stands on Plan, Up goes to Agent and holds
  // there twice, Down returns to Plan and holds twice, and the last Up leaves Agent for Enter.
  const std::vector<Case> cases = {
      {"effort: Effort tile, then two rows past Default", protocol::Mode::Agent, false,
       "down down enter down down down enter",
       [](const protocol::SessionOptions& o) { EXPECT_EQ(o.effort, "medium"); }},
      {"mode: Mode tile, then from Agent to Plan", protocol::Mode::Agent, false, "down down down enter down down enter",
       [](const protocol::SessionOptions& o) { EXPECT_EQ(o.mode, protocol::Mode::Plan); }},
      {"permission: Permissions tile, then the second preset", protocol::Mode::Agent, false,
       "down down down down enter down down enter",
       [](const protocol::SessionOptions& o) { EXPECT_EQ(o.permission, protocol::Permission::AcceptEdits); }},
      {"the ends hold: from Plan up past the top, down past the end, one up", protocol::Mode::Plan, false,
       "down down down enter down up up up down down down up enter",
       [](const protocol::SessionOptions& o) { EXPECT_EQ(o.mode, protocol::Mode::Agent); }},
      {"in Plan the permission rows cannot act, so Enter only closes", protocol::Mode::Plan, false,
       "down down down down enter down enter",
       [](const protocol::SessionOptions& o) {
         EXPECT_EQ(o.permission, protocol::Permission::Standard);
         EXPECT_EQ(o.mode, protocol::Mode::Plan);
       }},
      {"Enter with nothing highlighted closes without a choice", protocol::Mode::Agent, false, "enter",
       [](const protocol::SessionOptions& o) { EXPECT_FALSE(o.effort.has_value()); }},
      {"recent models: the first row", protocol::Mode::Agent, true, "down enter",
       [](const protocol::SessionOptions& o) { EXPECT_EQ(o.model, "opus"); }},
      {"the arrows alone choose nothing", protocol::Mode::Agent, false, "down down down",
       [](const protocol::SessionOptions& o) { EXPECT_EQ(o.model, "sonnet"); }, true},
  };
  open_with_models();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.update([&](Ai& ai, fendrel::Window& window, Ai::Cx& cx) {
      // The recent models case adds a thread, so all but the first are dropped and the selection
      // is put back on it; a selection left on a dropped thread would point past the end of the
      // list.
      while (ai.threads.size() > 1)
        ai.threads.pop_back();
      ai.selected = 0;
      Thread& thread = ai.threads[0];
      thread.options = protocol::SessionOptions{};
      thread.options.model = "sonnet";
      thread.options.mode = c.mode;
      if (c.recent) {
        // A fresh thread first in the list, the older one with Opus after it.
        ai.add_thread(fendrel::SharedString("older"), window, cx);
        // A new thread starts from the choices remembered for its agent, and the earlier cases
        // have just made some. Clearing them leaves Opus of the older thread as the first recent
        // row.
        ai.threads[0].options = protocol::SessionOptions{};
        ai.threads[0].activity = 10;
        ai.threads[1].provider = protocol::Provider::Claude;
        ai.threads[1].options.model = "opus";
        ai.threads[1].activity = 50;
        ai.selected = 0;
      }
      // Closed before the case opens it in its own way, because open_picker works by clicking the
      // toggle.
      ai.close_options(window, cx);
    });
    frame();
    if (c.recent) {
      h.update([](Ai& ai, fendrel::Window& window, Ai::Cx& cx) { ai.open_recent_models(window, cx); });
      frame();
    } else {
      open_picker();
    }
    type(c.keys);
    // The check gets a copy of the options and makes its own expectations; the trace above names
    // the case when one of them fails.
    c.check(chosen());
    EXPECT_EQ(open(), c.stays_open);
  }
}

// A page longer than the picker: the highlighted account row is scrolled
// into the visible part of the page's list.
TEST_F(OptionsWindow, TheHighlightedRowOfAPageStaysInView) {
  open_with_models();
  h.cx.update([](fendrel::App& app) {
    accounts::Accounts& registry = accounts::registry_mut(app);
    // The account registry is a global of the app and not part of the panel. It is emptied first
    // so that the page holds just the accounts made here.
    registry.list.clear();
    for (int i = 0; i < 14; ++i) {
      accounts::Account account;
      account.provider = protocol::Provider::Claude;
      account.dir = std::filesystem::path("/tmp/tavrolith-account-" + std::to_string(i));
      account.label = "Account " + std::to_string(i);
      account.identity = engine::accounts::Identity{"key-" + std::to_string(i),
                                                    "person" + std::to_string(i) + "@example.com", std::nullopt};
      registry.list.push_back(std::move(account));
    }
    registry.manual = {protocol::Provider::Claude};
  });
  frame();
  open_picker();
  // The account tile is the fifth.
  type("down down down down down enter");
  ASSERT_EQ(page(), OptionsPage::Account);
  // The page's rows show under its header, within the picker's most
  // height (430 pixels) from the header's top.
  const auto inside = [&](std::string_view label) {
    const std::optional<fendrel::A11yNode> back = node("Back");
    const std::optional<fendrel::A11yNode> row = node(label);
    if (!back || !back->bounds || !row || !row->bounds)
      return false;
    return row->bounds->y0 >= back->bounds->y1 && row->bounds->y1 <= back->bounds->y0 + 430.0;
  };
  EXPECT_FALSE(inside("person13@example.com")) << "the last account starts out of view";
  // The switch, then the fourteen accounts.
  for (int i = 0; i < 15; ++i)
    type("down");
  EXPECT_TRUE(inside("person13@example.com")) << "the highlighted last account is scrolled into view";
  type("enter");
  // The thread remembers an account by its folder, so the folder is what tells the accounts apart
  // here.
  EXPECT_EQ(chosen().account, std::filesystem::path("/tmp/tavrolith-account-13"));
  EXPECT_FALSE(open());
}

TEST_F(OptionsWindow, SwitchingAgentReplacesAnOfferedModeOnlyWithTheDefault) {
  open_with_models();
  h.update([](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
    // The provider and its mode are written directly, so the call below is the one switch being
    // tested. Cursor's Ask has no counterpart in Claude Code, which offers Agent and Plan.
    ai.threads[0].provider = protocol::Provider::Cursor;
    ai.threads[0].options.mode = protocol::Mode::Ask;
    ai.select_provider(protocol::Provider::Claude, cx);
  });
  EXPECT_EQ(chosen().mode, protocol::Mode::Agent);
  open_picker();
  // Read after the picker has been opened: the note must outlive the opening, or the user would
  // not get to see it.
  const std::optional<std::string> note = h.read([](const Ai& ai, const fendrel::App&) { return ai.options_note; });
  EXPECT_EQ(note, "Claude Code has no such mode: the thread now uses Agent.");
}

TEST_F(OptionsWindow, TwoAccountsShowTheAccountPage) {
  open_with_models();
  h.cx.update([](fendrel::App& app) {
    accounts::Accounts& registry = accounts::registry_mut(app);
    registry.list.clear();
    // This account has neither folder nor identity, so its row is found by its label, "Login",
    // while the second one is found by its address.
    accounts::Account login;
    login.provider = protocol::Provider::Claude;
    login.label = "Login";
    accounts::Account work;
    work.provider = protocol::Provider::Claude;
    work.dir = std::filesystem::path("/tmp/tavrolith-account-work");
    work.label = "Work";
    work.identity = engine::accounts::Identity{"work-key", "work@example.com", std::nullopt};
    registry.list = {login, work};
    registry.manual = {protocol::Provider::Claude};
  });
  frame();
  open_picker();
  ASSERT_TRUE(shown("Account"));
  click("Account");
  EXPECT_TRUE(shown("Login"));
  EXPECT_TRUE(shown("work@example.com"));
  // The rows can be chosen only while no turn of the thread runs.
  const auto work_row_enabled = [&](bool busy) {
    h.update([&](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
      ai.threads[0].busy = busy;
      cx.notify();
    });
    frame();
    std::optional<bool> enabled;
    for (const fendrel::A11yNode& each : nodes())
      if (each.role == fendrel::A11yRole::Button && each.label && each.label->find("work@example.com") != std::string::npos)
        enabled = each.supports(fendrel::A11yAction::Click);
    return enabled;
  };
  EXPECT_EQ(work_row_enabled(true), std::optional<bool>(false)) << "disabled while the turn runs";
  // The idle state is tested last on purpose: it leaves the thread able to take the click that
  // follows.
  EXPECT_EQ(work_row_enabled(false), std::optional<bool>(true));
  click("work@example.com");
  EXPECT_EQ(chosen().account, std::filesystem::path("/tmp/tavrolith-account-work"));

  // The plan-limit chip and the context meter stand in the footer's
  // right-hand group: past its middle, before the options toggle.
  h.update([](Ai& ai, fendrel::Window&, Ai::Cx&) {
    engine::usage::Limit week;
    week.id = week.label = "seven_day";
    week.used_percent = 80;
    week.observed_at = 1;
    ai.threads[0].usage.limits = {week};
    // 150,000 tokens of a window of 200,000 are 75%, the number in the context meter's label
    // below.
    ai.threads[0].usage.context = engine::usage::ContextUsage{150'000, false};
    ai.threads[0].usage.window = 200'000;
  });
  const std::optional<fendrel::A11yNode> footer = node("ai-workspace-footer");
  const std::optional<fendrel::A11yNode> toggle = node(toggle_label());
  ASSERT_TRUE(footer && footer->bounds && toggle && toggle->bounds);
  const double middle = (footer->bounds->x0 + footer->bounds->x1) / 2;
  // Holds the left edge that the next chip must lie beyond: the footer's middle at first, then the
  // chip before. In a footer from 0 to 800 the plan chip must start right of 400 and the context
  // meter right of the plan chip, so the order of the labels in the loop is the order on screen.
  double before = middle;
  for (const char* chip : {"Plan usage: 7 days 80% used", "Context 75% used"}) {
    SCOPED_TRACE(chip);
    const std::optional<fendrel::A11yNode> shown_chip = node(chip);
    ASSERT_TRUE(shown_chip && shown_chip->bounds);
    EXPECT_GT(shown_chip->bounds->x0, before);
    EXPECT_LE(shown_chip->bounds->x1, toggle->bounds->x0 + 0.5);
    before = shown_chip->bounds->x0;
  }
}

TEST_F(OptionsWindow, OneAccountHasNoAccountTile) {
  open_with_models();
  h.cx.update([](fendrel::App& app) {
    accounts::Accounts& registry = accounts::registry_mut(app);
    registry.list.clear();
    accounts::Account login;
    login.provider = protocol::Provider::Claude;
    login.label = "Login";
    registry.list = {login};
  });
  open_picker();
  // Checked first to show that the overview is really drawn; otherwise the missing "Account" tile
  // would prove nothing.
  EXPECT_TRUE(shown("Model"));
  EXPECT_FALSE(shown("Account"));
}

// An issue link saved with a thread opens only a secure web address.
TEST_F(OptionsWindow, IssueChipOpensOnlyHttps) {
  open_with_models();
  struct Case {
    const char* url;
    bool opened;
  };
  const std::vector<Case> cases = {{"https://github.com/o/r/issues/7", true},
                                   {"file:///etc/passwd", false},
                                   {"javascript:alert(1)", false},
                                   {"http://github.com/o/r/issues/7", false}};
  for (const Case& c : cases) {
    h.update([&](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
      // The number stays 7 in all cases, so the chip keeps the label "Issue #7" and the address
      // alone varies.
      ai.threads[0].issue = issues::IssueLink{7, c.url};
      cx.notify();
    });
    // The platform's list of opened addresses grows over the cases, so the count before the click
    // is the base: the first case takes it from 0 to 1 and the rest must leave it at 1.
    const std::size_t before = h.cx.platform()->opened_urls().size();
    click("Issue #7");
    const std::vector<std::string>& opened = h.cx.platform()->opened_urls();
    EXPECT_EQ(opened.size(), before + (c.opened ? 1 : 0)) << c.url;
    if (c.opened) {
      EXPECT_EQ(opened.back(), c.url);
    }
  }
}

// The branch menu over real repositories.
struct BranchWindow : OptionsWindow {
  // A repository of its own for each test, with one commit, so that the branch "main" exists and
  // others can be made from it.
  engine::test::GitRepo repo{engine::test::GitRepo::Options{.first_commit = true}};

  void open_repo() {
    open_with_models(3, repo.path());
    // The branch name is read on a worker. open_menu finds the footer's control by the text
    // "main", so it must not run before the name has arrived.
    wait_for([&] { return h.read([](const Ai& ai, const fendrel::App&) { return ai.project_branch.has_value(); }); });
  }
  template <class F>
  void wait_for(F&& done) {
    // Git runs on workers: wait for the condition, with a deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The condition is tested first, so a state already reached costs no wait. On a timeout
    // ASSERT_LT leaves this helper alone, and the calling test goes on.
    while (!done()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "timed out";
      // Runs the app's own pending tasks, then sleeps in real time, because git's workers are not
      // driven by the test clock; the frame after that draws what came back.
      h.cx.run_until_parked();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      frame();
    }
  }
  bool menu_open() { return h.read([](const Ai& ai, const fendrel::App&) { return ai.branch_menu_open; }); }
  std::optional<std::string> menu_error() {
    return h.read([](const Ai& ai, const fendrel::App&) { return ai.branch_menu.error; });
  }
  // Clicks the branch by name, so it works while the repository is on main. The branch list is
  // empty until the worker's answer is in, hence the wait before a test clicks a branch.
  void open_menu() {
    click("main");
    ASSERT_TRUE(menu_open());
    wait_for([&] { return h.read([](const Ai& ai, const fendrel::App&) { return ai.branch_menu.branches.has_value(); }); });
  }
  void create(std::string_view typed) {
    // A refused name leaves the name field open, so a second call in the same test must not press
    // "New branch" again.
    if (!h.read([](const Ai& ai, const fendrel::App&) { return ai.branch_menu.creating; }))
      click("New branch");
    h.update([&](Ai& ai, fendrel::Window& window, Ai::Cx& cx) {
      // The text is set on the input directly, since type would read it as key names separated by
      // spaces and could not enter the blanks and quotes the tests need.
      ai.branch_menu.name.update(cx.app(), [&](Ai::TextInput& input, fendrel::Context<Ai::TextInput>& icx) {
        input.set_value(typed, window, icx);
      });
      ai.create_branch(window, cx);
    });
    // A name refused before git is started leaves switching false, so the wait then ends at once.
    wait_for([&] { return !h.read([](const Ai& ai, const fendrel::App&) { return ai.branch_menu.switching; }); });
  }
  // Asks git and not the panel, so the tests can compare what really happened with what the panel
  // shows. The output is trimmed because git ends it with a newline.
  std::string current() { return engine::test::GitRepo::trimmed(repo.must({"branch", "--show-current"})); }
};

TEST_F(BranchWindow, CreatingABranchSwitchesToIt) {
  open_repo();
  open_menu();
  // The blanks around the name must be trimmed: git does not allow spaces in a branch name.
  create("  feature/x  ");
  EXPECT_EQ(current(), "feature/x");
  EXPECT_FALSE(menu_open()) << "a switch closes the menu";
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.project_branch; }), "feature/x");
}

TEST_F(BranchWindow, RefusedNamesNeverRunAnything) {
  open_repo();
  open_menu();
  // A name with a leading dash could be read by git as an option. The refusal names it, and the
  // branch stays as it was.
  create("-x");
  EXPECT_EQ(menu_error(), "-x is not a valid branch name.");
  EXPECT_EQ(current(), "main");
  create("main");
  EXPECT_EQ(menu_error(), "A branch named main already exists.");
  // A command substitution and quotes reach git as one argument.
  const std::filesystem::path marker = repo.scratch("ran");
  // If a shell ever expanded this text, touch would create the marker file. The file's absence
  // after the wait shows that the text was not run as a command.
  create("$(touch " + marker.string() + ")'\"");
  EXPECT_TRUE(menu_error().has_value());
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_EQ(current(), "main");
  // Nothing is left of this name once it is trimmed. Just the branch is checked, not which message
  // the menu shows.
  create("   ");
  EXPECT_EQ(current(), "main");
}

TEST_F(BranchWindow, UncommittedChangesKeepGitsRefusal) {
  // The other branch is given a different README.md before the panel opens, so switching to it
  // would overwrite the uncommitted edit on main, which git refuses to do.
  repo.must({"branch", "other"});
  repo.must({"switch", "other"});
  repo.write("README.md", "theirs\n");
  repo.commit_all("other side");
  repo.must({"switch", "main"});
  repo.write("README.md", "mine, not committed\n");
  // Taken after the edit and compared again at the end, so a switch that stashed, dropped or
  // committed the change would be noticed.
  const std::string before = repo.must({"status", "--porcelain"});
  open_repo();
  open_menu();
  click("other");
  wait_for([&] { return !h.read([](const Ai& ai, const fendrel::App&) { return ai.branch_menu.switching; }); });
  ASSERT_TRUE(menu_error().has_value());
  // The menu passes on git's own message, which names the file in the way.
  EXPECT_NE(menu_error()->find("README.md"), std::string::npos) << *menu_error();
  EXPECT_EQ(repo.must({"status", "--porcelain"}), before);
  EXPECT_EQ(current(), "main");
  EXPECT_TRUE(menu_open());
}

// A list read for an earlier opening, on another folder, is dropped.
TEST_F(BranchWindow, StaleListIsDropped) {
  open_repo();
  open_menu();
  // The number of the first opening. The menu is then closed and opened again, so an answer
  // carrying this number belongs to an opening that is over.
  const std::uint64_t old = h.read([](const Ai& ai, const fendrel::App&) { return ai.branch_menu.opening; });
  type("escape");
  click("main");
  h.update([&](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
    // Emptied by hand so that an accepted answer would show; a list already read for the second
    // opening would hide the difference.
    ai.branch_menu.branches.reset();
    // Neither the list nor the branch name of the late answer may be taken over, so both are
    // checked, the branch still being "main".
    ai.branches_loaded(old, "/elsewhere", std::string("stale"), std::vector<std::string>{"stale"}, cx);
    EXPECT_FALSE(ai.branch_menu.branches.has_value());
    EXPECT_EQ(ai.project_branch, "main");
  });
}

TEST_F(BranchWindow, ThreadInItsOwnWorktree) {
  open_repo();
  h.update([](Ai& ai, fendrel::Window& window, Ai::Cx& cx) {
    // Sets what the thread menu would set and confirms at once, without going through the card.
    ai.worktree_prompt = ai.threads[ai.selected].id;
    ai.create_worktree(window, cx);
  });
  wait_for([&] {
    return h.read([](const Ai& ai, const fendrel::App&) {
      // The flag has to be set before create_worktree returns, or this wait would end before the
      // worker has done anything.
      return !ai.threads[ai.selected].creating_worktree;
    });
  });
  const std::optional<engine::worktrees::Worktree> made =
      h.read([](const Ai& ai, const fendrel::App&) { return ai.threads[ai.selected].worktree; });
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->branch.starts_with("tavrolith/thread-")) << made->branch;
  EXPECT_NE(made->path.string().find(".tavrolith-worktrees"), std::string::npos) << made->path;
  EXPECT_TRUE(shown(made->branch)) << "the footer names the worktree's branch";
}

// The thread menu's "New thread in worktree…" shows the card over the
// thread, and the card's confirmation makes the worktree for a new thread
// listed under it.
TEST_F(BranchWindow, TheThreadMenuAsksForAWorktreeAndTheCardMakesIt) {
  // Set before the panel is opened, so that it is built with the sidebar.
  h.sidebar = true;
  open_repo();
  // The id is kept and not the index, because the new thread goes to the front of the list and
  // moves this one.
  const std::uint64_t first = h.read([](const Ai& ai, const fendrel::App&) { return ai.threads[0].id; });
  h.update([&](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
    // Opens the thread's menu by naming the thread, in place of a click in the sidebar.
    ai.menu_thread = first;
    cx.notify();
  });
  frame();
  click("New thread in worktree…");
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.worktree_prompt; }), first);
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.menu_thread; }), std::nullopt)
      << "the menu closes";
  ASSERT_TRUE(shown("Create worktree")) << "the card asks first";
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.threads.size(); }), 1u) << "nothing made yet";

  click("Create worktree");
  wait_for([&] {
    return h.read([](const Ai& ai, const fendrel::App&) {
      // The size is tested too: until the second thread exists, the selected one is the old
      // thread, which is not making a worktree, and the wait would end at once.
      return ai.threads.size() == 2 && !ai.threads[ai.selected].creating_worktree;
    });
  });
  // Both values are read in one go from the selected thread, which is now the new one.
  const auto [parent, made] = h.read([](const Ai& ai, const fendrel::App&) {
    return std::pair(ai.threads[ai.selected].parent, ai.threads[ai.selected].worktree);
  });
  EXPECT_EQ(parent, first) << "listed under the thread that asked";
  ASSERT_TRUE(made);
  // Looks on the disk, so a worktree that was merely recorded in the thread would not pass.
  EXPECT_TRUE(std::filesystem::is_directory(made->cwd)) << made->cwd;
  EXPECT_FALSE(shown("Create worktree")) << "the card is gone";
}

}  // namespace
}  // namespace desktop::ai
