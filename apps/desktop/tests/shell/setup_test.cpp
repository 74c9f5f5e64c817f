// The first-run setup over the test platform and the fake engine: the
// agent check and the engine's answers, the moves between steps and what
// each records, the screen's keys and zoom, finishing and its record, and
// the calm video written beside the state files.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/system.h"
#include "desktop/ai/setup/setup.h"
#include "desktop/commands/actions.h"
#include "desktop/shell/onboarding.h"
#include "desktop/shell/onboarding/kit.h"
#include "desktop/terminal/view.h"
#include "desktop_testing/desktop_run.h"
#include "desktop_testing/test_shell.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/testing/keystrokes.h"
#include "desktop/shell/background/path_field.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel/platform/path_prompt.h"
#include "fendrel/testing/test_platform.h"
#include "setup_fixture.h"
#include "support/fake_model_server.h"

namespace desktop::shell {

using namespace commands;

namespace {

using fendrel::Window;
using protocol::CheckState;
using protocol::Provider;
using settings::SetupOutcome;
using settings::SetupStep;
namespace ob = onboarding;
namespace bg = background;
namespace command = protocol::command;
namespace event = protocol::event;

// -- The engine link.

TEST_F(SetupFixture, TwoChecksInARowSendOneCommandAndTheAnswerSendsTheNext) {
  // Opening the setup already sends check 1, so the two calls below arrive while it is still in
  // flight. They send nothing and leave recheck set. The answer to check 1 then clears that flag
  // and sends check 2, which is why the count of sent checks goes 1, 1, 2 even though check_agents
  // was called twice.
  open_first();
  ASSERT_TRUE(has_setup());
  const std::vector<command::CheckProviders> first = sent_of<command::CheckProviders>();
  ASSERT_EQ(first.size(), 1u) << "the check of the opening";
  EXPECT_EQ(first[0].check, 1u);
  EXPECT_EQ(first[0].page, page());
  // The expected folder is HOME, or "." when HOME is unset or empty. The null test has to come
  // first, because the second half reads the first character through the pointer.
  const char* home = std::getenv("HOME");
  EXPECT_EQ(first[0].cwd, std::filesystem::path(home && *home ? home : "."));
  EXPECT_TRUE(first[0].accounts.empty());
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) {
    d.check_agents(w, dcx);
    d.check_agents(w, dcx);
  });
  EXPECT_EQ(sent_of<command::CheckProviders>().size(), 1u) << "one in flight";
  EXPECT_TRUE(with_setup([](ob::Setup& s) { return s.recheck; }));
  // The number 1 matches the request in flight, and that match is what releases the waiting check.
  // The empty status list is a complete answer too: it says that no agent was found, not that the
  // check failed.
  push(event::ProvidersChecked{1, {}});
  const std::vector<command::CheckProviders> after = sent_of<command::CheckProviders>();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[1].check, 2u);
  EXPECT_TRUE(with_setup([](ob::Setup& s) { return s.checking && !s.recheck; }));
}

// Each case starts from a new setup whose one request has the number 1. Both 0 and 7 are refused,
// so the rule is equality with the request's number and not merely "not older". A refused answer
// must leave the check running, since the real answer can still come.
TEST(SetupEngine, AnAnswerIsTakenOnlyWithTheNumberOfItsRequest) {
  struct Case {
    const char* why;
    protocol::Event answer;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"a check answered", event::ProvidersChecked{1, {setup_status(Provider::Codex, CheckState::Passed)}}, true},
      {"an older check", event::ProvidersChecked{0, {setup_status(Provider::Codex, CheckState::Passed)}}, false},
      {"a later number", event::ProvidersChecked{7, {setup_status(Provider::Codex, CheckState::Passed)}}, false},
      {"a failure of an older check", event::ProviderCheckFailed{0, "old"}, false},
      {"a failure of this check", event::ProviderCheckFailed{1, "The agents could not be checked."}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // TEST_F gives a test one fixture object, while these cases each need a setup of their own, so
    // a local class derives from the fixture and is made on the stack. TestBody is pure virtual in
    // googletest and has to be defined, though it is never run. Googletest does not call SetUp or
    // TearDown on such an object; a fixture that needs them must have them called by hand, as the
    // calm video tests below do.
    struct Run : SetupFixture {
      void TestBody() override {}
    } run;
    run.open_first();
    run.push(c.answer);
    const bool checking = run.with_setup([](ob::Setup& s) { return s.checking; });
    const bool statuses = run.with_setup([](ob::Setup& s) { return !s.statuses.empty(); });
    const bool failed = run.with_setup([](ob::Setup& s) { return s.check_error.has_value(); });
    EXPECT_EQ(checking, !c.taken);
    // An accepted result fills statuses and an accepted failure fills check_error, so one of the
    // two marks an answer that was taken. After a refused answer both are still empty, which lets
    // one comparison with taken serve both kinds of event.
    EXPECT_EQ(statuses || failed, c.taken);
  }
}

// The picks hold the agents that can be used, in the fixed rank and not in the order the engine
// reported them. The rank matters beyond the looks of the list, because other tests compare picked
// as an ordered vector.
TEST(SetupEngine, DefaultPicksFollowThePickRankAmongUsableAgents) {
  struct Case {
    const char* why;
    std::vector<protocol::ProviderStatus> statuses;
    std::vector<Provider> picks;
  };
  // In the third case Grok and Pi drop out because their installation is Failed and Unknown, and
  // Cursor because its compatibility is Failed. Omp stays: its sign-in is Failed and its
  // compatibility Unknown, and neither keeps an installed agent from being picked.
  const std::vector<Case> cases = {
      {"none found", {}, {}},
      {"rank order, not report order",
       {setup_status(Provider::Muse, CheckState::Passed), setup_status(Provider::Codex, CheckState::Passed),
        setup_status(Provider::Claude, CheckState::Passed), setup_status(Provider::Opencode, CheckState::Passed)},
       {Provider::Claude, Provider::Codex, Provider::Opencode, Provider::Muse}},
      {"not installed, or incompatible, is left out",
       {setup_status(Provider::Grok, CheckState::Failed), setup_status(Provider::Pi, CheckState::Unknown),
        setup_status(Provider::Cursor, CheckState::Passed, CheckState::Passed, CheckState::Failed),
        setup_status(Provider::Omp, CheckState::Passed, CheckState::Failed, CheckState::Unknown)},
       {Provider::Omp}},
      {"an agent reported twice is picked once",
       {setup_status(Provider::Codex, CheckState::Passed), setup_status(Provider::Codex, CheckState::Passed)},
       {Provider::Codex}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ob::default_picks(c.statuses), c.picks) << c.why;
}

// While picks_edited is false, each accepted answer rewrites picked. Once it is true the picks are
// left alone, while statuses still follow the latest answer, so the tiles stay current under a
// choice that no longer moves.
TEST_F(SetupFixture, PicksFollowTheChecksUntilTheUserEditsThem) {
  open_first();
  push(event::ProvidersChecked{1, {setup_status(Provider::Codex, CheckState::Passed)}});
  EXPECT_EQ(with_setup([](ob::Setup& s) { return s.picked; }), std::vector<Provider>{Provider::Codex});
  // Both fields are set together, as an edit by the user leaves them. An empty picked says nothing
  // about who emptied it; without the flag the next answer would put Claude into it.
  with_setup([](ob::Setup& s) {
    s.picked.clear();
    s.picks_edited = true;
  });
  // Check 2 has to be requested before it can be answered: an event numbered 2 would be refused
  // while the last request is still number 1.
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.check_agents(w, dcx); });
  push(event::ProvidersChecked{2, {setup_status(Provider::Claude, CheckState::Passed)}});
  EXPECT_TRUE(with_setup([](ob::Setup& s) { return s.picked.empty(); })) << "the user's choice stays";
  EXPECT_EQ(with_setup([](ob::Setup& s) { return s.statuses.front().provider; }), Provider::Claude);
}

// -- The agents step.

TEST(SetupAgents, TicksKeepThePickRankWhateverTheirOrder) {
  struct Case {
    const char* why;
    std::vector<Provider> ticks;
    std::vector<Provider> picked;
  };
  // The last case traced: Pi gives {Pi}, Codex gives {Codex, Pi} because it ranks first, Omp gives
  // {Codex, Pi, Omp}, and the second Codex takes it out again and leaves {Pi, Omp}. Removal never
  // reorders what is left.
  const std::vector<Case> cases = {
      {"Claude Code ranks before Codex", {Provider::Codex, Provider::Claude}, {Provider::Claude, Provider::Codex}},
      {"rank order, not tick order",
       {Provider::Muse, Provider::Cursor, Provider::Claude},
       {Provider::Claude, Provider::Cursor, Provider::Muse}},
      {"a second tick takes it out, the rest keep their order",
       {Provider::Pi, Provider::Codex, Provider::Omp, Provider::Codex},
       {Provider::Pi, Provider::Omp}},
  };
  for (const Case& c : cases) {
    // The list is moved into toggled and replaced by what it returns, so each tick works on the
    // result of the one before.
    std::vector<Provider> picked;
    for (const Provider tick : c.ticks)
      picked = ob::toggled(std::move(picked), tick);
    EXPECT_EQ(picked, c.picked) << c.why;
  }
}

TEST(SetupAgents, TheTileStateAndItsTextFollowTheFirstRecordOfItsAgent) {
  // Takes the status by value, so the version is added to a copy and the cases can build their
  // records in place.
  auto versioned = [](protocol::ProviderStatus status) {
    status.version = "2.1.0";
    return status;
  };
  struct Case {
    const char* why;
    std::vector<protocol::ProviderStatus> statuses;
    bool installing;
    ob::AgentState state;
    const char* text;
  };
  // Unknown is read differently by each check. For the installation it counts as not installed,
  // for the sign-in as still needing one, but for compatibility it does not stand in the way of
  // Ready. The first case holds a record for Claude while Codex is asked about, so it shows the
  // state of an agent with no record: Checking, with no text.
  const std::vector<Case> cases = {
      {"no record: checking", {setup_status(Provider::Claude, CheckState::Passed)}, false, ob::AgentState::Checking, ""},
      {"not installed", {setup_status(Provider::Codex, CheckState::Failed)}, false, ob::AgentState::NotInstalled,
       "Not installed"},
      {"installation unknown is not installed", {setup_status(Provider::Codex, CheckState::Unknown)}, false,
       ob::AgentState::NotInstalled, "Not installed"},
      {"installing", {setup_status(Provider::Codex, CheckState::Failed)}, true, ob::AgentState::NotInstalled,
       "Installing\u2026"},
      {"incompatible", {setup_status(Provider::Codex, CheckState::Passed, CheckState::Passed, CheckState::Failed)}, false,
       ob::AgentState::NeedsUpdate, "Needs an update"},
      {"compatibility unknown is usable",
       {setup_status(Provider::Codex, CheckState::Passed, CheckState::Passed, CheckState::Unknown)}, false,
       ob::AgentState::Ready, "Ready"},
      {"with its version", {versioned(setup_status(Provider::Codex, CheckState::Passed, CheckState::Passed))}, false,
       ob::AgentState::Ready, "Ready \u00b7 2.1.0"},
      {"sign-in unknown", {setup_status(Provider::Codex, CheckState::Passed, CheckState::Unknown)}, false,
       ob::AgentState::NeedsSignIn, "Needs sign-in"},
      {"sign-in failed, with its version",
       {versioned(setup_status(Provider::Codex, CheckState::Passed, CheckState::Failed))}, false,
       ob::AgentState::NeedsSignIn, "Needs sign-in \u00b7 2.1.0"},
      {"the first record counts",
       {setup_status(Provider::Codex, CheckState::Failed), setup_status(Provider::Codex, CheckState::Passed)}, false,
       ob::AgentState::NotInstalled, "Not installed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const ob::AgentState state = ob::agent_state(c.statuses, Provider::Codex);
    EXPECT_EQ(state, c.state);
    EXPECT_EQ(ob::agent_status_text(state, ob::status_of(c.statuses, Provider::Codex), c.installing), c.text);
    // An agent that still needs a sign-in counts as usable, because the sign-in step comes after
    // the ticking. If it did not, it could not be ticked and would never reach that step.
    EXPECT_EQ(ob::usable(state), state == ob::AgentState::Ready || state == ob::AgentState::NeedsSignIn);
  }
}

// agents_subtitle counts what was found, whatever is ticked; agents_next looks at the ticked
// agents and gives both the button's label and the step it leads to. A ticked agent not known to
// be signed in sends the user to the sign-in step, and with none of those the step is passed over
// and the look step comes next.
TEST(SetupAgents, TheCountsLabelsAndContinueTargets) {
  struct Case {
    const char* why;
    std::vector<protocol::ProviderStatus> statuses;
    std::vector<Provider> picked;
    const char* subtitle;
    const char* label;
    SetupStep next;
  };
  // An empty status list looks the same before the first check and after a failed one, so both
  // keep this text. With no result there is no number to put on the button either: it reads plain
  // "Continue" and still leads to the sign-in step, in case somebody has to sign in.
  const char* const looking = "Looking for the agents installed on this computer\u2026";
  // In the fourth case three records are reported but Pi is not installed, so the text says 2
  // found; of the two ticked, Claude's sign-in failed, so the button says 1 to sign in. The next
  // case has Claude ticked with no record of it, and a missing record counts as needing a sign-in.
  const std::vector<Case> cases = {
      {"before the first check, or after a failed one", {}, {Provider::Codex}, looking, "Continue", SetupStep::Signin},
      {"before the first check with nothing ticked", {}, {}, looking, "Continue", SetupStep::Signin},
      {"everyone signed in",
       {setup_status(Provider::Codex, CheckState::Passed, CheckState::Passed),
        setup_status(Provider::Claude, CheckState::Passed, CheckState::Passed)},
       {Provider::Claude, Provider::Codex},
       "Found 2 of 9. Tick the ones you want to use; you can change this later in AI settings.", "Continue",
       SetupStep::Look},
      {"one of two needs a sign-in",
       {setup_status(Provider::Codex, CheckState::Passed, CheckState::Passed),
        setup_status(Provider::Claude, CheckState::Passed, CheckState::Failed),
        setup_status(Provider::Pi, CheckState::Failed)},
       {Provider::Claude, Provider::Codex},
       "Found 2 of 9. Tick the ones you want to use; you can change this later in AI settings.",
       "Continue \u00b7 1 to sign in", SetupStep::Signin},
      {"a ticked agent the check did not report needs a sign-in",
       {setup_status(Provider::Codex, CheckState::Passed, CheckState::Passed)},
       {Provider::Claude, Provider::Codex},
       "Found 1 of 9. Tick the ones you want to use; you can change this later in AI settings.",
       "Continue \u00b7 1 to sign in", SetupStep::Signin},
      {"none ticked", {setup_status(Provider::Codex, CheckState::Passed)}, {},
       "Found 1 of 9. Tick the ones you want to use; you can change this later in AI settings.", "Continue",
       SetupStep::Look},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ob::agents_subtitle(c.statuses), c.subtitle);
    const auto [label, next] = ob::agents_next(c.statuses, c.picked);
    EXPECT_EQ(label, c.label);
    EXPECT_EQ(next, c.next);
  }
}

