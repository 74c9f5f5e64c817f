// The options picker's and the workspace footer's rules as tables: names,
// effort levels, the model filter, the mode and permission tables per
// agent, the fitting of choices to another agent, recent models, folders,
// the branch filter and the commit-message writer.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/options/options.h"
#include "desktop/ai/workspace.h"
#include "panel_fixture.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
using protocol::Mode;
using protocol::Permission;
using protocol::Provider;

// The trailing defaults let a test give only what matters to it. fallback is the default effort,
// and leaving it out keeps it unset, which is not the same as an empty name.
protocol::ModelOption model(std::string id, std::string label, std::string description = {},
                            std::vector<std::string> efforts = {}, std::optional<std::string> fallback = {}) {
  protocol::ModelOption made;
  made.id = std::move(id);
  made.label = std::move(label);
  made.description = std::move(description);
  made.efforts = std::move(efforts);
  made.default_effort = std::move(fallback);
  return made;
}

// The positions matter: the row numbers expected by VisibleRowsForASearch index this list. The
// three models differ in efforts on purpose: the first has a default, the second has levels but no
// default, the third has no levels.
const std::vector<protocol::ModelOption>& catalogue() {
  static const std::vector<protocol::ModelOption> models = {
      model("claude-sonnet-4-5", "claude-sonnet", "Balanced", {"low", "medium", "high"}, "medium"),
      model("opus", "Opus", "Deepest reasoning", {"low", "high", "xhigh"}),
      model("haiku", "haiku", "", {}),
  };
  return models;
}

TEST(OptionsNames, DisplayNameAndEffortLabel) {
  struct Case {
    const char* text;
    const char* shown;
  };
  // Hyphens and spaces both separate words, and empty words between them are dropped, so "  a--b "
  // gives "A B" and "---" gives nothing. A dot is kept, as in "Gpt 5.1 Codex".
  for (const Case& c : std::vector<Case>{{"claude-sonnet-4-5", "Claude Sonnet 4 5"},
                                         {"gpt-5.1-codex", "Gpt 5.1 Codex"},
                                         {"  a--b ", "A B"},
                                         {"", ""},
                                         {"a-b c", "A B C"},
                                         {"x--y", "X Y"},
                                         {"---", ""}})
    EXPECT_EQ(options::display_name(c.text), c.shown) << c.text;
  // "xhigh" has a wording of its own; the others just get a capital letter.
  for (const Case& c : std::vector<Case>{{"xhigh", "Extra high"}, {"medium", "Medium"}, {"max", "Max"}, {"", ""}})
    EXPECT_EQ(options::effort_label(c.text), c.shown) << c.text;
}

TEST(OptionsNames, CatalogueTextsBecomeOneBoundedLine) {
  // The literal is split after \x7f because "d" is a hex digit and would be read as part of the
  // escape. Line break, tab and DEL each become a space.
  EXPECT_EQ(options::one_line("a\nb\tc\x7f" "d"), "a b c d");
  // A C1 control (U+0085) and a byte that is not UTF-8.
  EXPECT_EQ(options::one_line("x\xC2\x85y\xFFz"), "x y\xEF\xBF\xBDz");
  // The limit counts bytes, and a text of exactly that length is left whole.
  EXPECT_EQ(options::one_line("abcdef", 6), "abcdef");
  // The ellipsis takes three bytes of the limit itself, so six bytes leave room for three letters.
  EXPECT_EQ(options::one_line("abcdefg", 6), "abc…");
  // A cut never splits a character.
  EXPECT_EQ(options::one_line("ab\xC3\xA9\xC3\xA9xyz", 7), "ab\xC3\xA9…");
  // After the ellipsis three bytes are left. "ab" fits, but the two-byte letter after it would
  // need four, so it is dropped whole and the result is five bytes long.
  EXPECT_EQ(options::one_line("ab\xC3\xA9\xC3\xA9xyz", 6), "ab…");
  // Called without a limit, so this checks the default one: 160 bytes with the ellipsis included.
  const std::string huge(100 * 1024, 'm');
  const std::string shown = options::one_line(huge);
  EXPECT_LE(shown.size(), 160u);
  EXPECT_TRUE(shown.ends_with("…"));
}

