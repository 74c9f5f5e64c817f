// The agent preferences on real files: what is remembered of a thread and
// written, the file's two readable shapes, the files that are never written
// over, the writer's temporary sibling, and a fresh thread started as the
// user last chose.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/panel_fixture.h"
#include "desktop/ai/preferences.h"
#include "desktop/state_file/state_file.h"
#include "desktop_testing/state_files.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
using Cx = fendrel::Context<Ai>;
using preferences::Preferences;
using testing::PanelHarness;
namespace event = engine::protocol::event;

// Effort, tier and mode are the same in every result, so a comparison with options read back from
// the file covers them too. The account is left out by default, which gives the form that a
// remembered choice has once it has been through the file.
protocol::SessionOptions preferences_options(std::string model, protocol::Permission permission,
                                             std::optional<std::filesystem::path> account = std::nullopt) {
  protocol::SessionOptions options;
  options.model = std::move(model);
  options.effort = "high";
  options.tier = "fast";
  options.mode = protocol::Mode::Plan;
  options.permission = permission;
  options.account = std::move(account);
  return options;
}

// A panel whose first thread is remembered as the user's choice, with the
// preferences read from a file in a temporary folder.
struct PreferencesFile : ::testing::Test {
  // Declared before `file`, whose initializer calls `folder.path()`: members are built in this
  // order. They are destroyed in reverse, so the panel in `h` goes before the folder.
  engine::test::TempFolder folder;
  std::filesystem::path file = folder.path() / "ai-preferences.json";
  PanelHarness h;

  // Opens the panel without reading the preferences, so each test can first put its own bytes in
  // the file and then call load().
  void SetUp() override { h.open(); }
  // Replaces the app's global preferences with what the file holds now. `file` is read at the time
  // of the call, so a test may change the bytes or the path itself and load again.
  void load() {
    h.cx.update([&](fendrel::App& app) { app.set_global(Preferences::load(file)); });
  }
  // Sets the first thread's fields directly, not through the panel's own switch of provider, and
  // then remembers them. Remembering also saves if the loaded preferences have a path, so the
  // tests look at the file as soon as this returns.
  void choose(protocol::Provider provider, protocol::SessionOptions options) {
    h.update([&](Ai& ai, fendrel::Window&, Cx& cx) {
      ai.threads[0].provider = provider;
      ai.threads[0].options = std::move(options);
      Preferences::remember(ai.threads[0], cx.app());
    });
  }
  // A copy of the preferences in memory. Tests use this to see what the app holds and
  // `Preferences::load(file)` to see what reached the disk; the two differ when saving is off.
  Preferences held() {
    return h.cx.update([](fendrel::App& app) { return app.global<Preferences>(); });
  }
  bool exists() const { return std::filesystem::exists(file); }
  std::string bytes() const { return desktop::testing::file_bytes(file); }
};