// Accepts http and https in either case of letters, with something after the slashes. Spaces and
// control characters are refused wherever they stand, and a leading space is not trimmed away. The
// check matters because such an address can come in an event from the engine and is then handed to
// the desktop to open.
TEST(SetupAgents, OnlyWebAddressesGoToTheBrowser) {
  struct Case {
    const char* url;
    bool opened;
  };
  for (const Case& c : {Case{"https://example.invalid/guide", true}, Case{"HTTP://example.invalid", true},
                        Case{"https://", false}, Case{"file:///etc/passwd", false},
                        Case{"javascript:alert(1)", false}, Case{"https://example.invalid/a b", false},
                        Case{"https://example.invalid/\x1b]8;;", false}, Case{"", false},
                        Case{" https://example.invalid", false}})
    EXPECT_EQ(ob::web_address(c.url), c.opened) << c.url;
  // Every agent's tile opens an https guide page, except the three whose
  // official page could not be confirmed: no page is guessed for them, and
  // their "Not installed" rows go without a guide button. Losing any other
  // agent's address fails here.
  for (const ob::AgentEntry& entry : ob::k_agents) {
    const std::string_view guide = ai::setup::guide_address(entry.provider);
    const bool unconfirmed =
        entry.provider == Provider::Grok || entry.provider == Provider::Omp || entry.provider == Provider::Muse;
    // For the other agents web_address alone would let a plain http page through, so the https
    // start is asked for as well. The key in the message names the agent whose address went wrong.
    if (unconfirmed)
      EXPECT_TRUE(guide.empty()) << entry.key;
    else
      EXPECT_TRUE(ob::web_address(guide) && guide.starts_with("https://")) << entry.key << ": " << guide;
  }
}