TEST(OptionsModels, VisibleRowsForASearch) {
  using Rows = std::vector<std::optional<std::size_t>>;
  struct Case {
    const char* query;
    Rows rows;
  };
  // nullopt stands for the row that leaves the model to the provider; it comes first and is
  // searched by its own name. A blank query filters nothing. "deepest" is found in a description,
  // and "o" leaves out haiku, which has no such letter in its id or label.
  const std::vector<Case> cases = {
      {"", {std::nullopt, 0, 1, 2}},
      {"   ", {std::nullopt, 0, 1, 2}},
      {"def", {std::nullopt}},
      {"Provider Default", {std::nullopt}},
      {"xyz", {}},
      // Trimmed and lower-cased; the display name "Claude Sonnet" matches.
      {"  Claude Sonnet ", {0}},
      {"deepest", {1}},
      {"HAIKU", {2}},
      {"o", {std::nullopt, 0, 1}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(options::visible_models(catalogue(), c.query), c.rows) << "'" << c.query << "'";
}

TEST(OptionsModels, EffortLevels) {
  struct Case {
    std::optional<std::string> model;
    std::optional<std::string> effort;
    std::pair<std::size_t, std::size_t> level;
  };
  // The pair is the level's place, counted from 1, and the number of levels. "high" is the third
  // of three; with no choice the default "medium" gives 2. Place 0 means no level is known, as for
  // "max", which this model does not offer. An unknown or unset model has no levels at all, so {0,
  // 0}.
  const std::vector<Case> cases = {
      {"claude-sonnet-4-5", "high", {3, 3}},
      {"claude-sonnet-4-5", std::nullopt, {2, 3}},  // its default, medium
      {"claude-sonnet-4-5", "max", {0, 3}},
      {"opus", std::nullopt, {0, 3}},  // no default effort
      {"opus", "xhigh", {3, 3}},
      {"haiku", "low", {0, 0}},
      {"gone", "low", {0, 0}},
      {std::nullopt, "low", {0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(options::effort_level(catalogue(), c.model, c.effort), c.level)
        << c.model.value_or("-") << " " << c.effort.value_or("-");
}

TEST(OptionsTables, ModesAndPermissionsPerAgent) {
  struct Case {
    Provider provider;
    std::vector<Mode> modes;
    std::vector<std::string> labels;
  };
  // The labels are compared in order as well as by content. The same permission can read
  // differently by agent: Codex calls its levels "Workspace" and "Auto-review" where others say
  // "Ask for approval" and "Auto".
  const std::vector<Case> cases = {
      {Provider::Codex, {Mode::Agent, Mode::Plan}, {"Workspace", "Read only", "Auto-review", "Full access"}},
      {Provider::Claude,
       {Mode::Agent, Mode::Plan},
       {"Ask for approval", "Accept edits", "Auto", "Don't ask", "Full access"}},
      {Provider::Cursor, {Mode::Agent, Mode::Plan, Mode::Ask}, {"Ask for approval", "Full access"}},
      {Provider::Grok, {Mode::Agent, Mode::Plan}, {"Ask for approval", "Auto", "Full access"}},
      {Provider::Antigravity, {Mode::Agent, Mode::Plan}, {"Ask for approval", "Accept edits", "Full access"}},
      {Provider::Pi, {Mode::Agent, Mode::Plan}, {"Ask for approval", "Accept edits", "Full access"}},
      {Provider::Omp, {Mode::Agent, Mode::Plan}, {"Ask for approval", "Accept edits", "Full access"}},
      {Provider::Opencode, {Mode::Agent, Mode::Plan}, {"Ask for approval", "Accept edits", "Full access"}},
      {Provider::Muse, {Mode::Agent}, {"Ask for approval", "Full access"}},
  };
  for (const Case& c : cases) {
    const std::span<const Mode> modes = options::modes(c.provider);
    EXPECT_EQ(std::vector<Mode>(modes.begin(), modes.end()), c.modes) << protocol::display_name(c.provider);
    std::vector<std::string> labels;
    for (const Permission permission : options::permissions(c.provider)) {
      labels.emplace_back(options::permission_label(c.provider, permission));
      // Every permission an agent offers must have both explanations, so a permission added to an
      // agent's table without its texts fails here.
      EXPECT_FALSE(options::permission_note(c.provider, permission).empty());
      EXPECT_FALSE(options::permission_text(c.provider, permission).empty());
    }
    EXPECT_EQ(labels, c.labels) << protocol::display_name(c.provider);
  }
  // Two exact wordings, since the loop above checks only that the texts are not empty.
  EXPECT_EQ(options::permission_note(Provider::Pi, Permission::Standard), "Ask before commands, edits, and other tools");
  EXPECT_EQ(options::permission_text(Provider::Omp, Permission::AcceptEdits),
            "Allow file edits and MCP tools automatically. Ask before commands.");
}

// A choice made for one agent that another lacks is never sent to it.
TEST(OptionsTables, ChoicesFitTheNewAgent) {
  struct Case {
    Mode mode;
    Permission permission;
    Provider to;
    Mode mode_after;
    Permission permission_after;
    bool noted;
  };
  // Mode and permission are fitted separately. Claude has no Ask mode, so it becomes Agent. Codex
  // keeps Plan but has no DontAsk, so that falls back to Standard. Muse has no Plan yet keeps
  // FullAccess. A choice the new agent offers stays as it is and gives no note.
  const std::vector<Case> cases = {
      {Mode::Ask, Permission::Standard, Provider::Claude, Mode::Agent, Permission::Standard, true},
      {Mode::Ask, Permission::Standard, Provider::Cursor, Mode::Ask, Permission::Standard, false},
      {Mode::Plan, Permission::DontAsk, Provider::Codex, Mode::Plan, Permission::Standard, true},
      {Mode::Plan, Permission::FullAccess, Provider::Muse, Mode::Agent, Permission::FullAccess, true},
      {Mode::Agent, Permission::ReadOnly, Provider::Codex, Mode::Agent, Permission::ReadOnly, false},
      {Mode::Agent, Permission::Auto, Provider::Grok, Mode::Agent, Permission::Auto, false},
  };
  for (const Case& c : cases) {
    protocol::SessionOptions chosen;
    chosen.mode = c.mode;
    chosen.permission = c.permission;
    // fit changes the options in place and returns what it had to replace, from which the note is
    // made.
    const options::Fitted fitted = options::fit(chosen, c.to);
    EXPECT_EQ(chosen.mode, c.mode_after) << protocol::display_name(c.to);
    EXPECT_EQ(chosen.permission, c.permission_after) << protocol::display_name(c.to);
    EXPECT_EQ(options::fitted_note(fitted, c.to).has_value(), c.noted) << protocol::display_name(c.to);
  }
  // The first flag stands for the mode, the second for the permission; here only the mode was
  // replaced.
  EXPECT_EQ(options::fitted_note({true, false}, Provider::Claude), "Claude Code has no such mode: the thread now uses Agent.");
}

TEST(OptionsTables, ToggleLabel) {
  struct Case {
    Provider provider;
    std::optional<std::string> effort;
    std::optional<std::string> tier;
    Mode mode;
    Permission permission;
    const char* label;
  };
  // The effort follows the model name directly, the other parts after a dot. Defaults are left
  // out: the tier "default", the Agent mode, the Standard permission. A mode other than Agent
  // takes the permission's place, so Plan with FullAccess shows only "Plan".
  const std::vector<Case> cases = {
      {Provider::Claude, "high", std::nullopt, Mode::Plan, Permission::FullAccess, "Opus High · Plan"},
      {Provider::Codex, std::nullopt, "fast", Mode::Agent, Permission::Auto, "Opus · Fast · Auto-review"},
      {Provider::Codex, "xhigh", "default", Mode::Agent, Permission::Standard, "Opus Extra high"},
      {Provider::Cursor, std::nullopt, std::nullopt, Mode::Ask, Permission::FullAccess, "Opus · Ask"},
  };
  for (const Case& c : cases) {
    protocol::SessionOptions chosen;
    chosen.effort = c.effort;
    chosen.tier = c.tier;
    chosen.mode = c.mode;
    chosen.permission = c.permission;
    EXPECT_EQ(options::toggle_label(c.provider, chosen, "Opus"), c.label);
  }
}

TEST(WorkspaceRules, BranchFilterAndAddresses) {
  const std::vector<std::string> branches = {"main", "feature/x", "my-feat", "release"};
  // The query is trimmed and its case ignored, and a match may lie anywhere in the name. The
  // branches keep their order.
  EXPECT_EQ(workspace::visible_branches(branches, "  FEAT "), (std::vector<std::string>{"feature/x", "my-feat"}));
  EXPECT_EQ(workspace::visible_branches(branches, "   "), branches);
  EXPECT_TRUE(workspace::visible_branches(branches, "zzz").empty());
  EXPECT_TRUE(workspace::opens("https://github.com/o/r/issues/1"));
  EXPECT_TRUE(workspace::opens("https://github.com/"));
  for (const char* refused : {"http://github.com/o/r", "file:///etc/passwd", "javascript:alert(1)", "https://", "",
                              "https://github.com", "https://github.com.evil.example/o/r", "https://example.com/o/r",
                              "https://gist.github.com/o/1", "HTTPS://GITHUB.COM/o/r"})
    EXPECT_FALSE(workspace::opens(refused)) << refused;
  // A trailing or doubled slash makes no difference, but the whole path must agree: "/p/ab" merely
  // begins with "/p/a".
  EXPECT_TRUE(workspace::same_folder("/p/a/", "/p/a"));
  EXPECT_TRUE(workspace::same_folder("/p//a", "/p/a"));
  EXPECT_FALSE(workspace::same_folder("/p/ab", "/p/a"));
}

// The panel's own questions, over a panel on the fake engine.
struct OptionsPanel : ::testing::Test {
  testing::PanelHarness h;
  void SetUp() override { h.open("/tmp/tavrolith-options-project"); }
  // These come on top of the one thread that open() makes, so add_threads(8) gives nine.
  void add_threads(std::size_t count) {
    h.update([&](Ai& ai, fendrel::Window& window, Ai::Cx& cx) {
      for (std::size_t i = 0; i < count; ++i)
        ai.add_thread(fendrel::SharedString("t"), window, cx);
    });
  }
};

TEST_F(OptionsPanel, RecentModelsNewestFirstEachOnceAtMostSix) {
  add_threads(8);
  const auto recent = h.update([](Ai& ai, fendrel::Window&, Ai::Cx&) {
    // Nine threads: seven distinct models, one repeated, one without.
    const std::vector<std::pair<Provider, std::optional<std::string>>> picks = {
        {Provider::Claude, "a"}, {Provider::Claude, "b"}, {Provider::Codex, "a"},
        {Provider::Claude, "a"}, {Provider::Claude, std::nullopt}, {Provider::Claude, "c"},
        {Provider::Claude, "d"}, {Provider::Claude, "e"}, {Provider::Claude, "f"}};
    // picks is indexed by the thread's position, so it needs as many entries as the panel has
    // threads. Changing the count passed to add_threads means changing the list too.
    for (std::size_t i = 0; i < ai.threads.size(); ++i) {
      ai.threads[i].provider = picks[i].first;
      ai.threads[i].options.model = picks[i].second;
      // Equal times keep the list's order; the two newest lead.
      ai.threads[i].activity = i < 2 ? 200 - static_cast<std::int64_t>(i) : 100;
    }
    return options::recent_models(ai.threads);
  });
  // A model counts once per agent, so "a" appears for Claude and again for Codex. The repeat at
  // position 3 and the thread without a model take no place, which leaves seven; "f", the last of
  // them, falls off at the limit of six.
  const std::vector<std::pair<Provider, std::string>> expected = {
      {Provider::Claude, "a"}, {Provider::Claude, "b"}, {Provider::Codex, "a"},
      {Provider::Claude, "c"}, {Provider::Claude, "d"}, {Provider::Claude, "e"}};
  EXPECT_EQ(recent, expected);
}

TEST_F(OptionsPanel, RunningInComparesFoldersByComponent) {
  add_threads(1);
  struct Case {
    const char* folder;
    bool running;
  };
  // A folder inside the worktree does not count as the worktree, nor does a name that only starts
  // the same. The project folder is not running either, though the busy thread belongs to this
  // panel: its worktree is what counts.
  const std::vector<Case> cases = {{"/p/a", true},  {"/p/a/", true},  {"/p//a", true},
                                   {"/p/a/b", false}, {"/p/ab", false}, {"/tmp/tavrolith-options-project", false}};
  for (const Case& c : cases) {
    const bool running = h.update([&](Ai& ai, fendrel::Window&, Ai::Cx&) {
      // Set again in each round, because the update has to return the answer for that round's
      // folder. The other thread stays idle, so only this one can make the result true.
      ai.threads[1].worktree = engine::worktrees::Worktree{"/p/a", "/p/a", "/p", "tavrolith/x", "abc"};
      ai.threads[1].busy = true;
      return ai.running_in(c.folder);
    });
    EXPECT_EQ(running, c.running) << c.folder;
  }
}

TEST_F(OptionsPanel, WriterPerAgent) {
  struct Case {
    Provider provider;
    std::optional<std::string> chosen;
    std::string reported;
    bool present;
    std::optional<std::string> model;
  };
  // A chosen model wins over the reported one, and an unset choice falls back to the report unless
  // that is empty. A choice of "" is still a choice: it stays "" and "opus" is not used. Cursor
  // and Grok give no writer, whatever their models are.
  const std::vector<Case> cases = {
      {Provider::Cursor, "m", "r", false, std::nullopt},
      {Provider::Codex, std::nullopt, "", true, std::nullopt},
      {Provider::Codex, std::nullopt, "gpt-5", true, "gpt-5"},
      {Provider::Claude, "", "opus", true, ""},
      {Provider::Claude, "sonnet", "opus", true, "sonnet"},
      {Provider::Grok, std::nullopt, "g", false, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto written = h.update([&](Ai& ai, fendrel::Window&, Ai::Cx&) {
      Thread& thread = ai.threads[ai.selected];
      thread.provider = c.provider;
      thread.options.model = c.chosen;
      thread.model = c.reported;
      return ai.writer();
    });
    // Stops the test on a mismatch, so the checks below run only for a case that expects a writer
    // and got one.
    ASSERT_EQ(written.has_value(), c.present) << protocol::display_name(c.provider);
    if (written) {
      EXPECT_EQ(written->first, c.provider);
      EXPECT_EQ(written->second, c.model);
    }
  }
}

// A catalogue of ten thousand models with a 100 KB id filters and names
// its rows without trouble.
TEST_F(OptionsPanel, HugeCatalogueFilters) {
  std::vector<protocol::ModelOption> many;
  many.reserve(10000);
  for (int i = 0; i < 10000; ++i)
    many.push_back(model("m-" + std::to_string(i), "model " + std::to_string(i), "d"));
  // One huge id in the middle of the list, so that the searches below have to pass over it.
  many[17].id = std::string(100 * 1024, 'q');
  // The numbers end at 9999, so no longer number contains this one and exactly one label matches.
  EXPECT_EQ(options::visible_models(many, "model 9999").size(), 1u);
  // All ten thousand models and the row for the provider's default.
  EXPECT_EQ(options::visible_models(many, "").size(), 10001u);
  // The name shown for the huge id is cut to the default limit, so a row's text stays short
  // whatever the agent reports.
  EXPECT_LE(options::one_line(many[17].id).size(), 160u);
}

}  // namespace
}  // namespace desktop::ai