TEST_F(PreferencesFile, ChoicesRoundTripWithoutAccountOrFullAccess) {
  load();
  // The choice carries both things that must stay out of the file, an account and full access,
  // next to values that must survive.
  choose(protocol::Provider::Claude,
         preferences_options("opus", protocol::Permission::FullAccess, std::filesystem::path("/home/ann/.claude-work")));
  ASSERT_TRUE(exists()) << "the first choice creates the file";
  const std::string written = bytes();
  EXPECT_EQ(written.find(".claude-work"), std::string::npos) << "no account is ever written";
  EXPECT_EQ(written.find("full_access"), std::string::npos);
  EXPECT_NE(written.find("\n  \"options\": ["), std::string::npos) << "pretty, two spaces a level:\n" << written;
  // Readable and writable by the owner, with no rights for group or others.
  EXPECT_EQ(desktop::testing::file_mode(file), 0600);
  EXPECT_TRUE(desktop::testing::temporary_files(folder.path()).empty());
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "ai-preferences.json.new"));

  // Read into a local and not into the global, so the checks below see the disk and not the choice
  // still held in memory.
  const Preferences read = Preferences::load(file);
  EXPECT_EQ(read.provider, protocol::Provider::Claude);
  ASSERT_EQ(read.options.size(), 1u);
  // Full access comes back as Standard and the account as none, while model, effort, tier and mode
  // return unchanged.
  EXPECT_EQ(read.options[0].second, preferences_options("opus", protocol::Permission::Standard));
  // Nothing in this test sets it, so this is the default.
  EXPECT_TRUE(read.confirm_handoff);
  EXPECT_EQ(read.path, file);

  // The same choice again writes nothing: the file removed stays removed.
  std::filesystem::remove(file);
  // The first choice had an account and this one has none, yet it counts as the same: the account
  // plays no part in the comparison. A write would have created the file again, which is how the
  // next line can tell.
  choose(protocol::Provider::Claude, preferences_options("opus", protocol::Permission::FullAccess));
  EXPECT_FALSE(exists());

  // A provider chosen again loses its older pair; the newest comes last.
  choose(protocol::Provider::Codex, preferences_options("gpt", protocol::Permission::ReadOnly));
  // The pairs in memory go from Claude/opus, to Claude/opus and Codex/gpt, to Codex/gpt and
  // Claude/sonnet: the old Claude pair is dropped and the new one is added at the end, so two
  // remain and not three.
  choose(protocol::Provider::Claude, preferences_options("sonnet", protocol::Permission::Standard));
  const Preferences both = Preferences::load(file);
  EXPECT_EQ(both.provider, protocol::Provider::Claude);
  ASSERT_EQ(both.options.size(), 2u);
  EXPECT_EQ(both.options[0].first, protocol::Provider::Codex);
  EXPECT_EQ(both.options[1].first, protocol::Provider::Claude);
  EXPECT_EQ(both.options[1].second.model, "sonnet");
}

TEST_F(PreferencesFile, BothShapesReadAndMissingValuesTakeTheirDefaults) {
  // What one text must give. The object shape names its values; the array shape gives them by
  // position as provider, options, confirm_handoff. An array may stop early: `["claude"]` sets the
  // provider and leaves no options and a confirmation of true.
  struct Case {
    const char* text;
    // Empty both when the provider is missing and when it is null.
    std::optional<protocol::Provider> provider;
    // The number of pairs of a provider and its options, not of values within the options.
    std::size_t options;
    bool confirm;
  };
  const std::vector<Case> cases = {
      {"{}", std::nullopt, 0, true},
      {R"({"confirm_handoff": false, "unknown": [1, 2], "provider": "pi"})", protocol::Provider::Pi, 0, false},
      {R"(["codex", [["codex", {"model": "m"}]], false])", protocol::Provider::Codex, 1, false},
      {R"(["claude"])", protocol::Provider::Claude, 0, true},
      {"[]", std::nullopt, 0, true},
      {R"({"provider": null})", std::nullopt, 0, true},
  };
  for (const Case& c : cases) {
    // All cases fail on the same lines, so the text is added to the message to tell them apart.
    SCOPED_TRACE(c.text);
    desktop::testing::write_bytes(file, c.text);
    const Preferences read = Preferences::load(file);
    EXPECT_EQ(read.provider, c.provider);
    EXPECT_EQ(read.options.size(), c.options);
    EXPECT_EQ(read.confirm_handoff, c.confirm);
    // A path that is set is what keeps saving on; a file that cannot be parsed leaves it empty.
    EXPECT_EQ(read.path, file) << "a readable file is written again";
  }
  // An empty object is overwritten by the next choice.
  desktop::testing::write_bytes(file, "{}");
  // The cases above were read into locals. The global has to be loaded from this file before
  // choose() can save to it.
  load();
  choose(protocol::Provider::Pi, preferences_options("mock", protocol::Permission::Standard));
  EXPECT_EQ(Preferences::load(file).provider, protocol::Provider::Pi);
}