// The command is typed into a shell, so a reported path goes between single quotes, where a POSIX
// shell takes $( ) and backticks literally. A quote inside the path closes the quoting, adds an
// escaped quote and opens it again: /opt/it's/codex becomes '/opt/it'\''s/codex'. Control
// characters are refused outright, since the terminal or shell would act on them before any
// quoting counts; a newline, for one, would run half a line.
TEST(SetupSignIn, TheTypedCommandIsTheQuotedPathOrNothingUntypable) {
  struct Case {
    Provider provider;
    std::optional<std::string> path;
    std::optional<std::string> typed;  // none: the untypable message
  };
  // Cursor and Pi are given a path and still expect their bare names, so whether the path is used
  // depends on the agent. The byte 0xff is not valid UTF-8 and passes, whereas 0x7f is a control
  // character and does not. The path with a NUL is built with its length, 10, because a plain
  // literal would end at the NUL and become the harmless "/a".
  const Case cases[] = {
      {Provider::Claude, std::nullopt, "claude auth login"},
      {Provider::Claude, "/home/u/.local/bin/claude", "'/home/u/.local/bin/claude' auth login"},
      {Provider::Codex, std::nullopt, "codex login"},
      {Provider::Codex, "/opt/it's/codex", "'/opt/it'\\''s/codex' login"},
      {Provider::Cursor, "/opt/cursor-agent", "cursor-agent login"},
      {Provider::Grok, "/a b/grok", "'/a b/grok' login"},
      {Provider::Pi, "/opt/pi", "pi"},
      {Provider::Omp, "/x/$(rm -rf ~)/`id`/omp", "'/x/$(rm -rf ~)/`id`/omp' login"},
      {Provider::Opencode, "/usr/bin/opencode", "'/usr/bin/opencode' auth login"},
      {Provider::Muse, std::nullopt, "muse login"},
      {Provider::Muse, "/bad\xff/muse", "'/bad\xff/muse' login"},
      {Provider::Codex, std::string("/a\nb/codex"), std::nullopt},
      {Provider::Codex, std::string("/a\rb/codex"), std::nullopt},
      {Provider::Codex, std::string("/a\0b/codex", 10), std::nullopt},
      {Provider::Codex, "/a\x03/codex", std::nullopt},
      {Provider::Codex, "/a\x1b[A/codex", std::nullopt},
      {Provider::Codex, "/a\tb/codex", std::nullopt},
      {Provider::Codex, "/a\x7f/codex", std::nullopt},
      {Provider::Codex, std::string(10'000, 'p'), "'" + std::string(10'000, 'p') + "' login"},
  };
  for (const Case& c : cases) {
    // Cut to 40 characters, or the 10,000-character path would fill the trace of a failure.
    SCOPED_TRACE(c.path.value_or("no path").substr(0, 40));
    std::vector<protocol::ProviderStatus> statuses = {setup_status(c.provider, CheckState::Passed)};
    if (c.path)
      statuses[0].path = std::filesystem::path(*c.path);
    const std::expected<std::string, std::string> typed = ob::sign_in_command(statuses, c.provider);
    // The two branches never read the side of the expected that is absent. A refusal where a
    // command was due turns into the text "(untypable)", and a command where a refusal was due
    // turns into an empty string, so each mistake shows as an ordinary mismatch.
    if (c.typed)
      EXPECT_EQ(typed.value_or("(untypable)"), *c.typed);
    else
      EXPECT_EQ(typed ? std::string() : typed.error(), ob::k_untypable_command);
  }
  // An agent with no record is treated like one whose record has no path.
  EXPECT_EQ(ob::sign_in_command({}, Provider::Claude).value_or(""), "claude auth login") << "no status: the bare name";
}

// The second number is how many agents are ticked, the first how many of them have a signed-in
// record. The count vanishes when the two are equal, which includes the case of none ticked.
// Unlike the button of the agents step, this one shows a count even before the first result: "0 of
// 2 ready".
TEST(SetupSignIn, ContinueCountsTheReadyAmongThePicked) {
  struct Case {
    const char* why;
    std::vector<protocol::ProviderStatus> statuses;
    std::vector<Provider> picked;
    const char* label;
  };
  // The last two cases hold the same pair of records in opposite order. Reading the last record,
  // or any that is signed in, would give them the same label; the first record counts, as it does
  // for the tiles.
  const Case cases[] = {
      {"before the first check", {}, {Provider::Claude, Provider::Codex}, "Continue \u00b7 0 of 2 ready"},
      {"none ticked", {setup_status(Provider::Claude, CheckState::Passed)}, {}, "Continue"},
      {"everyone signed in",
       {setup_status(Provider::Claude, CheckState::Passed, CheckState::Passed)},
       {Provider::Claude},
       "Continue"},
      {"one of two needs a sign-in",
       {setup_status(Provider::Claude, CheckState::Passed, CheckState::Passed),
        setup_status(Provider::Codex, CheckState::Passed, CheckState::Unknown)},
       {Provider::Claude, Provider::Codex},
       "Continue \u00b7 1 of 2 ready"},
      {"an agent the check did not report",
       {setup_status(Provider::Claude, CheckState::Passed, CheckState::Passed)},
       {Provider::Claude, Provider::Pi},
       "Continue \u00b7 1 of 2 ready"},
      {"two statuses of one agent: the first, signed out, counts",
       {setup_status(Provider::Claude, CheckState::Passed, CheckState::Failed),
        setup_status(Provider::Claude, CheckState::Passed, CheckState::Passed)},
       {Provider::Claude},
       "Continue \u00b7 0 of 1 ready"},
      {"two statuses of one agent: the first, signed in, counts",
       {setup_status(Provider::Claude, CheckState::Passed, CheckState::Passed),
        setup_status(Provider::Claude, CheckState::Passed, CheckState::Failed)},
       {Provider::Claude},
       "Continue"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ob::sign_in_next_label(c.statuses, c.picked), c.label) << c.why;
}

// A row's text comes from its agent's own record and from fields shared by the whole setup: the
// running check, the running action and the address. Those shared fields may speak on a row only
// if the open sign-in belongs to that agent, or the check made for one agent would show as
// progress on all the others.
TEST_F(SetupFixture, ASignInRowSaysWhereItsSignInStands) {
  open_at(SetupStep::Signin);
  EXPECT_EQ(with_setup([](ob::Setup& s) { return ob::sign_in_status_text(s, Provider::Claude); }),
            "Checking\u2026")
      << "no result yet";
  struct Case {
    const char* why;
    std::vector<protocol::ProviderStatus> statuses;
    Provider provider;
    // The agent whose sign-in is open, which may differ from the agent whose row is read. In the
    // case of another agent's check it is Codex while Claude's row is asked for, and that row
    // keeps saying "Not signed in" though a check runs.
    std::optional<Provider> signing;
    bool checking = false;
    std::optional<protocol::ProviderAction> busy;
    std::optional<std::string> url;
    const char* text;
    // How far the sign-in has come: 0 while the page is being opened, 1 while the user is waited
    // for, 2 while the result is checked. None means the row has no progress to mark.
    std::optional<std::size_t> step;
  };
  const std::vector<protocol::ProviderStatus> out = {
      setup_status(Provider::Claude, CheckState::Passed, CheckState::Failed),
      setup_status(Provider::Codex, CheckState::Passed, CheckState::Unknown),
      setup_status(Provider::Antigravity, CheckState::Passed, CheckState::Failed),
      setup_status(Provider::Pi, CheckState::Passed, CheckState::Passed)};
  // Pi's case shows the order of precedence: its record says signed in, so neither its open
  // sign-in nor the running check changes the text. The two Antigravity cases differ by the
  // address alone, and its arrival moves the row from opening to waiting.
  const Case cases[] = {
      {"not signed in", out, Provider::Claude, std::nullopt, false, std::nullopt, std::nullopt, "Not signed in", {}},
      {"unknown", out, Provider::Codex, std::nullopt, false, std::nullopt, std::nullopt,
       "Its sign-in can't be confirmed from here", {}},
      {"signed in, even while signing", out, Provider::Pi, Provider::Pi, true, std::nullopt, std::nullopt,
       "Signed in", {}},
      {"another agent's check", out, Provider::Claude, Provider::Codex, true, std::nullopt, std::nullopt,
       "Not signed in", {}},
      {"checking", out, Provider::Claude, Provider::Claude, true, std::nullopt, std::nullopt,
       "Checking your sign-in\u2026", 2},
      {"Antigravity opening", out, Provider::Antigravity, Provider::Antigravity, false,
       protocol::ProviderAction::SignIn, std::nullopt, "Opening the sign-in page\u2026", 0},
      {"Antigravity waiting", out, Provider::Antigravity, Provider::Antigravity, false,
       protocol::ProviderAction::SignIn, "https://example.invalid/in", "Waiting for you to finish signing in\u2026",
       1},
      {"no terminal (it could not start)", out, Provider::Claude, Provider::Claude, false, std::nullopt,
       std::nullopt, "Not signed in", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Sets the shared fields afresh for each case, so nothing is carried over from the case
    // before, and reads both answers in the same call, before any other work could touch the
    // setup. A new Signing has no terminal, which is what the last case relies on.
    const auto [text, step] = with_setup([&](ob::Setup& s) {
      s.statuses = c.statuses;
      s.checking = c.checking;
      s.busy_action = c.busy;
      s.sign_in_url = c.url;
      s.signing.reset();
      if (c.signing) {
        s.signing.emplace();
        s.signing->provider = *c.signing;
      }
      // There may be no message, or a message without a step. Both become an empty optional here,
      // since the cases do not tell them apart.
      const std::optional<ob::SignInMessage> message = ob::sign_in_message(s, c.provider);
      return std::pair{ob::sign_in_status_text(s, c.provider),
                       message ? message->step : std::optional<std::size_t>()};
    });
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(step, c.step);
  }
  // Puts the borrowed fields back to idle. Otherwise the setup would go on with a check, an action
  // and a sign-in that no request ever started.
  with_setup([](ob::Setup& s) {
    s.checking = false;
    s.busy_action.reset();
    s.signing.reset();
  });
  // Pi's typed command is its bare name with no login argument, so the sign-in happens inside the
  // program and the guidance has to say how.
  EXPECT_EQ(ob::sign_in_guidance(Provider::Pi)[1], "Type /login and follow its steps");
  EXPECT_EQ(ob::sign_in_guidance(Provider::Antigravity)[0], "Your browser opens Google's sign-in page");
  EXPECT_EQ(ob::sign_in_guidance(Provider::Omp)[0], "Press Enter in the terminal to run the agent's own sign-in");
}

// The setup screen's own title bar closes the window; the setup is not
// finished, so its record keeps the step for the next start.
TEST_F(SetupFixture, TheTitleBarsCloseButtonClosesTheWindowAndKeepsTheStep) {
  open_at(SetupStep::Look);
  ASSERT_TRUE(has_setup());
  // Asks the app's list of windows for the id and does not go through the window itself, so the
  // question can still be put after the window has gone.
  const auto open = [&] {
    return cx->update([&](fendrel::App& app) {
      for (const fendrel::AnyWindowHandle& each : app.windows())
        if (each.id == window->id)
          return true;
      return false;
    });
  };
  // The window draws its own frame, with the close button in the bar.
  fendrel::testing::test_window(*cx, *window).set_decorations(fendrel::Decorations::client());
  frame();
  ASSERT_TRUE(click("Close"));
  // The work queued by the click is run to rest before the window is looked for, so a close that
  // finishes after the click's own call is still seen.
  cx->run_until_parked();
  EXPECT_FALSE(open()) << "no unsaved work: the window closes at once";
  // The kept step without an outcome is what tells an interrupted setup from a finished one at the
  // next start.
  const std::optional<settings::Onboarding> kept = record();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->step, SetupStep::Look);
  EXPECT_EQ(kept->outcome, std::nullopt) << "the setup is not finished";
}

TEST_F(SetupFixture, TheSignInStepOffersSkipOnlyWhileAPickedAgentNeedsASignIn) {
  open_at(SetupStep::Signin);
  // Marks the empty picks as the user's own. The answer below reports a usable Claude and would
  // otherwise tick it, and the text about no ticked agents would never be drawn.
  with_setup([](ob::Setup& s) { s.picked.clear(); s.picks_edited = true; });
  push(event::ProvidersChecked{1, {setup_status(Provider::Claude, CheckState::Passed, CheckState::Passed)}});
  EXPECT_TRUE(shown("No agents are ticked. Go back to choose some, or continue."));
  EXPECT_FALSE(shown("Skip for now", fendrel::A11yRole::Button));
  // Codex has no record from the check, so it counts as not ready: that brings back the skip
  // button and makes the label say 1 of 2.
  with_setup([](ob::Setup& s) { s.picked = {Provider::Claude, Provider::Codex}; });
  frame();
  EXPECT_TRUE(shown("Skip for now", fendrel::A11yRole::Button));
  // Continue works with an agent still signed out; the count informs the user and does not hold
  // the step back.
  ASSERT_TRUE(click("Continue \u00b7 1 of 2 ready"));
  EXPECT_EQ(step(), SetupStep::Look);
}

// The sign-in terminals run /bin/sh, chosen before this process starts
// its first terminal.
struct SignInFixture : SetupFixture {
  // Initialised after the SetupFixture part and before a test's body, so the choice is made ahead
  // of the first terminal. The result is kept in a field because a fatal googletest assertion
  // cannot be used in a constructor; each test asserts it first.
  bool shell_chosen = desktop::testing::use_test_shell();

  // The panel's terminal is narrower than a typed command whose program
  // lies under the clone's folder: its lines are read as the program
  // printed them, the rows they wrapped over joined.
  std::string screen() {
    return in_desktop([&](Desktop& d, fendrel::Window&, Desktop::Cx& dcx) {
      // With no setup, no open sign-in or no terminal the text is empty and not an error, so a
      // test can go on polling while the panel comes and goes.
      if (!d.setup || !d.setup->signing || !d.setup->signing->terminal)
        return std::string();
      return desktop::testing::screen_text(d.setup->signing->terminal->read(dcx.app()).session().term());
    });
  }
};

// Follows one sign-in from the button to the typed command, replaces it with a second agent's,
// lets that shell fail and closes the panel. The order matters: the failing shell belongs to
// Codex, so it also shows that the second terminal is the live one.
TEST_F(SignInFixture, SignInTypesTheQuotedCommandAndWaitsForEnterAndASecondAgentReplacesIt) {
  ASSERT_TRUE(shell_chosen);
  open_at(SetupStep::Signin);
  protocol::ProviderStatus claude = setup_status(Provider::Claude, CheckState::Passed, CheckState::Failed);
  claude.path = "/home/u/.local/bin/claude";
  protocol::ProviderStatus codex = setup_status(Provider::Codex, CheckState::Passed, CheckState::Failed);
  codex.path = "/opt/it's/codex";
  push(event::ProvidersChecked{1, {claude, codex}});
  ASSERT_EQ(with_setup([](ob::Setup& s) { return s.picked; }), (std::vector<Provider>{Provider::Claude, Provider::Codex}));
  EXPECT_TRUE(shown("Not signed in", fendrel::A11yRole::Label));

  // Both rows offer a button with this name. The first one found is Claude's, as the command below
  // confirms, because Claude ranks before Codex.
  ASSERT_TRUE(click("Sign in"));
  EXPECT_EQ(with_setup([](ob::Setup& s) { return s.signing ? s.signing->command : std::string(); }),
            "'/home/u/.local/bin/claude' auth login");
  // The shell echoes what is typed in its own time, so the screen is polled until the whole
  // command stands there.
  ASSERT_TRUE(pump_until([&] { return screen().find("'/home/u/.local/bin/claude' auth login") != std::string::npos; }))
      << screen();
  // One copy of the screen is used for both searches; a second read could differ and make the
  // position meaningless.
  const std::string typed = screen();
  const std::size_t at = typed.find("auth login");
  // Looks for anything but blanks after the command. Had the shell run it, at least a complaint
  // about the unknown program or a new prompt would stand below.
  EXPECT_EQ(typed.find_first_not_of(" \n", at + std::string_view("auth login").size()), std::string::npos)
      << "typed, not run: nothing below the prompt\n" << typed;
  EXPECT_TRUE(shown("Waiting for the sign-in in the terminal\u2026", fendrel::A11yRole::Label));
  EXPECT_TRUE(in_desktop([](Desktop& d, fendrel::Window& w, Desktop::Cx& dcx) {
    return w.focused() == d.setup->signing->terminal->read(dcx.app()).focus_handle().id();
  })) << "Enter goes to the shell";

  // Codex's row still offers its button; its sign-in replaces Claude's terminal.
  EXPECT_TRUE(shown("Sign in", fendrel::A11yRole::Button));
  in_desktop([](Desktop& d, fendrel::Window& w, Desktop::Cx& dcx) { d.start_sign_in(Provider::Codex, w, dcx); });
  frame();
  EXPECT_EQ(with_setup([](ob::Setup& s) { return s.signing->provider; }), Provider::Codex);
  EXPECT_EQ(with_setup([](ob::Setup& s) { return s.signing->command; }), "'/opt/it'\\''s/codex' login");
  ASSERT_TRUE(pump_until([&] { return screen().find("'/opt/it'\\''s/codex' login") != std::string::npos; }))
      << screen();

  // A shell that fails keeps its panel with the exit notice and checks again.
  const std::size_t checks = sent_of<command::CheckProviders>().size();
  in_desktop([](Desktop& d, fendrel::Window&, Desktop::Cx& dcx) {
    d.setup->signing->terminal->update(dcx.app(), [](terminal::view::TerminalView& v, auto& tcx) {
      // Character 0x15 is Ctrl-U, which clears the line, so the login command waiting there is not
      // run along with the exit. The literal is split in two because a hex escape takes in every
      // hex digit that follows, and the e of exit is one. The final \r is the Enter key.
      v.input("\x15" "exit 1\r", tcx);
    });
  });
  // A failing exit keeps signing and sets exited, so the user can still read the terminal. An exit
  // with status 0 drops signing altogether, as the next test shows.
  ASSERT_TRUE(pump_until([&] { return with_setup([](ob::Setup& s) { return s.signing && s.signing->exited; }); }));
  EXPECT_TRUE(shown("Close", fendrel::A11yRole::Button)) << "the panel stays";
  EXPECT_GT(sent_of<command::CheckProviders>().size(), checks) << "the check runs again";
  EXPECT_TRUE(shown("Checking your sign-in\u2026", fendrel::A11yRole::Label));

  // "Close" drops it and gives the focus back to the screen. (With two rows
  // and a terminal the panel's buttons sit below the scrolled body's fold at
  // this window's size, so the button's handler is called.)
  in_desktop([](Desktop& d, fendrel::Window& w, Desktop::Cx& dcx) { d.end_sign_in(w, dcx); });
  frame();
  EXPECT_FALSE(with_setup([](ob::Setup& s) { return s.signing.has_value(); }));
  // The terminal held the keyboard and is gone now. Without handing the focus back to the setup
  // screen, the next key would have nowhere to go.
  EXPECT_TRUE(in_desktop([](Desktop& d, fendrel::Window& w, Desktop::Cx&) { return w.focused() == d.setup->focus.id(); }));
}

TEST_F(SignInFixture, AShellThatEndsWellClosesTheSignInAtOnce) {
  ASSERT_TRUE(shell_chosen);
  open_at(SetupStep::Signin);
  push(event::ProvidersChecked{1, {setup_status(Provider::Muse, CheckState::Passed, CheckState::Failed)}});
  ASSERT_TRUE(click("Sign in"));
  // The command must be on the line before the next input is sent: Ctrl-U clears what is already
  // typed, and a command arriving later would be joined to the exit.
  ASSERT_TRUE(pump_until([&] { return screen().find("muse login") != std::string::npos; })) << screen();
  in_desktop([](Desktop& d, fendrel::Window&, Desktop::Cx& dcx) {
    d.setup->signing->terminal->update(dcx.app(), [](terminal::view::TerminalView& v, auto& tcx) {
      v.input("\x15" "exit 0\r", tcx);
    });
  });
  // Nothing is clicked here; the exit status of 0 alone makes the sign-in go away.
  ASSERT_TRUE(pump_until([&] { return !with_setup([](ob::Setup& s) { return s.signing.has_value(); }); }));
}

// Sets a variable for its lifetime and puts the old value back.
struct ScopedVariable {
  std::string name;
  // Empty when the variable was not set at all, which is not the same as set to an empty text: the
  // destructor unsets it in the one case and writes the empty value back in the other.
  std::optional<std::string> saved;
  ScopedVariable(std::string variable, const std::string& value) : name(std::move(variable)) {
    // The old value is copied before setenv runs, since the pointer from getenv may no longer be
    // good afterwards. The member name is used here because the parameter has been moved from.
    if (const char* old = std::getenv(name.c_str()))
      saved = old;
    setenv(name.c_str(), value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (saved)
      setenv(name.c_str(), saved->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
};

// The processes running `program` with `args` after it (its command line
// as typed: the program's path, then the arguments).
std::vector<pid_t> processes_running(const std::filesystem::path& program, std::string_view args) {
  // Linux gives a process's command line as its arguments separated by NUL characters, so the
  // wanted text is built the same way: the path, NUL, "auth", NUL, "login". Every space in args
  // becomes a separator, so an argument that itself holds a space cannot be looked for.
  std::string wanted = program.string();
  wanted += '\0';
  for (char c : args)
    wanted += c == ' ' ? '\0' : c;
  std::vector<pid_t> found;
  // With an error code the iterator does not throw when /proc cannot be opened; the loop then sees
  // no entries and the result is empty.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    // Process folders in /proc have names made of digits alone, and the rest are skipped. This is
    // also what makes the atoi below sound.
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    // Compares the start and not the whole, so a process with further arguments after the wanted
    // ones is found as well.
    if (desktop::testing::read_bytes(entry.path() / "cmdline").starts_with(wanted))
      found.push_back(static_cast<pid_t>(std::atoi(name.c_str())));
  }
  return found;
}

TEST_F(SignInFixture, ThePinnedClaudeCodeIsTypedQuotedAndItsEnterPrintsItsSignInAddress) {
  ASSERT_TRUE(shell_chosen);
  const std::filesystem::path claude = std::filesystem::path(TAVROLITH_AGENTS_DIR) / "node_modules/.bin/claude";
  TAVROLITH_NEED_PROGRAM(claude);
  // A home of its own: the sign-in runs there and may write its settings.
  const std::filesystem::path home = state.root() / "home";
  std::filesystem::create_directories(home);
  // The environment belongs to the whole process and is inherited by a shell when it starts, so
  // both variables are set before the sign-in opens its terminal. They need names: an unnamed
  // object would be destroyed at the end of its own line and put the old value back at once.
  const ScopedVariable scoped_home("HOME", home.string());
  const ScopedVariable quiet("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1");
  open_at(SetupStep::Signin);
  protocol::ProviderStatus status = setup_status(Provider::Claude, CheckState::Passed, CheckState::Failed);
  status.path = claude;
  push(event::ProvidersChecked{1, {status}});
  ASSERT_TRUE(click("Sign in"));
  const std::string typed = "'" + claude.string() + "' auth login";
  ASSERT_TRUE(pump_until([&] { return screen().find(typed) != std::string::npos; })) << screen();
  const std::string shown_now = screen();
  // The search begins right behind the typed command, so the prompt in front of it does not count
  // as output.
  EXPECT_EQ(shown_now.find_first_not_of(" \n", shown_now.find(typed) + typed.size()), std::string::npos)
      << "typed, not run\n" << shown_now;
  // A single Enter, with nothing cleared first: this time the typed command is meant to run.
  in_desktop([](Desktop& d, fendrel::Window&, Desktop::Cx& dcx) {
    d.setup->signing->terminal->update(dcx.app(), [](terminal::view::TerminalView& v, auto& tcx) { v.input("\r", tcx); });
  });
  // The address's start may have scrolled out of the visible cells.
  const bool printed = pump_until([&] {
    // One copy serves both searches. The two words are looked for apart from each other, so a line
    // break inside a long address does not hide it.
    const std::string text = screen();
    return text.find("https") != std::string::npos && text.find("oauth") != std::string::npos;
  });
  EXPECT_TRUE(printed) << "no sign-in address on the screen:\n" << screen();
  // The ids are noted while the terminal still stands, so the wait after closing can follow these
  // very processes. A list made afterwards could be empty and would prove nothing about them.
  const std::vector<pid_t> signing_in = processes_running(claude, "auth login");
  EXPECT_FALSE(signing_in.empty()) << "the sign-in runs in the terminal";
  in_desktop([](Desktop& d, fendrel::Window& w, Desktop::Cx& dcx) { d.end_sign_in(w, dcx); });
  frame();
  // The hang-up ends it; it writes its settings into HOME as it goes, so the
  // test's folders are removed only after it has ended.
  EXPECT_TRUE(pump_until([&] {
    // A single living process is enough to go on waiting; the wait ends well when none of them is
    // left.
    for (pid_t pid : signing_in)
      if (desktop::testing::process_alive(pid))
        return false;
    return true;
  })) << "the sign-in outlived its terminal";
}

// Where the typed command wraps in the panel's terminal depends on the
// length of the agent's path, so it is typed at every length from 20 to 140
// characters (a link of that length to the pinned Claude Code): each reads
// on the screen as typed and not run, the space before its arguments
// landing in the terminal's last column at some of them.
TEST_F(SignInFixture, TheTypedCommandReadsAsTypedAtEveryLengthOfTheAgentsPath) {
  ASSERT_TRUE(shell_chosen);
  const std::filesystem::path claude = std::filesystem::path(TAVROLITH_AGENTS_DIR) / "node_modules/.bin/claude";
  TAVROLITH_NEED_PROGRAM(claude);
  // A short folder of its own under /tmp, so that the shortest path fits.
  base::Result<std::filesystem::path> links = base::system::mkdtemp("/tmp/tvl-XXXXXX");
  ASSERT_TRUE(links) << links.error().message;
  // A failed ASSERT returns from the test at once, so the folder is removed by a destructor, which
  // runs on that way out too. The error code keeps remove_all from throwing there. It removes the
  // links themselves and does not follow them to the program.
  struct Removed {
    std::filesystem::path folder;
    ~Removed() {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  } removed{*links};
  open_at(SetupStep::Signin);
  push(event::ProvidersChecked{1, {setup_status(Provider::Claude, CheckState::Passed, CheckState::Failed)}});

  constexpr std::size_t k_shortest = 20;
  constexpr std::size_t k_longest = 140;
  // The length of the folder's path and the slash after it. The made folder has 15 characters,
  // which gives 16, so the shortest path of 20 leaves a link name of 4 characters and the longest
  // of 140 one of 124. The assertion below keeps length - folder above zero; these are unsigned,
  // and a negative result would wrap to a huge one.
  const std::size_t folder = links->native().size() + 1;
  ASSERT_LT(folder, k_shortest);
  std::size_t tried = 0;
  std::size_t space_in_last_column = 0;
  for (std::size_t length = k_shortest; length <= k_longest; ++length) {
    SCOPED_TRACE(::testing::Message() << "a path of " << length << " characters");
    const std::filesystem::path link = *links / std::string(length - folder, 'p');
    ASSERT_EQ(link.native().size(), length);
    std::filesystem::create_symlink(claude, link);
    // The path is written straight into the one record there is, in place of a new check for each
    // length; start_sign_in reads it from there.
    with_setup([&](ob::Setup& s) { s.statuses.front().path = link; });
    in_desktop([](Desktop& d, fendrel::Window& w, Desktop::Cx& dcx) { d.start_sign_in(Provider::Claude, w, dcx); });
    frame();
    const std::string typed = "'" + link.string() + "' auth login";
    ASSERT_EQ(with_setup([](ob::Setup& s) { return s.signing ? s.signing->command : std::string(); }), typed);
    ASSERT_TRUE(pump_until([&] { return screen().find(typed) != std::string::npos; })) << screen();
    const std::string shown_now = screen();
    const std::size_t at = shown_now.find(typed);
    EXPECT_EQ(shown_now.find_first_not_of(" \n", at + typed.size()), std::string::npos)
        << "typed, not run\n" << shown_now;
    // The width is copied while the terminal's lock is held and used after it is released. It is
    // asked for anew at each length because each sign-in has a terminal of its own.
    const std::size_t columns = in_desktop([](Desktop& d, fendrel::Window&, Desktop::Cx& dcx) -> std::size_t {
      terminal::core::Term& term = d.setup->signing->terminal->read(dcx.app()).session().term();
      term.lock().lock();
      const std::size_t width = term.columns();
      term.lock().unlock();
      return width;
    });
    // Keeps the remainder below from dividing by zero.
    ASSERT_GT(columns, 0u);
    // The position just after the last line break before the command. When there is none, rfind
    // gives npos, and adding 1 wraps it to 0, the start of the text. A command at position 0 is
    // handled apart, because at - 1 would wrap and make rfind search the whole text.
    const std::size_t line_start = at == 0 ? 0 : shown_now.rfind('\n', at - 1) + 1;
    // Counts the cells before the space: the prompt, the opening quote, the path and the closing
    // quote. With a prompt of 2 characters and a path of 75 that is 2 + 75 + 2 = 79, the last
    // column of a terminal 80 wide; a path of 76 puts the space at 80, the first column of the
    // next row.
    const std::size_t space = at - line_start + length + 2;
    if (space % columns == columns - 1)
      ++space_in_last_column;
    // Ends the sign-in so the next length starts on a new terminal; the old command left on the
    // screen could otherwise be taken for the new one.
    in_desktop([](Desktop& d, fendrel::Window& w, Desktop::Cx& dcx) { d.end_sign_in(w, dcx); });
    frame();
    ++tried;
  }
  // From 20 to 140 that is 121 lengths, and the count shows that none was passed over.
  EXPECT_EQ(tried, k_longest - k_shortest + 1);
  // Makes sure the test reached the case it is about. The lengths run on without a gap, so in a
  // terminal of up to 121 columns the space meets the last column at least once.
  EXPECT_GT(space_in_last_column, 0u) << "no length put the space in the last column";
}

// The child side of the next test, run by it as a program of its own with
// SHELL as the case gives it (the shell is chosen once per program):
// "fails" when no shell can start, else "starts".
constexpr const char* k_shell_child = "TAVROLITH_SETUP_SHELL_CHILD";

// Googletest leaves out a test whose name starts with DISABLED_ unless it is asked for, so an
// ordinary run does not reach this one. Should somebody run the disabled tests by hand, the
// missing variable makes it skip itself.
TEST_F(SetupFixture, DISABLED_ChildSignsInWithTheShellItWasGiven) {
  const char* expect = std::getenv(k_shell_child);
  if (expect == nullptr)
    GTEST_SKIP() << "run by ASignInUsesTheLoginShellOrSaysWhyItCannotStart";
  open_at(SetupStep::Signin);
  protocol::ProviderStatus claude = setup_status(Provider::Claude, CheckState::Passed, CheckState::Failed);
  claude.path = "/opt/agents/claude";
  push(event::ProvidersChecked{1, {claude}});
  ASSERT_TRUE(click("Sign in"));
  // The sign-in stays open with an error and no terminal when the shell cannot start. Only the
  // beginning of the message is compared, because the rest is the reason for the failure and may
  // vary from system to system.
  if (std::string_view(expect) == "fails") {
    EXPECT_FALSE(with_setup([](ob::Setup& s) { return s.signing->terminal.has_value(); }));
    const std::optional<std::string> error = with_setup([](ob::Setup& s) { return s.signing->error; });
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->starts_with("Could not start no-such-shell: ")) << *error;
    EXPECT_TRUE(shown(*error, fendrel::A11yRole::Label)) << "on the row";
    // The setup goes on: the panel closes and the step moves.
    ASSERT_TRUE(click("Close"));
    EXPECT_TRUE(shown("Sign in", fendrel::A11yRole::Button));
    ASSERT_TRUE(click("Skip for now"));
    EXPECT_EQ(step(), SetupStep::Look);
  } else {
    EXPECT_TRUE(with_setup([](ob::Setup& s) { return s.signing->terminal.has_value(); }))
        << with_setup([](ob::Setup& s) { return s.signing->error.value_or(""); });
    // Both starting cases end at /bin/sh: SHELL missing, and SHELL given as a bare "sh" with no
    // full path.
    EXPECT_EQ(terminal::session::shell().program, "/bin/sh");
    // Once typed, the line is dropped and the shell left: the sign-in ends
    // with it.
    ASSERT_TRUE(pump_until([&] {
      return in_desktop([](Desktop& d, fendrel::Window&, Desktop::Cx& dcx) {
        return desktop::testing::screen_text(d.setup->signing->terminal->read(dcx.app()).session().term())
                   .find("auth login") != std::string::npos;
      });
    }));
    // An exit without a number takes the status of the last command, which is 0 when none has run.
    // The typed command was cleared by Ctrl-U and not run, so the shell ends well and the sign-in
    // closes by itself.
    in_desktop([](Desktop& d, fendrel::Window&, Desktop::Cx& dcx) {
      d.setup->signing->terminal->update(dcx.app(),
                                         [](terminal::view::TerminalView& v, auto& tcx) { v.input("\x15" "exit\r", tcx); });
    });
    EXPECT_TRUE(pump_until([&] { return !with_setup([](ob::Setup& s) { return s.signing.has_value(); }); }));
  }
}

TEST(SetupShell, ASignInUsesTheLoginShellOrSaysWhyItCannotStart) {
  // Resolved here, in the test program. Left in the command as /proc/self/exe, the link would name
  // whichever program happens to open it.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // The process id keeps two runs at the same time from writing to one log.
  const std::filesystem::path out = std::filesystem::temp_directory_path() /
                                    ("tavrolith-setup-shell-" + std::to_string(::getpid()) + ".log");
  struct Case {
    // Put into the command without quotes, so that the shell splits "-u SHELL" into the two
    // arguments env expects.
    const char* environment;  // for env(1)
    const char* expect;
  };
  const std::vector<Case> cases = {
      {"-u SHELL", "starts"},                                  // missing: the system's shell
      {"SHELL=sh", "starts"},                                  // relative: the same
      {"SHELL=/nonexistent/bin/no-such-shell", "fails"},       // cannot start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment);
    // For the first case this reads: env -u SHELL TAVROLITH_SETUP_SHELL_CHILD=starts, then the
    // program in quotes with its two googletest flags. The output is sent to the log first and the
    // errors after it; the other way round, the errors would miss the file.
    const std::string command = std::string("env ") + c.environment + " " + k_shell_child + "=" + c.expect + " '" +
                                self + "' --gtest_also_run_disabled_tests" +
                                " --gtest_filter=SetupFixture.DISABLED_ChildSignsInWithTheShellItWasGiven >'" +
                                out.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string output = desktop::testing::file_bytes(out);
    // A zero exit status is not proof enough, since googletest also returns it when the filter
    // matches no test or the test skipped itself. So the log must also say that one test passed,
    // and must not mention a skip.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
  }
  std::error_code ignored;
  std::filesystem::remove(out, ignored);
}

// The path holds a control character, so sign_in_command gives its message in place of a command.
// The sign-in still opens, with that message and no terminal, so the user learns why nothing
// happened and can check again or close it.
TEST_F(SetupFixture, ACommandThatCannotBeTypedSafelyOpensNoTerminal) {
  open_at(SetupStep::Signin);
  protocol::ProviderStatus codex = setup_status(Provider::Codex, CheckState::Passed, CheckState::Failed);
  codex.path = "/opt/a\x03/codex";
  push(event::ProvidersChecked{1, {codex}});
  ASSERT_TRUE(click("Sign in"));
  EXPECT_FALSE(with_setup([](ob::Setup& s) { return s.signing->terminal.has_value(); }));
  EXPECT_TRUE(shown(ob::k_untypable_command, fendrel::A11yRole::Label));
  EXPECT_FALSE(shown("Sign in", fendrel::A11yRole::Button)) << "no button until the panel is closed";
  EXPECT_TRUE(shown("Check again", fendrel::A11yRole::Button));
  ASSERT_TRUE(click("Close"));
  EXPECT_TRUE(shown("Sign in", fendrel::A11yRole::Button));
}

// This agent has no command to type: its button sends a SignIn action to the engine, which answers
// with an address. The row follows the events, opening until a web address has come and waiting
// from then on.
TEST_F(SetupFixture, AntigravitySignsInThroughTheEngineAndOpensOnlyWebAddresses) {
  open_at(SetupStep::Signin);
  push(event::ProvidersChecked{1, {setup_status(Provider::Antigravity, CheckState::Passed, CheckState::Failed)}});
  ASSERT_TRUE(click("Sign in"));
  EXPECT_FALSE(with_setup([](ob::Setup& s) { return s.signing->terminal.has_value(); })) << "no terminal";
  ASSERT_EQ(sent_of<command::ProviderAction>().size(), 1u);
  EXPECT_EQ(sent_of<command::ProviderAction>()[0].action, protocol::ProviderAction::SignIn);
  EXPECT_TRUE(shown("Opening the sign-in page\u2026", fendrel::A11yRole::Label));
  // An address that is not http or https is still shown, as plain text, so the user can see what
  // came. The button that would hand it to the desktop is left out. The second address replaces
  // the first.
  push(event::SignInUrl{"file:///etc/passwd"});
  EXPECT_FALSE(shown("Open sign-in page", fendrel::A11yRole::Button)) << "not a web address";
  EXPECT_TRUE(shown("file:///etc/passwd", fendrel::A11yRole::Label)) << "shown as text";
  push(event::SignInUrl{"https://example.invalid/in"});
  EXPECT_TRUE(shown("Waiting for you to finish signing in\u2026", fendrel::A11yRole::Label));
  EXPECT_TRUE(shown("Open sign-in page", fendrel::A11yRole::Button));
}

TEST_F(SetupFixture, TheAgentsStepTicksOnlyUsableTilesAndOwnsThePicksOnceTouched) {
  open_at(SetupStep::Agents);
  // Before a result the tile is a plain group and not a tick box, so there is nothing for the
  // click to find.
  EXPECT_FALSE(click("Codex", fendrel::A11yRole::CheckBox)) << "nothing to tick before a result";
  EXPECT_TRUE(shown("Codex", fendrel::A11yRole::Group));
  EXPECT_TRUE(shown("Continue", fendrel::A11yRole::Button));
  push(event::ProvidersChecked{1,
                               {setup_status(Provider::Pi, CheckState::Passed),
                                setup_status(Provider::Codex, CheckState::Passed, CheckState::Passed),
                                setup_status(Provider::Claude, CheckState::Passed),
                                setup_status(Provider::Cursor, CheckState::Passed, CheckState::Passed,
                                             CheckState::Failed),
                                setup_status(Provider::Antigravity, CheckState::Failed)}});
  // Cursor is left out because it needs an update and Antigravity because it is not installed. Of
  // the three picked, Codex alone has a passed sign-in, which gives the 2 on the button below.
  EXPECT_EQ(with_setup([](ob::Setup& s) { return s.picked; }),
            (std::vector<Provider>{Provider::Claude, Provider::Codex, Provider::Pi}));
  EXPECT_TRUE(shown("Continue \u00b7 2 to sign in", fendrel::A11yRole::Button));
  EXPECT_FALSE(shown("Cursor", fendrel::A11yRole::CheckBox)) << "an agent that needs an update has no tick box";
  EXPECT_FALSE(click("Cursor", fendrel::A11yRole::CheckBox));
  EXPECT_TRUE(shown("Cursor", fendrel::A11yRole::Group));
  // The agent that needs an update offers its installation guide, which
  // opens in the browser and sends nothing to the engine.
  const std::size_t commands = sent().size();
  ASSERT_TRUE(click("Guide"));
  EXPECT_EQ(cx->platform()->opened_urls(), std::vector<std::string>{std::string(ai::setup::guide_address(Provider::Cursor))});
  EXPECT_EQ(sent().size(), commands);
  // Unticks a tile that the result had ticked. This first touch sets picks_edited, and from here
  // on the answers no longer decide the picks.
  ASSERT_TRUE(click("Pi", fendrel::A11yRole::CheckBox));
  EXPECT_EQ(with_setup([](ob::Setup& s) { return s.picked; }),
            (std::vector<Provider>{Provider::Claude, Provider::Codex}));
  EXPECT_TRUE(with_setup([](ob::Setup& s) { return s.picks_edited; }));
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.check_agents(w, dcx); });
  // Pi is still usable and Cursor has now become so; had the picks still followed the checks, both
  // would be ticked after this answer.
  push(event::ProvidersChecked{2,
                               {setup_status(Provider::Pi, CheckState::Passed),
                                setup_status(Provider::Codex, CheckState::Passed, CheckState::Passed),
                                setup_status(Provider::Claude, CheckState::Passed),
                                setup_status(Provider::Cursor, CheckState::Passed)}});
  EXPECT_EQ(with_setup([](ob::Setup& s) { return s.picked; }),
            (std::vector<Provider>{Provider::Claude, Provider::Codex}))
      << "a later result leaves the user's picks";

  // Antigravity's install: one action, its button disabled while it runs.
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.check_agents(w, dcx); });
  push(event::ProvidersChecked{3, {setup_status(Provider::Antigravity, CheckState::Failed)}});
  ASSERT_TRUE(click("Install"));
  EXPECT_EQ(with_setup([](ob::Setup& s) { return s.busy_action; }), protocol::ProviderAction::Install);
  // Whether the button could be found is left open. What counts is that a second command does not
  // go out while busy_action is still set.
  click("Install");
  EXPECT_EQ(sent_of<command::ProviderAction>().size(), 1u) << "disabled while it runs";
}

// The guide goes to the desktop's opener, once a click, and the tile shows
// nothing more of it.
TEST_F(SetupFixture, AnAgentThatIsNotInstalledOffersItsInstallGuide) {
  const std::string address = "https://developers.openai.com/codex/cli";
  open_at(SetupStep::Agents);
  push(event::ProvidersChecked{1,
                               {setup_status(Provider::Codex, CheckState::Failed),
                                setup_status(Provider::Claude, CheckState::Passed, CheckState::Passed)}});
  std::vector<std::string> opened;
  // The platform keeps the addresses it was asked to open, so the expected list grows by one with
  // each click: one entry after the first and two after the second. A click that opened the page
  // twice, or not at all, would break the match.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(click("Install guide"));
    opened.push_back(address);
    EXPECT_EQ(cx->platform()->opened_urls(), opened);
    EXPECT_FALSE(shown(address, fendrel::A11yRole::Label)) << "no address is shown";
  }
}

TEST_F(SetupFixture, AFailedCheckShowsItsErrorWithTryAgainAndTheStepStaysUsable) {
  open_at(SetupStep::Agents);
  // Taken before the failure, because opening the step has already sent a check of its own.
  const std::size_t checks = sent_of<command::CheckProviders>().size();
  push(event::ProviderCheckFailed{1, "The engine could not look for agents."});
  EXPECT_TRUE(shown("The engine could not look for agents.", fendrel::A11yRole::Alert));
  EXPECT_TRUE(with_setup([](ob::Setup& s) { return s.statuses.empty(); })) << "the tiles keep their skeletons";
  ASSERT_TRUE(click("Try again"));
  EXPECT_EQ(sent_of<command::CheckProviders>().size(), checks + 1);
  // The click may find a disabled button or none, so its result is not used; the unchanged number
  // of checks is the point.
  click("Try again");
  EXPECT_EQ(sent_of<command::CheckProviders>().size(), checks + 1) << "not while the check runs";
  // A failed check must not trap the user on this step: the skip leads straight past the sign-in
  // step to the look step.
  ASSERT_TRUE(click("Skip for now"));
  EXPECT_EQ(step(), SetupStep::Look);
}

TEST_F(SetupFixture, TheTilesWorkByKeyboardArrowsSkippingTilesThatCannotBeTicked) {
  open_at(SetupStep::Agents);
  // The four usable agents are Claude, Codex, Grok and Pi. Cursor needs an update, and the other
  // four have no record, so the arrows must pass over five of the nine tiles.
  push(event::ProvidersChecked{1,
                               {setup_status(Provider::Codex, CheckState::Passed, CheckState::Passed),
                                setup_status(Provider::Claude, CheckState::Passed, CheckState::Passed),
                                setup_status(Provider::Cursor, CheckState::Passed, CheckState::Passed,
                                             CheckState::Failed),
                                setup_status(Provider::Grok, CheckState::Passed),
                                setup_status(Provider::Pi, CheckState::Passed)}});
  auto focused = [&]() {
    // Gives the place of the focused tile, or none when the focus is somewhere else in the window,
    // which the search with Tab below depends on.
    return in_desktop([](Desktop& d, Window& w, Desktop::Cx&) -> std::optional<std::size_t> {
      for (std::size_t i = 0; i < d.setup->tile_focus.size(); ++i)
        if (w.focused() == std::optional<fendrel::FocusId>(d.setup->tile_focus[i].id()))
          return i;
      return std::nullopt;
    });
  };
  in_desktop([](Desktop& d, Window& w, Desktop::Cx&) { w.focus(d.setup->tile_focus[0]); });
  frame();
  ASSERT_EQ(focused(), 0u);
  keys("space");
  EXPECT_EQ(with_setup([](ob::Setup& s) { return s.picked; }),
            (std::vector<Provider>{Provider::Codex, Provider::Grok, Provider::Pi}))
      << "Space unticks Claude Code, the first tile";
  // Grid: claude codex cursor / grok opencode antigravity / pi omp muse.
  struct Move {
    const char* key;
    std::size_t to;
  };
  // The tiles count from 0, row by row, so Cursor is 2 and Grok 3. Right from 1 passes over 2 and
  // runs on into the next row; down from 3 reaches 6, as both can be ticked. Down from 1 would
  // meet 4 and 7, which have no record, so the focus stays where it is, and so does up from the
  // top row.
  const std::vector<Move> moves = {
      {"right", 1}, {"right", 3} /* past Cursor, which needs an update */, {"down", 6}, {"up", 3},
      {"left", 1} /* past Cursor again */, {"down", 1} /* nothing to tick below */, {"left", 0}, {"up", 0}};
  for (const Move& move : moves) {
    SCOPED_TRACE(move.key);
    keys(move.key);
    EXPECT_EQ(focused(), move.to);
  }
  keys("right");
  keys("enter");
  EXPECT_EQ(with_setup([](ob::Setup& s) { return s.picked; }), (std::vector<Provider>{Provider::Grok, Provider::Pi}))
      << "Enter unticks Codex";
  // Tab reaches the tiles among the step's other stops.
  bool reached = false;
  // Tab is pressed at most 30 times, so a focus that never reaches a tile fails the test and does
  // not hang it.
  for (int i = 0; i < 30 && !reached; ++i) {
    keys("tab");
    reached = focused().has_value();
  }
  EXPECT_TRUE(reached);
}