TEST_F(PreferencesFile, AFileThatCannotBeParsedIsNeverWrittenOver) {
  struct Case {
    const char* why;
    // A string and not a literal pointer, because the largest case is put together at run time.
    // That one is well-formed JSON with an unknown key, which a small file may have, so it is
    // refused for its size: 67,108,864 letters and 9 bytes around them.
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"not JSON", "{\"provider\": "},
      {"a repeated key", R"({"provider": "codex", "provider": "claude"})"},
      {"an array of four values", R"(["codex", [], true, 1])"},
      {"a provider that does not exist", R"({"provider": "hal9000"})"},
      {"options naming a provider that does not exist", R"({"options": [["hal9000", {}]]})"},
      {"an unknown permission", R"({"options": [["codex", {"permission": "root"}]]})"},
      {"a number", "42"},
      {"64 MiB", "{\"x\": \"" + std::string(64u << 20, 'a') + "\"}"},
  };
  for (const Case& c : cases) {
    // The reason and not the bytes, which run to 64 MiB in the last case.
    SCOPED_TRACE(c.why);
    desktop::testing::write_bytes(file, c.bytes);
    // Also clears the Claude choice that the round before left in memory; without it the check for
    // an empty provider would fail from the second case on.
    load();
    EXPECT_FALSE(held().path.has_value()) << "saving is off";
    EXPECT_FALSE(held().provider.has_value());
    choose(protocol::Provider::Claude, preferences_options("opus", protocol::Permission::Standard));
    EXPECT_EQ(held().provider, protocol::Provider::Claude) << "the choice holds in memory";
    // Asks for a save directly as well, so the file is shown to be protected by the missing path
    // and not just by remember() finding nothing to write.
    h.cx.update([](fendrel::App& app) { app.global<Preferences>().save(); });
    EXPECT_EQ(bytes(), c.bytes) << "left byte for byte";
    // The refused save does not get as far as a temporary file.
    EXPECT_TRUE(desktop::testing::temporary_files(folder.path()).empty());
  }
}

// Three obstacles in turn, at two paths: a folder in the file's place, a parent folder that does
// not exist, and a folder that holds the fixed `.new` name.
TEST_F(PreferencesFile, AFolderOrAMissingFolderInTheWayLosesNothing) {
  // A folder where the file should be: read as the defaults; saving fails
  // quietly and leaves the folder and no temporary file.
  std::filesystem::create_directories(file / "inside");
  // `inside` makes the folder non-empty, so the check after the choice shows that its content was
  // left alone too.
  load();
  choose(protocol::Provider::Codex, preferences_options("gpt", protocol::Permission::Standard));
  EXPECT_TRUE(std::filesystem::is_directory(file / "inside"));
  EXPECT_TRUE(desktop::testing::temporary_files(folder.path()).empty());
  std::filesystem::remove_all(file);

  // A missing file in a missing folder: created by the first save.
  file = folder.path() / "new" / "ai-preferences.json";
  // load() follows the changed `file`. Nothing is there to be lost, so the path stays set and
  // saving stays on, unlike after a file that cannot be parsed.
  load();
  EXPECT_EQ(held().path, file);
  choose(protocol::Provider::Codex, preferences_options("gpt", protocol::Permission::Standard));
  EXPECT_TRUE(exists());

  // A fixed sibling name another program might hold is no obstacle: the
  // writer draws a sibling of its own.
  std::filesystem::create_directories(folder.path() / "new" / "ai-preferences.json.new");
  // It has to differ from the choice before: Codex with the same options again would write
  // nothing, and the writer would never meet the folder in its way.
  choose(protocol::Provider::Claude, preferences_options("opus", protocol::Permission::Standard));
  EXPECT_EQ(Preferences::load(file).provider, protocol::Provider::Claude);
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "new" / "ai-preferences.json.new"));
}