TEST_F(SetupFixture, ASignInPanelThatOpensBelowTheFoldIsScrolledIntoView) {
  open_at(SetupStep::Signin);
  std::vector<protocol::ProviderStatus> statuses;
  // Seven rows are more than the window shows. Omp ranks last among them, so its panel opens at
  // the lower end of the list, where it takes a scroll to see it.
  for (const Provider provider : {Provider::Claude, Provider::Codex, Provider::Cursor, Provider::Grok,
                                  Provider::Opencode, Provider::Pi, Provider::Omp}) {
    statuses.push_back(setup_status(provider, CheckState::Passed, CheckState::Failed));
    // Untypable: the panel opens without a terminal, and no shell runs.
    statuses.back().path = "/opt/a\x03/agent";
  }
  push(event::ProvidersChecked{1, statuses});
  ASSERT_EQ(with_setup([](ob::Setup& s) { return s.picked.size(); }), 7u);
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.start_sign_in(Provider::Omp, w, dcx); });
  // The panel must be laid out before its place is known and can be scrolled to, so several frames
  // are drawn before the result is read.
  for (int i = 0; i < 4; ++i)
    frame();
  // The offset moves the content, so scrolling down makes it negative.
  EXPECT_LT(with_setup([](ob::Setup& s) { return s.body_scroll.offset().y.value(); }), 0.0f) << "scrolled down";
  // The flag asks for one scroll and is cleared once that is done. If it stayed set, later frames
  // would still have the request before them.
  EXPECT_FALSE(with_setup([](ob::Setup& s) { return s.reveal_panel; }));
  ASSERT_TRUE(click("Close")) << "the panel's buttons are in view";
  EXPECT_FALSE(with_setup([](ob::Setup& s) { return s.signing.has_value(); }));
}

// An action ends with an event that carries an error or none. Either way the setup takes over that
// value, drops the address and the running action, and checks the agents again, since the action
// may have changed what is installed.
TEST(SetupEngine, AnActionEndsWithItsErrorOrNoneAndAnotherCheck) {
  for (const std::optional<std::string>& error : {std::optional<std::string>("Antigravity could not be installed."),
                                                  std::optional<std::string>()}) {
    SCOPED_TRACE(error.value_or("no error"));
    struct Run : SetupFixture {
      void TestBody() override {}
    } run;
    run.open_first();
    // Check 1 is answered first. Were it still in flight, the check that follows the action would
    // only be marked for later, and the count of two at the end would not be reached.
    run.push(event::ProvidersChecked{1, {}});
    run.in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) {
      d.setup_action(protocol::ProviderAction::Install, w, dcx);
      // The second action is dropped and not kept for later: one command is sent, and nothing more
      // goes out for it when the first one ends.
      d.setup_action(protocol::ProviderAction::SignIn, w, dcx);
    });
    ASSERT_EQ(run.sent_of<command::ProviderAction>().size(), 1u) << "one action at a time";
    EXPECT_EQ(run.sent_of<command::ProviderAction>()[0].provider, Provider::Antigravity);
    run.push(event::SignInUrl{"https://example.invalid/sign-in"});
    EXPECT_TRUE(run.with_setup([](ob::Setup& s) { return s.sign_in_url.has_value(); }));
    // An old error stands here on purpose. In the round without an error it must be gone
    // afterwards, which shows that the event's value replaces the field even when it is empty.
    run.with_setup([](ob::Setup& s) { s.action_error = "an earlier failure"; });
    run.push(event::ProviderActionDone{protocol::ProviderAction::Install, error});
    EXPECT_EQ(run.with_setup([](ob::Setup& s) { return s.action_error; }), error);
    EXPECT_FALSE(run.with_setup([](ob::Setup& s) { return s.sign_in_url.has_value() || s.busy_action.has_value(); }));
    EXPECT_EQ(run.sent_of<command::CheckProviders>().size(), 2u) << "a check follows";
  }
}

// A disconnection ends everything that was waiting for an answer, because none will come: the
// check, the check marked to follow it, the running action and the folder listing. The check and
// the action both carry the engine's own words, or a standing sentence if it gave none.
TEST(SetupEngine, ADisconnectionEndsWhatWasPendingWithTheEnginesWords) {
  struct Case {
    std::optional<std::string> error;
    std::string shown;
  };
  const std::vector<Case> cases = {{"The engine crashed.", "The engine crashed."},
                                   {std::nullopt, "The agent engine stopped."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    struct Run : SetupFixture {
      void TestBody() override {}
    } run;
    run.open_at(SetupStep::Project);
    run.in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) {
      // The check of the opening is still in flight, so this call only sets recheck. The
      // disconnection must clear that flag too, or another check would be sent to an engine that
      // has gone; the count of one at the end shows that it was not.
      d.check_agents(w, dcx);
      d.setup_action(protocol::ProviderAction::Install, w, dcx);
    });
    run.push(event::Connection{protocol::EngineState::Disconnected, c.error, std::nullopt});
    run.with_setup([&](ob::Setup& s) {
      EXPECT_FALSE(s.checking);
      EXPECT_FALSE(s.recheck) << "no check follows a disconnection";
      EXPECT_EQ(s.check_error, c.shown);
      EXPECT_FALSE(s.busy_action);
      EXPECT_EQ(s.action_error, c.shown);
      // The listing ends as an empty list and not as no list, since no list means that the folders
      // are still being looked for. The ASSERT leaves only this lambda when it fails, which still
      // keeps the line below from reading an empty optional.
      ASSERT_TRUE(s.agent_folders) << "the folder listing ends empty";
      EXPECT_TRUE(s.agent_folders->empty());
    });
    EXPECT_EQ(run.sent_of<command::CheckProviders>().size(), 1u);
  }
}

TEST_F(SetupFixture, ACheckNoOneAnswersGivesUpAfterAMinuteAndALateAnswerStillCounts) {
  open_first();
  // The clock belongs to the test, so no real time passes. At 59 seconds the check is still
  // running; two more make 61, just past the minute.
  cx->advance_clock(std::chrono::seconds(59));
  frame();
  EXPECT_TRUE(with_setup([](ob::Setup& s) { return s.checking; }));
  cx->advance_clock(std::chrono::seconds(2));
  frame();
  with_setup([](ob::Setup& s) {
    EXPECT_FALSE(s.checking);
    EXPECT_EQ(s.check_error, "The agent check is taking too long. Try again.");
  });
  // Giving up did not send a new request, so 1 is still the number expected and the late answer is
  // taken. It removes the message and fills the picks as usual.
  push(event::ProvidersChecked{1, {setup_status(Provider::Claude, CheckState::Passed)}});
  with_setup([](ob::Setup& s) {
    EXPECT_FALSE(s.check_error);
    EXPECT_EQ(s.picked, std::vector<Provider>{Provider::Claude});
  });
  // An answered check leaves nothing for the watch to end.
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.check_agents(w, dcx); });
  // Answered in time, with no agents found. The watch that started with this check then comes to
  // its minute and must find nothing to end.
  push(event::ProvidersChecked{2, {}});
  cx->advance_clock(std::chrono::seconds(61));
  frame();
  EXPECT_FALSE(with_setup([](ob::Setup& s) { return s.check_error.has_value(); }));
}

// Reopening makes a new setup and does not go back into the old one: picks, results and folders
// start empty, the counter of steps starts at 1 again, and there is no previous step.
TEST_F(SetupFixture, ReopeningStartsAtWelcomeWithEmptyPicksAndANewCheck) {
  open_at(SetupStep::Look);
  push(event::ProvidersChecked{1, {setup_status(Provider::Codex, CheckState::Passed)}});
  const std::uint64_t old_page = page();
  // The second argument marks the setup as reopened by the user; the rerun field below carries it
  // on.
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.open_setup(SetupStep::Welcome, true, w, dcx); });
  frame();
  // With its page closed, the earlier setup cannot receive an answer that was still on its way.
  EXPECT_FALSE(setup_engine->is_open(old_page)) << "the old page is closed";
  with_setup([](ob::Setup& s) {
    EXPECT_EQ(s.step, SetupStep::Welcome);
    EXPECT_TRUE(s.rerun);
    EXPECT_TRUE(s.picked.empty());
    EXPECT_TRUE(s.statuses.empty());
    EXPECT_TRUE(s.folders.empty());
    EXPECT_EQ(s.step_serial, 1u);
    EXPECT_FALSE(s.previous_step);
  });
  EXPECT_EQ(sent_of<command::CheckProviders>().size(), 1u) << "a check on the new page";
}

TEST_F(SetupFixture, BadEventsLeaveAScreenThatStillWorks) {
  open_first();
  std::vector<protocol::ProviderStatus> many;
  // The agent comes from i modulo 9 and the state from whether i is odd. The first record of agent
  // p is the one at i = p, so agents 1, 3, 5 and 7 count as installed, which makes the four picks
  // below. Nine steps later the same agent gets the opposite state, so reading any but the first
  // record would pick others.
  for (int i = 0; i < 10000; ++i)
    many.push_back(setup_status(static_cast<Provider>(i % 9), i % 2 ? CheckState::Passed : CheckState::Failed));
  push(event::ProvidersChecked{1, many});
  // The first record of each agent counts, as its tile shows it: the odd
  // ones were installed.
  EXPECT_EQ(with_setup([](ob::Setup& s) { return s.picked.size(); }), 4u);
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.check_agents(w, dcx); });
  std::vector<protocol::ProviderStatus> unknown;
  for (int i = 0; i < 9; ++i)
    unknown.push_back(setup_status(static_cast<Provider>(i), CheckState::Unknown, CheckState::Unknown,
                                   CheckState::Unknown));
  // The user has not edited the picks, so an answer in which nothing is known to be installed
  // empties them again.
  push(event::ProvidersChecked{2, unknown});
  EXPECT_TRUE(with_setup([](ob::Setup& s) { return s.picked.empty(); }));
  // No folders have been asked for on this step, so 0 must not pass for the number of a request.
  push(event::FoldersListed{0, {}});
  EXPECT_FALSE(with_setup([](ob::Setup& s) { return s.agent_folders.has_value(); })) << "nothing was asked";
  // The step still starts with Enter after all of these events, which is the proof that the screen
  // works.
  keys("enter");
  EXPECT_EQ(step(), SetupStep::Agents);
}

TEST_F(SetupFixture, ComingBackToTheWindowOnTheSignInStepChecksAgain) {
  open_at(SetupStep::Signin);
  // The first check is answered so that coming back sends a new one at once. With check 1 in
  // flight it would only be marked to follow, and the count would stay at one.
  push(event::ProvidersChecked{1, {}});
  test_window().simulate_active_status_change(false);
  frame();
  test_window().simulate_active_status_change(true);
  frame();
  EXPECT_EQ(sent_of<command::CheckProviders>().size(), 2u) << "the sign-in may have ended in a browser";
  push(event::ProvidersChecked{2, {}});
  // The same leaving and coming back on another step must send nothing, so the count stays at two.
  go(SetupStep::Look);
  test_window().simulate_active_status_change(false);
  frame();
  test_window().simulate_active_status_change(true);
  frame();
  EXPECT_EQ(sent_of<command::CheckProviders>().size(), 2u) << "only on the sign-in step";
}

// -- Moving between steps.

TEST_F(SetupFixture, EveryMoveOfAFirstRunIsRecordedWithNoOutcome) {
  open_first();
  // The list goes on from the last step back to the look step, so a move backwards is recorded
  // like the others. Even the record for the last step has no outcome and no time: reaching that
  // step is not finishing, and only finish writes those.
  for (const SetupStep target : {SetupStep::Agents, SetupStep::Signin, SetupStep::Look, SetupStep::Project,
                                 SetupStep::Import, SetupStep::Done, SetupStep::Look}) {
    go(target);
    EXPECT_EQ(record(), (settings::Onboarding{1, target, std::nullopt, std::nullopt})) << settings::id(target);
  }
  EXPECT_EQ(with_setup([](ob::Setup& s) { return s.previous_step; }), SetupStep::Done);
}

// The setup found only Claude Code and the user kept it ticked: the first
// thread's agent is recorded as Claude Code, not the missing Codex; where
// Codex is found it stays the default, ticked or not.
TEST_F(SetupFixture, FinishingRecordsAnInstalledAgentAsThePreferredOne) {
  struct Case {
    bool codex_installed;
    std::optional<std::string> preferred;
  };
  for (const Case& c : {Case{false, "claude"}, Case{true, "codex"}}) {
    SCOPED_TRACE(*c.preferred);
    struct Run : SetupFixture {
      void TestBody() override {}
    } run;
    run.open_first();
    // The records are put in directly, so the picks stay exactly as set: Claude alone is ticked in
    // both cases. With Codex installed the preferred agent is Codex all the same, and without it
    // Claude.
    run.with_setup([&](ob::Setup& s) {
      protocol::ProviderStatus codex;
      codex.provider = Provider::Codex;
      codex.installation.state = c.codex_installed ? CheckState::Passed : CheckState::Failed;
      protocol::ProviderStatus claude;
      claude.provider = Provider::Claude;
      claude.installation.state = CheckState::Passed;
      s.statuses = {codex, claude};
      s.picked = {Provider::Claude};
    });
    run.finish(SetupOutcome::Completed);
    const std::string written = desktop::testing::file_bytes(run.data() / "ai-preferences.json");
    // The written file is searched as text, so the match includes the space after the colon.
    EXPECT_NE(written.find("\"provider\": \"" + *c.preferred + "\""), std::string::npos) << written;
  }
}

TEST_F(SetupFixture, AReopenedSetupWritesNoProgress) {
  // The record has an outcome, so the setup does not open by itself and has to be opened by hand.
  // The moves in it must not touch that record: a step without an outcome would make a finished
  // setup look interrupted, and the next start would open it again.
  open_first(R"({"onboarding": {"version": 1, "step": "done", "completed_at": 9, "outcome": "completed"}})");
  EXPECT_FALSE(has_setup());
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.open_setup(SetupStep::Welcome, true, w, dcx); });
  frame();
  for (const SetupStep target : {SetupStep::Agents, SetupStep::Look, SetupStep::Project})
    go(target);
  EXPECT_EQ(record(), (settings::Onboarding{1, SetupStep::Done, 9, SetupOutcome::Completed}));
}

TEST_F(SetupFixture, TheKnownFoldersAreAskedForOncePerSetup) {
  open_first();
  go(SetupStep::Project);
  go(SetupStep::Look);
  go(SetupStep::Project);
  const std::vector<command::ListFolders> asked = sent_of<command::ListFolders>();
  // Two visits to the projects step and one request: the second visit finds the first still
  // unanswered and waits for it.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].check, 1u);
  // No list means that the search is still running; an empty list would mean that it ended without
  // finding a folder. The screen needs to tell the two apart.
  EXPECT_FALSE(with_setup([](ob::Setup& s) { return s.agent_folders.has_value(); })) << "scanning";
  push(event::FoldersListed{1, {protocol::KnownFolder{"/src/app", 3, 5, {Provider::Codex}}}});
  EXPECT_EQ(with_setup([](ob::Setup& s) { return s.agent_folders->size(); }), 1u);
}

TEST_F(SetupFixture, AClosedPageGivesAnEmptyFolderListAtOnce) {
  open_first();
  // No answer can arrive for a closed page, so the listing has to end at once with an empty list.
  // Left without one, the projects step would go on scanning for good.
  setup_engine->close_page(page());
  frame();
  go(SetupStep::Project);
  with_setup([](ob::Setup& s) {
    ASSERT_TRUE(s.agent_folders);
    EXPECT_TRUE(s.agent_folders->empty());
  });
}

TEST_F(SetupFixture, LeavingTheSignInStepDropsTheSignInAndStayingKeepsIt) {
  open_at(SetupStep::Signin);
  // A sign-in made by hand, with an error and no terminal, so the test needs no shell. It stands
  // for anything that may be open when the step changes.
  with_setup([](ob::Setup& s) { s.signing = ob::Signing{std::nullopt, "no shell", std::nullopt, false, Provider::Codex, {}}; });
  // A move to the step already shown is no departure, so the open sign-in must survive it.
  go(SetupStep::Signin);
  EXPECT_TRUE(with_setup([](ob::Setup& s) { return s.signing.has_value(); })) << "signin to signin";
  go(SetupStep::Look);
  EXPECT_FALSE(with_setup([](ob::Setup& s) { return s.signing.has_value(); }));
}

TEST_F(SetupFixture, TheStepFillIsThePlainGroundUnderTheWindowColour) {
  open_first();
  struct Case {
    const char* why;
    bool dark;
    SetupStep step;
    float alpha;  // of the window colour laid over the ground; < 0: the window colour itself
    bool wallpaper;
    bool calm;
  };
  // Without a wallpaper the window colour is laid over the ground with the step's strength: none
  // on the welcome step, 0.82 on an ordinary one, 0.64 on the last. With a picture behind it the
  // window colour is used as it is. The calm video counts as such a picture on the look step
  // alone, so on the projects step the fill is again the one without a wallpaper.
  const std::vector<Case> cases = {
      {"welcome, light text", true, SetupStep::Welcome, 0, false, false},
      {"welcome, dark text", false, SetupStep::Welcome, 0, false, false},
      {"a step", false, SetupStep::Agents, 0.82f, false, false},
      {"done", true, SetupStep::Done, 0.64f, false, false},
      {"a picture wallpaper", false, SetupStep::Agents, -1, true, false},
      {"the look step with the calm video", false, SetupStep::Look, -1, true, true},
      {"the calm video off the look step", false, SetupStep::Project, 0.82f, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const ob::Palette palette = ob::Palette::for_theme(settings::ThemeChoice::VsCode, c.dark);
    const fendrel::Hsla got = in_desktop([&](Desktop& d, Window&, Desktop::Cx&) {
      if (c.wallpaper)
        d.wallpaper.emplace();
      else
        d.wallpaper.reset();
      d.setup->calm_playing = c.calm;
      return d.step_fill(c.step, palette);
    });
    // The ground follows the lightness of the text and not the dark flag: dark text gets the light
    // grey 246, and light text the near-black 6, so the text can be read on it.
    const fendrel::Hsla ground = ob::grey(palette.text.l < 0.5f ? 246 : 6);
    if (c.alpha < 0) {
      EXPECT_EQ(got, palette.outer);
    } else {
      // For the agents step that is 82 parts of the window colour and 18 of the ground. The colour
      // is copied before its alpha is changed, so the palette stays as it was.
      fendrel::Hsla over = palette.outer;
      over.a = c.alpha;
      EXPECT_EQ(got, ground.blend(over));
    }
  }
  EXPECT_EQ(ob::grey(246), (fendrel::Hsla{0, 0, 246.0f / 255.0f, 1}));
  in_desktop([](Desktop& d, Window&, Desktop::Cx&) { d.wallpaper.reset(); });
}

TEST_F(SetupFixture, TheCalmVideoBecomesTheBackgroundOnContinueAndNotOnBack) {
  open_at(SetupStep::Look);
  const std::filesystem::path video = data() / "welcome.mp4";
  // Going back is tried first. Once the forward move has saved the video, the saved setting would
  // no longer be empty and the check for going back could not tell anything.
  for (const SetupStep target : {SetupStep::Signin, SetupStep::Project}) {
    // Puts the look step and the playing video back before each move, since the first round has
    // left that step.
    in_desktop([&](Desktop& d, Window&, Desktop::Cx&) {
      d.wallpaper.emplace();
      d.setup->calm_playing = true;
      d.setup->step = SetupStep::Look;
    });
    go(target);
    if (target == SetupStep::Signin)
      EXPECT_FALSE(saved().background) << "back keeps the setting";
    else
      EXPECT_EQ(saved().background, video) << "continue saves it";
  }
  in_desktop([](Desktop& d, Window&, Desktop::Cx&) { d.wallpaper.reset(); });
}

// -- The screen's keys, zoom and frame.

TEST(SetupKeys, OnlyEnterAloneOnTheFocusedWelcomeStepStarts) {
  struct Case {
    const char* keys;
    SetupStep at;
    bool focused;
    SetupStep then;
  };
  // A modifier makes it a different key, so none of the three combinations starts the setup. The
  // last two cases show the other conditions: the same key does nothing on another step, or while
  // the focus is elsewhere.
  const std::vector<Case> cases = {
      {"enter", SetupStep::Welcome, true, SetupStep::Agents},
      {"shift-enter", SetupStep::Welcome, true, SetupStep::Welcome},
      {"ctrl-enter", SetupStep::Welcome, true, SetupStep::Welcome},
      {"alt-enter", SetupStep::Welcome, true, SetupStep::Welcome},
      {"enter", SetupStep::Look, true, SetupStep::Look},
      {"enter", SetupStep::Welcome, false, SetupStep::Welcome},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " on " + std::string(settings::id(c.at)) + (c.focused ? "" : " unfocused"));
    struct Run : SetupFixture {
      void TestBody() override {}
    } run;
    run.open_at(c.at);
    if (!c.focused) {
      // Gives the keyboard to the window's own focus, outside the setup screen, which therefore
      // does not get the Enter.
      run.in_desktop([](Desktop& d, Window& w, Desktop::Cx&) { w.focus(d.focus); });
      run.frame();
    }
    run.keys(c.keys);
    EXPECT_EQ(run.step(), c.then);
  }
}

TEST_F(SetupFixture, TheZoomKeysWorkOnTheSetupScreenWithinTheirLimits) {
  // The start value of 50 is the lower limit, so zooming out leaves it there. Twenty presses are
  // more than it takes to get from 50 to 200, where the zoom stops. The saved value is read as
  // well as the one in memory, so each change is known to reach the file.
  open_first(R"({"zoom_percent": 50, "onboarding": {"version": 1, "step": "welcome"}})");
  dispatch(ZoomOut{});
  EXPECT_EQ(in_desktop([](Desktop& d, Window&, Desktop::Cx&) { return d.settings.zoom_percent; }), 50);
  for (int i = 0; i < 20; ++i)
    keys("ctrl-=");
  EXPECT_EQ(in_desktop([](Desktop& d, Window&, Desktop::Cx&) { return d.settings.zoom_percent; }), 200);
  EXPECT_EQ(saved().zoom_percent, 200);
  keys("ctrl-0");
  EXPECT_EQ(saved().zoom_percent, 100);
  EXPECT_TRUE(has_setup());
}