TEST_F(PreferencesFile, AFreshThreadStartsAsChosenAndKeepsItsAccount) {
  load();
  // AcceptEdits is remembered as it is; full access is the permission that comes back as Standard.
  choose(protocol::Provider::Claude, preferences_options("opus", protocol::Permission::AcceptEdits));
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    // The thread is already Claude Code's, so no switch resets its account.
    Thread fresh = Ai::thread(7, fendrel::SharedString("New thread"), {}, window, cx);
    fresh.provider = protocol::Provider::Claude;
    // Set on the thread itself. The remembered choice has no account, so copying its options over
    // as a whole would wipe this one.
    fresh.options.account = std::filesystem::path("/home/ann/.claude-second");
    fresh.start_as_chosen(protocol::Provider::Claude, cx.app());
    EXPECT_EQ(fresh.provider, protocol::Provider::Claude);
    EXPECT_EQ(fresh.options.model, "opus");
    EXPECT_EQ(fresh.options.effort, "high");
    EXPECT_EQ(fresh.options.tier, "fast");
    EXPECT_EQ(fresh.options.mode, protocol::Mode::Plan);
    EXPECT_EQ(fresh.options.permission, protocol::Permission::AcceptEdits);
    EXPECT_EQ(fresh.options.account, std::filesystem::path("/home/ann/.claude-second"));
    // A provider with nothing remembered gets what the switch left: the
    // old provider's model goes with it.
    Thread other = Ai::thread(8, fendrel::SharedString("New thread"), {}, window, cx);
    // A model that belongs to the provider before the switch. Despite its text it must be gone
    // afterwards.
    other.options.model = "kept";
    // Claude is the one provider remembered here, so Pi has no options to copy; the thread changes
    // its provider all the same.
    other.start_as_chosen(protocol::Provider::Pi, cx.app());
    EXPECT_EQ(other.provider, protocol::Provider::Pi);
    EXPECT_EQ(other.options.model, std::nullopt);
    // New threads of the panel start as the preferences say.
    ai.add_thread(fendrel::SharedString("Added"), window, cx);
    // add_thread() puts the new thread first, so index 0 is now "Added" and the panel's earlier
    // thread has moved to 1.
    EXPECT_EQ(ai.threads[0].provider, protocol::Provider::Claude);
    EXPECT_EQ(ai.threads[0].options.model, "opus");
  });
}

// An agent counts as installed when both states passed. Compatibility passes by default, so a case
// names it just where it decides the result.
protocol::ProviderStatus preferences_status(protocol::Provider provider, protocol::CheckState installation,
                                            protocol::CheckState compatibility = protocol::CheckState::Passed) {
  protocol::ProviderStatus status;
  status.provider = provider;
  status.installation.state = installation;
  status.compatibility.state = compatibility;
  return status;
}