TEST(SetupFrame, TheHorizonLinesAndPlacements) {
  const auto [welcome, step] = ob::horizon_lines(860);
  EXPECT_FLOAT_EQ(welcome, 639);
  EXPECT_FLOAT_EQ(step, 787);
  // A short window: the step line never rises above the welcome line.
  const auto [low_welcome, low_step] = ob::horizon_lines(200);
  EXPECT_GE(low_step, low_welcome);
  // The second number is the strength with which the step's fill lays the window colour over the
  // ground: 0, 0.64 and 0.82, the same values as in the test of the fill above.
  EXPECT_EQ(ob::step_placement(SetupStep::Welcome), (std::pair{0.0f, 0.0f}));
  EXPECT_EQ(ob::step_placement(SetupStep::Done), (std::pair{1.0f, 0.64f}));
  EXPECT_EQ(ob::step_placement(SetupStep::Import), (std::pair{1.0f, 0.82f}));
  // The user sees four numbered steps, though the setup has more values than that. The import
  // belongs to the fourth and is labelled "Projects"; the last screen has no number.
  EXPECT_EQ(ob::progress_label(SetupStep::Agents), "Step 1 of 4 \u00b7 Agents");
  EXPECT_EQ(ob::progress_label(SetupStep::Import), "Step 4 of 4 \u00b7 Projects");
  EXPECT_EQ(ob::progress_label(SetupStep::Done), "Setup finished");
  EXPECT_FLOAT_EQ(ob::rise_progress(0, 3), 0);
  EXPECT_FLOAT_EQ(ob::rise_progress(1, 3), 1);
  EXPECT_FLOAT_EQ(ob::badge_size(0), 34);
  EXPECT_FLOAT_EQ(ob::badge_size(1), 56);
  EXPECT_FLOAT_EQ(ob::skeleton_opacity(0.5f), 0.4f);
}

TEST(SetupFrame, PicturesThatAreMissingOrBrokenDecodeToNothing) {
  EXPECT_FALSE(ob::decode_art({}));
  const std::string garbage = "not a picture at all";
  // The text is only viewed as bytes and not copied, so the string must outlive the call. It is
  // not empty, so this takes a different way to failure than the empty span above.
  EXPECT_FALSE(ob::decode_art(std::span(reinterpret_cast<const std::uint8_t*>(garbage.data()), garbage.size())));
  // The counterpart of the two failures: a built-in picture must decode to its full size, or a
  // decoder that refuses everything would pass this test.
  const std::span<const std::uint8_t> dark = ob::horizon_picture(false);
  const std::shared_ptr<const fendrel::RenderImage> whole = ob::decode_art(dark);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->size(0).width.value(), 2560);
  EXPECT_EQ(whole->size(0).height.value(), 1440);
}

TEST(SetupFrame, TheBadgeShowsOnWelcomeOnlyAndExitSetupOnlyWhenReopened) {
  struct Case {
    SetupStep at;
    bool reopened;
  };
  // The two answers are independent of each other. The exit button depends on the setup having
  // been reopened, whatever the step, and the start button on the welcome step, whether reopened
  // or not; the four cases cover both halves of each.
  for (const Case& c : {Case{SetupStep::Welcome, false}, Case{SetupStep::Look, false}, Case{SetupStep::Welcome, true},
                        Case{SetupStep::Done, true}}) {
    SCOPED_TRACE(std::string(settings::id(c.at)) + (c.reopened ? " reopened" : ""));
    struct Run : SetupFixture {
      void TestBody() override {}
    } run;
    run.open_at(c.at);
    if (c.reopened) {
      run.in_desktop([&](Desktop& d, Window& w, Desktop::Cx& dcx) { d.open_setup(c.at, true, w, dcx); });
      run.frame();
    }
    EXPECT_EQ(run.shown("Exit setup", fendrel::A11yRole::Button), c.reopened);
    EXPECT_EQ(run.shown("Get started", fendrel::A11yRole::Button), c.at == SetupStep::Welcome);
  }
}

TEST(SetupFrame, ExtremeWindowSizesDrawAndTheSetupCanStillBeLeft) {
  // One pixel leaves no room for anything, and 10,000 stretches the layout far beyond a usual
  // screen. The steps are changed and the setup finished by calls and not by clicks, as no button
  // can be hit in a window of one pixel.
  for (const float side : {1.0f, 10000.0f}) {
    SCOPED_TRACE(side);
    struct Run : SetupFixture {
      void TestBody() override {}
    } run;
    run.open_first(std::nullopt, std::nullopt, {fendrel::Pixels(side), fendrel::Pixels(side)});
    for (const SetupStep target : {SetupStep::Agents, SetupStep::Look, SetupStep::Done})
      run.go(target);
    run.finish(SetupOutcome::Skipped);
    EXPECT_FALSE(run.has_setup());
  }
}

// -- Finishing.

TEST(SetupFinish, TheOutcomeIsRecordedAndTheTickedFoldersOpen) {
  struct Case {
    const char* why;
    bool reopened;
    SetupOutcome outcome;
    std::size_t folders;
    // Whether finishing writes a new record. Leaving a reopened setup by its exit is the one case
    // that does not: the earlier record has to stay as it was.
    bool recorded;
  };
  const std::vector<Case> cases = {
      {"finished with no folder", false, SetupOutcome::Completed, 0, true},
      {"finished with three", false, SetupOutcome::Completed, 3, true},
      {"skipped on a first run", false, SetupOutcome::Skipped, 3, true},
      {"exit setup when reopened", true, SetupOutcome::Skipped, 0, false},
      {"finished when reopened", true, SetupOutcome::Completed, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    struct Run : SetupFixture {
      void TestBody() override {}
    } run;
    // The time 9 and the outcome "existing" are values that finishing in this test would not
    // write, so an untouched record can be told from a new one.
    const char* earlier = R"({"onboarding": {"version": 1, "step": "done", "completed_at": 9, "outcome": "existing"}})";
    if (c.reopened) {
      run.open_first(earlier);
      run.in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.open_setup(SetupStep::Welcome, true, w, dcx); });
      run.frame();
    } else {
      run.open_first();
    }
    std::vector<std::filesystem::path> folders;
    // The folders end in a, b and c and are made on disk before the setup is finished, so each has
    // something to open.
    for (std::size_t i = 0; i < c.folders; ++i) {
      folders.push_back(run.state.root() / ("work/" + std::string(1, static_cast<char>('a' + i))));
      std::filesystem::create_directories(folders.back());
    }
    run.with_setup([&](ob::Setup& s) { s.folders = folders; });
    // Read before finishing, so the recorded time can be compared with "not earlier". Both count
    // whole seconds and may well be equal.
    const std::uint64_t before = ob::now_seconds();
    run.finish(c.outcome);
    EXPECT_FALSE(run.has_setup());
    const std::optional<settings::Onboarding> record = run.record();
    ASSERT_TRUE(record);
    if (c.recorded) {
      EXPECT_EQ(record->version, 1u);
      EXPECT_EQ(record->step, SetupStep::Done);
      EXPECT_EQ(record->outcome, c.outcome);
      ASSERT_TRUE(record->completed_at);
      EXPECT_GE(*record->completed_at, before);
    } else {
      EXPECT_EQ(*record, (settings::Onboarding{1, SetupStep::Done, 9, SetupOutcome::Existing}));
    }
    run.in_desktop([&](Desktop& d, Window& w, Desktop::Cx&) {
      // A skipped setup opens nothing even with folders ticked, as in the case with three. The
      // number of tabs is asserted before the active one is read, since without a tab there is
      // nothing to read.
      const std::size_t opened = c.outcome == SetupOutcome::Completed ? c.folders : 0;
      ASSERT_EQ(d.projects.tabs.size(), opened);
      if (opened > 0) {
        EXPECT_EQ(d.projects.active_tab()->path, folders.front()) << "the first ticked is active";
      }
      if (opened == 0) {
        EXPECT_EQ(w.focused(), std::optional<fendrel::FocusId>(d.focus.id())) << "the window's own focus";
      }
    });
  }
}

TEST(SetupFinish, TheSummaryTexts) {
  // The first number is the agents that are ready, the second those that need a sign-in, the third
  // how many there are in all. One agent "needs" and two "need"; with none waiting that half is
  // left out.
  EXPECT_EQ(ob::agents_summary(0, 0, 0), "None chosen yet \u00b7 set them up in AI settings");
  EXPECT_EQ(ob::agents_summary(1, 1, 2), "1 ready \u00b7 1 still needs a sign-in");
  EXPECT_EQ(ob::agents_summary(0, 2, 2), "0 ready \u00b7 2 still need a sign-in");
  EXPECT_EQ(ob::agents_summary(3, 0, 3), "3 ready");
  // The Tavrolith theme is named by its light or dark side, the others by their own names. In the
  // second line a background is set and the calm video is playing, and the video is what gets
  // named.
  EXPECT_EQ(ob::look_summary(settings::ThemeChoice::Tavrolith, true, false, false), "Dark \u00b7 no background");
  EXPECT_EQ(ob::look_summary(settings::ThemeChoice::Tavrolith, false, true, true), "Light \u00b7 calm video");
  EXPECT_EQ(ob::look_summary(settings::ThemeChoice::TokyoNight, false, false, true),
            "Tokyo Night \u00b7 your background");
  EXPECT_EQ(ob::look_summary(settings::ThemeChoice::Viduzevava, false, false, false), "Viduzevava \u00b7 no background");
  // No folder, one and several give three different texts; a single folder is named by the last
  // part of its path.
  EXPECT_EQ(ob::finish_label({}), "Start using Tavrolith");
  EXPECT_EQ(ob::finish_label({"/src/site"}), "Open site");
  EXPECT_EQ(ob::finish_label({"/a", "/b", "/c"}), "Open 3 projects");
  // While copying, the text names the chat in hand: with 0 of 4 done it says 1 of 4. At the end it
  // is the third number, the chats really copied, that is shown, and the group's word follows the
  // number of groups.
  EXPECT_EQ(ob::past_chats_summary({0, 4, 0}, 1), "Copying 1 of 4\u2026");
  EXPECT_EQ(ob::past_chats_summary({4, 4, 4}, 1), "4 copied into the Imported group");
  EXPECT_EQ(ob::past_chats_summary({4, 4, 4}, 2), "4 copied into the Imported groups");
  // Failed chats were not copied.
  EXPECT_EQ(ob::past_chats_summary({4, 4, 1}, 1), "1 copied into the Imported group");
}

TEST_F(SetupFixture, AKeyHintWhoseCommandIsUnboundIsLeftOut) {
  open_at(SetupStep::Done);
  EXPECT_TRUE(authored("setup-hint-new-thread"));
  // An empty key takes the command's shortcut away. The hint would have no key to show, so it is
  // left out, while the other two stay.
  with_app([](fendrel::App& app) { shortcuts::bind({{"new-thread", ""}}, app); });
  frame();
  EXPECT_FALSE(authored("setup-hint-new-thread"));
  EXPECT_TRUE(authored("setup-hint-search-threads"));
  EXPECT_TRUE(authored("setup-hint-open-settings"));
}

// "Your own…" without a file chooser (no desktop portal, or none on the
// bus): the step says so in plain words under the tiles and offers a field
// for the file's path, which has the keyboard, and whose Enter makes the
// typed picture the background; the system's own words are not shown.
TEST_F(SetupFixture, YourOwnWithoutAChooserOffersAPathFieldUnderTheTiles) {
  struct Case {
    const char* what;
    std::string failure;
  };
  // Two different failures must lead to the same plain sentence on the screen, one of them a long
  // text from the system that would tell a user nothing.
  const std::vector<Case> cases = {
      {"no session bus", "Can't watch for D-Bus signals: no D-Bus session bus ([System.Error.ENOMEDIUM] No medium found)"},
      {"no chooser at all", fendrel::k_no_path_prompt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct Run : SetupFixture {
      void TestBody() override {}
    } run;
    run.open_at(SetupStep::Look);
    fendrel::testing::TestPlatform& platform = *run.cx->platform();
    // The tile may lie below the visible part of the step, and the places compared further down
    // are measured on the screen, so it is scrolled into view first.
    run.reveal("Your own\u2026");
    run.in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.choose_background(w, dcx); });
    run.frame();
    ASSERT_EQ(platform.path_prompts().size(), 1u);
    ASSERT_TRUE(platform.answer_path_prompt(base::failure(c.failure)));
    run.frame();
    run.frame();
    EXPECT_EQ(run.get(&Desktop::background_error), std::string(bg::k_picker_failed));
    const std::optional<fendrel::A11yNode> tile = run.node("Your own\u2026", fendrel::A11yRole::Button);
    const std::optional<fendrel::A11yNode> field = run.node("Open file by path\u2026");
    const std::optional<fendrel::A11yNode> error = run.authored("setup-background-error");
    ASSERT_TRUE(tile && tile->bounds);
    ASSERT_TRUE(field && field->bounds) << "a field for the path";
    ASSERT_TRUE(error && error->bounds);
    const double height =
        run.in_desktop([](Desktop&, fendrel::Window& w, auto&) { return w.viewport_size().height.value(); });
    // Places are measured downwards from the top, so y0 is an upper edge and y1 a lower one. The
    // message must end above the tiles, and the field must start under them and end within the
    // window.
    EXPECT_LE(error->bounds->y1, tile->bounds->y0) << "the message at the top of the step";
    EXPECT_GE(field->bounds->y0, tile->bounds->y1) << "the field under the tiles";
    EXPECT_LE(field->bounds->y1, height) << "the field in view";
    EXPECT_TRUE(run.in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) {
      // The field exists only after the chooser has failed, so it is tested before it is read.
      return d.background_input &&
             w.focused() == std::optional<fendrel::FocusId>(d.background_input->read(dcx.app()).focus_handle().id());
    })) << "the field has the keyboard";
    const std::filesystem::path typed = run.state.root() / "typed.png";
    fendrel::headless::Pixmap blue;
    blue.size = {fendrel::DevicePixels(64), fendrel::DevicePixels(36)};
    // Adds the four bytes of a pixel 64 times 36 times, which makes 2,304 pixels and 9,216 bytes,
    // as the size above demands. It has to be a real picture, because the typed file is decoded
    // before it becomes the background.
    for (int i = 0; i < 64 * 36; ++i)
      blue.rgba.insert(blue.rgba.end(), {30, 90, 160, 0xff});
    ASSERT_TRUE(fendrel::headless::write_png(blue, typed).has_value());
    run.in_desktop([&](Desktop& d, Window& w, Desktop::Cx& dcx) {
      d.background_input->update(dcx.app(), [&](PathInput& input, fendrel::Context<PathInput>& icx) {
        input.set_value(typed.string(), w, icx);
      });
    });
    run.keys("enter");
    // The picture is loaded after the key press has returned. Both conditions are needed: a
    // wallpaper must be there, and no load may still be pending.
    ASSERT_TRUE(run.cx->dispatcher()->run_until([&] {
      return run.has_wallpaper() && !run.get(&Desktop::pending_background);
    }));
    run.frame();
    // The message about the chooser goes away once a background has been set by the other way.
    EXPECT_FALSE(run.get(&Desktop::background_error));
    ASSERT_TRUE(run.saved().background) << "the typed picture is the background";
    EXPECT_EQ(run.with_setup([](ob::Setup& s) { return s.calm_playing; }), false);
  }
}

// -- The calm video.

// The player's end of the one video a test starts.
std::optional<bg::PlayerStart>& calm_player() {
  // The starter set by the fixture captures nothing and reaches the slot through this function. It
  // is one slot for the whole process, shared by all fixture objects, so it is emptied before and
  // after each use.
  static std::optional<bg::PlayerStart> start;
  return start;
}

struct CalmFixture : SetupFixture {
  void SetUp() override {
    calm_player().reset();
    // Takes the place of the function that starts a real player. It keeps the player's ends of the
    // channels and reports success, and the test then plays the player: it reads the commands and
    // sends the frames or a refusal. Moving the start into the slot keeps those ends open after
    // the call returns.
    bg::player_starter() = [](bg::PlayerStart& start) {
      calm_player().emplace(std::move(start));
      return true;
    };
  }
  void TearDown() override {
    // The starter is shared by the process, so the real one is put back for later tests. A test
    // that makes its own fixture objects calls this by hand; if one returns early, googletest
    // still calls it for the outer object.
    bg::player_starter() = &bg::start_player_thread;
    calm_player().reset();
  }
  std::filesystem::path video() { return data() / "welcome.mp4"; }
  void choose_calm() {
    // Writes the video beside the state files and then loads it. The frame afterwards gives the
    // writer time to end and the player to be started.
    in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.play_calm_video(w, dcx); });
    frame();
  }
  // What a player on this build answers.
  void decline() {
    ASSERT_TRUE(calm_player());
    // A message holding a text is a refusal and one holding a frame is a picture. The result of
    // the send is dropped on purpose: what counts is what the desktop does with the message.
    static_cast<void>(calm_player()->frames.send(bg::FrameMessage(std::string(bg::k_video_declined))));
    frame();
  }
  void show_frame() {
    ASSERT_TRUE(calm_player());
    // Four by two pixels at four bytes each, 32 bytes in all; the buffer has to fit the stated
    // width and height.
    bg::Frame frame_made;
    frame_made.image.width = 4;
    frame_made.image.height = 2;
    frame_made.image.pixels.assign(4 * 2 * 4, 0x40);
    static_cast<void>(calm_player()->frames.send(bg::FrameMessage(std::move(frame_made))));
    frame();
  }
};

// A declined calm video is no choice made: the background shown before
// (none, or a picture) stays chosen and saved past the look step, and the
// reason shows under the tile that was clicked, in view.
TEST_F(CalmFixture, ADeclinedVideoIsWrittenShowsWhyByItsTileAndChangesNothingSaved) {
  struct Case {
    const char* what;
    std::optional<std::filesystem::path> before;
  };
  const std::vector<Case> cases = {{"no background before", std::nullopt},
                                   {"a picture before", std::filesystem::path("/pictures/shore.png")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct Run : CalmFixture {
      void TestBody() override {}
    } run;
    run.SetUp();
    run.open_at(SetupStep::Look);
    if (c.before)
      run.in_desktop([&](Desktop& d, Window&, Desktop::Cx&) {
        d.settings.background = *c.before;
        d.wallpaper.emplace();
      });
    run.reveal("Calm video");
    run.choose_calm();
    // The file is written in full before the player is asked, so it is there even though the
    // player then refuses it.
    EXPECT_EQ(std::filesystem::file_size(run.video()), ob::calm_video().size());
    ASSERT_TRUE(calm_player());
    EXPECT_EQ(calm_player()->path, run.video().string());
    run.decline();
    EXPECT_EQ(run.get(&Desktop::background_error), std::string("Video backgrounds need Windows or macOS."));
    EXPECT_FALSE(run.with_setup([](ob::Setup& s) { return s.calm_playing; })) << "the choice is given back";
    const std::optional<fendrel::A11yNode> tile = run.node("Calm video", fendrel::A11yRole::Button);
    const std::optional<fendrel::A11yNode> error = run.authored("setup-background-error");
    ASSERT_TRUE(tile && tile->bounds);
    ASSERT_TRUE(error && error->bounds);
    EXPECT_LE(error->bounds->y1, tile->bounds->y0) << "at the top of the step, above the tiles";
    EXPECT_EQ(tile->selected, std::optional<bool>(false)) << "the calm tile is not the one chosen";
    // This is the move that saves a calm video that was shown, so it is where a refused one could
    // wrongly replace the background from before.
    run.go(SetupStep::Project);
    EXPECT_EQ(run.saved().background, c.before) << "the saved background is the one before";
    run.in_desktop([](Desktop& d, Window&, Desktop::Cx&) { d.wallpaper.reset(); });
    run.TearDown();
  }
}

TEST_F(CalmFixture, AShownVideoIsSavedOnContinueAndNotOnBack) {
  for (const SetupStep target : {SetupStep::Agents, SetupStep::Project}) {
    SCOPED_TRACE(settings::id(target));
    struct Run : CalmFixture {
      void TestBody() override {}
    } run;
    run.SetUp();
    run.open_at(SetupStep::Look);
    run.choose_calm();
    // Choosing alone shows nothing yet; the wallpaper appears with the player's first frame.
    run.show_frame();
    EXPECT_TRUE(run.has_wallpaper());
    EXPECT_FALSE(run.saved().background) << "not while on the look step";
    run.go(target);
    if (target == SetupStep::Project)
      EXPECT_EQ(run.saved().background, run.video());
    else
      EXPECT_FALSE(run.saved().background);
    run.TearDown();
  }
}

// The previewed calm video stands still behind every step but the look
// step: when its first frame comes after the user moved on, and when the
// window is shown again or comes back to the front on another step.
TEST_F(CalmFixture, ThePreviewStandsStillBehindOtherStepsHoweverTheWindowComesBack) {
  // Empties the command channel and keeps the values of the pause commands, passing over any other
  // kind. Each call therefore gives what was sent since the call before, and the order of the
  // calls below matters.
  auto pauses = [] {
    std::vector<bool> out;
    while (std::optional<bg::Command> c = calm_player()->commands.try_recv())
      if (const bg::Pause* pause = std::get_if<bg::Pause>(&*c))
        out.push_back(pause->value);
    return out;
  };
  // Brings the window back in two ways, hidden and shown again, then behind and in front again.
  // Each could set the video going.
  auto come_back = [this] {
    test_window().simulate_visibility_change(fendrel::WindowVisibility::Hidden);
    frame();
    test_window().simulate_visibility_change(fendrel::WindowVisibility::Visible);
    frame();
    test_window().simulate_active_status_change(false);
    frame();
    test_window().simulate_active_status_change(true);
    frame();
  };
  open_at(SetupStep::Look);
  choose_calm();
  // The step is left before the first frame has come, so the video appears for the first time
  // behind the projects step.
  go(SetupStep::Project);
  show_frame();
  ASSERT_TRUE(has_wallpaper());
  EXPECT_TRUE(get(&Desktop::video_covered)) << "the first frame came behind the projects step";
  const std::vector<bool> first = pauses();
  ASSERT_FALSE(first.empty());
  // Compared with a list of the same length that holds only true: however many commands were sent,
  // none may let the video run.
  EXPECT_EQ(first, std::vector<bool>(first.size(), true));
  come_back();
  EXPECT_TRUE(get(&Desktop::video_covered));
  const std::vector<bool> behind = pauses();
  EXPECT_EQ(behind, std::vector<bool>(behind.size(), true)) << "shown again on another step, it never plays";
  // Shows that the window's changes did send commands. Without it, an empty list would satisfy the
  // comparison above.
  EXPECT_GE(behind.size(), 3u);
  // Back on the look step it plays while the window is in front.
  go(SetupStep::Look);
  come_back();
  EXPECT_FALSE(get(&Desktop::video_covered));
  const std::vector<bool> on_look = pauses();
  ASSERT_FALSE(on_look.empty());
  // On the way there may be pauses while the window is hidden or behind, so the last command
  // decides, and it must let the video play.
  EXPECT_FALSE(on_look.back());
}

TEST_F(CalmFixture, AFileOfTheVideosSizeIsKeptAndAnyOtherIsReplaced) {
  struct Case {
    std::string bytes;
    bool kept;
  };
  // The size alone decides. The first file has other contents but the right length and is kept;
  // the second has 5 bytes and is written anew.
  const std::vector<Case> cases = {{std::string(ob::calm_video().size(), 'x'), true}, {"short", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept ? "same size" : "other size");
    struct Run : CalmFixture {
      void TestBody() override {}
    } run;
    run.SetUp();
    desktop::testing::write_bytes(run.video(), c.bytes);
    run.open_at(SetupStep::Look);
    run.choose_calm();
    const std::string now = desktop::testing::file_bytes(run.video());
    if (c.kept)
      EXPECT_EQ(now, c.bytes);
    else
      EXPECT_EQ(now.size(), ob::calm_video().size());
    EXPECT_TRUE(calm_player()) << "loaded either way";
    run.TearDown();
  }
}

TEST_F(CalmFixture, TwoClicksWriteOnceAndNoneBeforeTheWriterEndsLoadsNothing) {
  open_at(SetupStep::Look);
  // Both clicks and the removal happen within one call, so the writer cannot end in between. The
  // second click joins the write already under way, which keeps the count at one.
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) {
    d.play_calm_video(w, dcx);
    d.play_calm_video(w, dcx);
    EXPECT_EQ(d.setup->calm_writes, 1u);
    // "None" while the writer still runs.
    d.setup->calm_playing = false;
    d.remove_background(w, dcx);
  });
  frame();
  // The writer looks at the choice again when it has ended, finds it withdrawn and starts no
  // player. The finished file stays for the next time.
  EXPECT_FALSE(calm_player()) << "nothing was loaded";
  EXPECT_TRUE(std::filesystem::exists(video())) << "the writer ran to its end";
}

TEST_F(CalmFixture, WithoutACalmVideoPathTheTileDoesNothing) {
  open_at(SetupStep::Look);
  // Without this path there is nowhere to write the video. Both ways in are tried, the tile and
  // the method itself, since the tile may be disabled and would then prove nothing about the
  // method.
  with_setup([](ob::Setup& s) { s.welcome_video.reset(); });
  frame();
  click("Calm video");
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.play_calm_video(w, dcx); });
  frame();
  EXPECT_FALSE(with_setup([](ob::Setup& s) { return s.calm_playing; }));
  EXPECT_FALSE(std::filesystem::exists(video()));
}

TEST_F(CalmFixture, FinishingKeepsAChosenCalmVideoOrRestoresTheSavedBackground) {
  struct Case {
    const char* why;
    bool continued;
    bool kept;
  };
  for (const Case& c : {Case{"kept past the look step", true, true}, Case{"only previewed", false, false}}) {
    SCOPED_TRACE(c.why);
    struct Run : CalmFixture {
      void TestBody() override {}
    } run;
    run.SetUp();
    run.open_at(SetupStep::Look);
    run.choose_calm();
    run.show_frame();
    if (c.continued)
      run.go(SetupStep::Project);
    // In the second case the setup is finished straight from the look step. The video was only
    // previewed, so it is taken down again and the saved background, here none, is what remains.
    run.finish(SetupOutcome::Completed);
    EXPECT_EQ(run.has_wallpaper(), c.kept);
    EXPECT_EQ(run.saved().background.has_value(), c.kept);
    run.TearDown();
  }
}

// -- The start.

TEST(SetupStart, TheVariableOpensAStepOrTheWelcomeAndBadRecordsStillOpenAScreen) {
  struct Case {
    const char* why;
    std::optional<std::string> variable;
    std::string settings;
    std::optional<SetupStep> opened;
  };
  const std::string capitals = "Look";
  const std::string huge(1 << 20, 'a');
  // A known step in the variable wins over a finished record, as the first case shows. The value
  // that is not UTF-8 is passed over, so the finished record keeps the setup closed. Among the
  // records an outcome alone is enough to count as finished, even without a step; an unknown
  // version does not matter if the step is known, and an unknown step opens the welcome. The large
  // number is the greatest a 64-bit unsigned value can hold.
  const std::vector<Case> cases = {
      {"a step", "look", R"({"onboarding": {"version": 1, "step": "done", "outcome": "completed"}})", SetupStep::Look},
      {"empty", "", "", SetupStep::Welcome},
      {"capitalised", capitals, "", SetupStep::Welcome},
      {"a megabyte", huge, "", SetupStep::Welcome},
      {"not UTF-8", std::string("\xff\xfe"), R"({"onboarding": {"version": 1, "step": "done", "outcome": "skipped"}})",
       std::nullopt},
      {"a record of another version", std::nullopt, R"({"onboarding": {"version": 7, "step": "look"}})", SetupStep::Look},
      {"a step of another version", std::nullopt, R"({"onboarding": {"version": 2, "step": "tour"}})",
       SetupStep::Welcome},
      {"the last second there is", std::nullopt,
       R"({"onboarding": {"version": 1, "step": "done", "completed_at": 18446744073709551615, "outcome": "completed"}})",
       std::nullopt},
      {"an outcome without a step", std::nullopt, R"({"onboarding": {"outcome": "skipped"}})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Set or removed in each case, so that neither the case before nor the environment the tests
    // were started in can decide what opens.
    if (c.variable)
      ::setenv("TAVROLITH_ONBOARDING", c.variable->c_str(), 1);
    else
      ::unsetenv("TAVROLITH_ONBOARDING");
    {
      // The inner block ends the setup before the variable is removed, so the fixture sees one
      // value from start to end.
      struct Run : SetupFixture {
        void TestBody() override {}
      } run;
      // An empty text stands for having no settings at all, which is a first run.
      run.open_first(c.settings.empty() ? std::nullopt : std::optional<std::string>(c.settings));
      ASSERT_EQ(run.has_setup(), c.opened.has_value());
      if (c.opened) {
        EXPECT_EQ(run.step(), *c.opened);
        // Even a setup opened from a strange value or record must be one the user can leave.
        run.finish(SetupOutcome::Skipped);
        EXPECT_FALSE(run.has_setup());
      }
    }
    ::unsetenv("TAVROLITH_ONBOARDING");
  }
}

}  // namespace
}  // namespace desktop::shell