TEST(DefaultProvider, CodexWhereInstalledElseTheTickedAgentElseTheFirstInstalled) {
  using P = protocol::Provider;
  constexpr protocol::CheckState pass = protocol::CheckState::Passed;
  constexpr protocol::CheckState fail = protocol::CheckState::Failed;
  constexpr protocol::CheckState unknown = protocol::CheckState::Unknown;
  struct Case {
    std::vector<protocol::ProviderStatus> statuses;
    std::vector<P> ticked;
    std::optional<P> chosen;
  };
  // Case 0: Codex wins though it is listed second and Claude is ticked. Cases 2 and 3 share one
  // list with Pi ahead of Claude: with Claude ticked the result is Claude, with nothing ticked it
  // is Pi, the first installed. With none installed, or an empty list, there is no default.
  const Case cases[] = {
      {{preferences_status(P::Claude, pass), preferences_status(P::Codex, pass)}, {P::Claude}, P::Codex},
      {{preferences_status(P::Codex, fail), preferences_status(P::Claude, pass)}, {P::Claude}, P::Claude},
      {{preferences_status(P::Codex, fail), preferences_status(P::Pi, pass), preferences_status(P::Claude, pass)},
       {P::Claude},
       P::Claude},
      {{preferences_status(P::Codex, fail), preferences_status(P::Pi, pass), preferences_status(P::Claude, pass)}, {}, P::Pi},
      // A Codex too old to run counts as missing, as an unchecked one does.
      {{preferences_status(P::Codex, pass, fail), preferences_status(P::Claude, pass)}, {}, P::Claude},
      {{preferences_status(P::Codex, unknown), preferences_status(P::Grok, pass)}, {}, P::Grok},
      {{preferences_status(P::Codex, fail), preferences_status(P::Claude, fail)}, {}, std::nullopt},
      {{}, {}, std::nullopt},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(preferences::default_provider(cases[i].statuses, cases[i].ticked), cases[i].chosen) << "case " << i;
}

// The first start found only Claude Code: the untouched first thread goes to
// it, and it is written as the preference; a thread with a message keeps its
// agent, and a preference already remembered is never replaced.
TEST_F(PreferencesFile, ACheckWithoutCodexMovesUntouchedThreadsToAnInstalledAgentAndRemembersIt) {
  load();
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.add_thread(fendrel::SharedString("Started"), window, cx);
    // Makes this thread count as used though no message is loaded in it. It sits at index 0, and
    // the untouched first thread is now at 1.
    ai.threads[0].history_start = 1;  // older messages are saved
    ai.check_providers(cx);
  });
  // The starting point has to be Codex, or the move to Claude below would prove nothing.
  ASSERT_EQ(h.read([](const Ai& ai, fendrel::App&) { return ai.threads[1].provider; }), protocol::Provider::Codex);
  // Read after the check has started, so the event pushed next answers this check.
  const std::uint64_t check = h.read([](const Ai& ai, fendrel::App&) { return ai.provider_checks; });
  h.push(0, 0,
         event::ProvidersChecked{check,
                                 {preferences_status(protocol::Provider::Codex, protocol::CheckState::Failed),
                                  preferences_status(protocol::Provider::Claude, protocol::CheckState::Passed)}});
  EXPECT_EQ(h.read([](const Ai& ai, fendrel::App&) { return ai.threads[1].provider; }), protocol::Provider::Claude);
  EXPECT_EQ(h.read([](const Ai& ai, fendrel::App&) { return ai.threads[0].provider; }), protocol::Provider::Codex);
  // No choose() ran in this test: the panel wrote the file itself when it moved the thread.
  ASSERT_TRUE(exists());
  EXPECT_EQ(Preferences::load(file).provider, protocol::Provider::Claude);

  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.add_thread(fendrel::SharedString("Next"), window, cx);
    ai.check_providers(cx);
  });
  // The new thread takes the remembered Claude at once, before the second check is answered.
  EXPECT_EQ(h.read([](const Ai& ai, fendrel::App&) { return ai.threads[0].provider; }), protocol::Provider::Claude);
  const std::uint64_t again = h.read([](const Ai& ai, fendrel::App&) { return ai.provider_checks; });
  // Pi is installed and listed ahead of Claude, so picking the first installed agent anew would
  // give Pi. Claude staying in the file and on the thread shows that the remembered choice stands.
  h.push(0, 0,
         event::ProvidersChecked{again,
                                 {preferences_status(protocol::Provider::Codex, protocol::CheckState::Failed),
                                  preferences_status(protocol::Provider::Pi, protocol::CheckState::Passed),
                                  preferences_status(protocol::Provider::Claude, protocol::CheckState::Passed)}});
  EXPECT_EQ(Preferences::load(file).provider, protocol::Provider::Claude);
  EXPECT_EQ(h.read([](const Ai& ai, fendrel::App&) { return ai.threads[0].provider; }), protocol::Provider::Claude);
}

}  // namespace
}  // namespace desktop::ai
