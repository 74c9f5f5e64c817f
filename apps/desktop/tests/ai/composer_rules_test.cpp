// The composer's text and key rules as tables: markdown list editing, the
// key routing, the prompt recall, the slash query and rows, the send
// button, the layout rules, the error card and the paperclip menu.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/composer/composer.h"
#include "desktop/ai/composer/markdown_lists.h"
#include "desktop/ai/composer/slash.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
using markdown_lists::IndentEdit;
using markdown_lists::ListEdit;
using markdown_lists::Prefix;

TEST(ComposerLists, ListPrefixRecognisesItemsAndTheirNext) {
  struct Case {
    const char* line;
    // `content` counts the bytes before the item's text and `next` is the marker a following item
    // would get. For "  3) step" that is two spaces, "3)" and one space, so 5, and the next marker
    // is "  4) " with the indentation kept.
    std::optional<Prefix> prefix;
  };
  // Numbers are read by value, so "09." leads to "10." and "007." to "8.". Nine digits are
  // accepted and ten are not. Extra spaces after a bullet count towards `content` but shrink to
  // one in `next`. A ticked box continues as an unticked one, and a box counts only when it is
  // followed by a space or the line's end: "- [ ]x" is a plain bullet with content 2. A tab before
  // the marker makes the line no item.
  const Case cases[] = {
      {"- item", Prefix{2, "- "}},
      {"* a", Prefix{2, "* "}},
      {"+ a", Prefix{2, "+ "}},
      {"-", Prefix{1, "- "}},
      {"1.", Prefix{2, "2. "}},
      {"3) step", Prefix{3, "4) "}},
      {"  3) step", Prefix{5, "  4) "}},
      {"9. nine", Prefix{3, "10. "}},
      {"09. nine", Prefix{4, "10. "}},
      {"007. bond", Prefix{5, "8. "}},
      {"123456789. big", Prefix{11, "123456790. "}},
      {"1234567890. too long", std::nullopt},
      {"-    wide", Prefix{5, "- "}},
      {"- [x] done", Prefix{6, "- [ ] "}},
      {"  * [X] done", Prefix{8, "  * [ ] "}},
      {"- [ ]", Prefix{5, "- [ ] "}},
      {"- [ ]x", Prefix{2, "- "}},
      {"- [y] no box", Prefix{2, "- "}},
      {"-item", std::nullopt},
      {"---", std::nullopt},
      {"**bold**", std::nullopt},
      {"1.5 litres", std::nullopt},
      {"\t- tabbed", std::nullopt},
      {"   ", std::nullopt},
      {"", std::nullopt},
      {"plain text", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(markdown_lists::list_prefix(c.line), c.prefix);
  }
  // A thousand leading spaces are one pass, kept as the indentation.
  const std::string deep = std::string(1000, ' ') + "- a";
  const std::optional<Prefix> far = markdown_lists::list_prefix(deep);
  // Stops the test before the result is dereferenced.
  ASSERT_TRUE(far);
  // 1000 spaces, the dash and one space make 1002.
  EXPECT_EQ(far->content, 1002u);
  EXPECT_EQ(far->next, std::string(1000, ' ') + "- ");
}

// A position is in code when an odd number of fence lines comes before it. Backtick and tilde
// fences are counted together, so "~~~" closes a block that "```" opened.
TEST(ComposerLists, InCodeCountsFenceLinesOfEitherKind) {
  struct Case {
    const char* text;
    bool code;
  };
  // Two backticks are too few for a fence. Leading spaces, a language name and a carriage return
  // at the line's end do not stop a line from being one.
  const Case cases[] = {
      {"- a\n", false},
      {"```\n", true},
      {"```rust\n", true},
      {"  ```\n", true},
      {"~~~\n", true},
      {"```\ncode\n```\n", false},
      {"```\ncode\n~~~\n", false},
      {"``\n", false},
      {"```\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The item is added after the fences and the position is the start of its line, so the answer
    // depends on what comes before the item and not on the item itself.
    const std::string text = std::string(c.text) + "- x";
    EXPECT_EQ(markdown_lists::in_code(text, std::string(c.text).size()), c.code);
  }
}

TEST(ComposerLists, NewlineEditContinuesOrEndsTheList) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t cursor;
    // An edit holds the start and end of the bytes to replace and the text to put there. Equal
    // bounds mean a pure insertion at the caret. No edit means the list rules do not apply to this
    // Enter.
    std::optional<ListEdit> edit;
  };
  // In "- a\n- " the second line starts at byte 4 and has a marker but no text, so bytes 4 to 6
  // are removed and the list ends. In "- ab" with the caret at 3, the insertion goes between "a"
  // and "b", which moves "b" into the new item. A caret before the item's content gets no edit,
  // since continuing there would split the marker.
  const Case cases[] = {
      {"bullet at its end", "- item", 6, ListEdit{6, 6, "\n- "}},
      {"text after the caret moves into the new item", "- ab", 3, ListEdit{3, 3, "\n- "}},
      {"numbered", "3) step", 7, ListEdit{7, 7, "\n4) "}},
      {"past nine", "9. x", 4, ListEdit{4, 4, "\n10. "}},
      {"leading zeros", "007. x", 6, ListEdit{6, 6, "\n8. "}},
      {"task box", "  * [x] done", 12, ListEdit{12, 12, "\n  * [ ] "}},
      {"second line of a list", "- a\n- b", 7, ListEdit{7, 7, "\n- "}},
      // Ending the list: the line is emptied, indentation and all, and no
      // new line is made.
      {"empty item ends the list", "- a\n- ", 6, ListEdit{4, 6, ""}},
      {"empty task item", "- [ ]", 5, ListEdit{0, 5, ""}},
      {"indented empty item keeps no indentation", "- a\n  - ", 8, ListEdit{4, 8, ""}},
      {"caret inside the marker", "1. x", 1, std::nullopt},
      {"caret before the content", "- x", 1, std::nullopt},
      {"not a list", "hello", 5, std::nullopt},
      {"after an unclosed fence", "```\n- a", 7, std::nullopt},
      {"after a tilde fence", "~~~\n- a", 7, std::nullopt},
      {"after a closed fence", "```\nx\n```\n- a", 13, ListEdit{13, 13, "\n- "}},
      {"caret past the end", "- a", 9, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(markdown_lists::newline_edit(c.text, c.cursor), c.edit);
  }
  // Not valid UTF-8 before the caret: an answer, no crash.
  const std::string broken = "- \xff\xfe";
  // The two invalid bytes count as text, so the item is not empty and the list goes on at byte 4.
  EXPECT_EQ(markdown_lists::newline_edit(broken, broken.size()), (ListEdit{4, 4, "\n- "}));
}

// An edit holds the new text, the start and end of the lines it replaces, then the new selection's
// start and end.
TEST(ComposerLists, IndentEditMovesWholeItems) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t start;
    std::size_t end;
    bool outdent;
    std::optional<IndentEdit> edit;
  };
  // Indenting adds two spaces to each line. For two items selected as 0 to 7, the start passes one
  // insertion and becomes 2, and the end passes both and becomes 11. Outdenting removes up to two
  // spaces, and a caret at 1 in "  - a" stops at 0 instead of going below the line's start. One
  // selected line that is not an item, even a blank one, cancels the whole edit.
  const Case cases[] = {
      {"one item, caret", "- a", 3, 3, false, IndentEdit{"  - a", 0, 3, 5, 5}},
      {"two selected items", "- a\n- b", 0, 7, false, IndentEdit{"  - a\n  - b", 0, 7, 2, 11}},
      {"a selection ending at a line start leaves that line", "- a\n- b", 0, 4, false,
       IndentEdit{"  - a", 0, 3, 2, 6}},
      {"outdent", "  - a", 5, 5, true, IndentEdit{"- a", 0, 5, 3, 3}},
      {"outdent by one space", " - a", 4, 4, true, IndentEdit{"- a", 0, 4, 3, 3}},
      {"outdent without indentation still edits", "- a", 1, 1, true, IndentEdit{"- a", 0, 3, 1, 1}},
      {"outdent never moves before the line", "  - a", 1, 1, true, IndentEdit{"- a", 0, 5, 0, 0}},
      {"a plain line among items", "- a\ntext", 0, 8, false, std::nullopt},
      {"a blank line between items", "- a\n\n- b", 0, 8, false, std::nullopt},
      {"inside a fence", "```\n- a", 7, 7, false, std::nullopt},
      {"not a list", "plain", 2, 2, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(markdown_lists::indent_edit(c.text, c.start, c.end, c.outdent), c.edit);
  }
}

TEST(ComposerLists, BigDraftsGiveTheirAnswer) {
  // A draft of 100,000 lines: the caret's line decides; the fences before
  // it are counted once.
  std::string big;
  // Each round adds 5 bytes, so the last item starts at byte 500,000 and the caret below sits at
  // 500,006.
  for (int i = 0; i < 100000; ++i)
    big += "line\n";
  big += "- last";
  EXPECT_EQ(markdown_lists::newline_edit(big, big.size()), (ListEdit{big.size(), big.size(), "\n- "}));
  // Byte 3 lies inside the first "line", which is no item, so the list item at the end of the
  // draft must not matter.
  EXPECT_FALSE(markdown_lists::newline_edit(big, 3));
}

// The router only chooses an operation from the state and the key. The flag beside the operation
// tells apart keys that share one: with the slash menu open, enter is true when there are rows to
// choose from and false when there are none.
TEST(ComposerKeys, RouteKeyTable) {
  using composer::KeyState;
  using composer::Operation;
  using composer::Routed;
  // The parse result is dereferenced unchecked, so each key name in the table must be one that
  // parses.
  const auto key = [](const char* text) { return *fendrel::Keystroke::parse(text); };
  struct Case {
    const char* name;
    KeyState state;
    const char* key;
    Routed routed;
  };
  const KeyState idle;
  // Most states up to `prompt_edit` also set the flag of something lower in the order: mentions
  // with slash, the stash with a queued edit, a queued edit with a prompt edit, a prompt edit with
  // a marked selection. The expected operation therefore proves which one wins, not just that each
  // one works alone.
  KeyState mentions = idle;
  mentions.mentions = true;
  mentions.slash = true;
  KeyState slash = idle;
  slash.slash = true;
  KeyState slash_rows = slash;
  slash_rows.slash_rows = true;
  KeyState stash = idle;
  stash.stash_open = true;
  stash.queue_edit = true;
  KeyState queued_edit = idle;
  queued_edit.queue_edit = true;
  queued_edit.prompt_edit = true;
  KeyState prompt_edit = idle;
  prompt_edit.prompt_edit = true;
  prompt_edit.marked = true;
  KeyState marked = idle;
  marked.marked = true;
  // Steering needs a running turn, a turn that accepts it, and something to send, either a draft
  // or a queued message. The variants below each take away one of these, apart from `steer_queue`,
  // which swaps the draft for a queued message.
  KeyState steer = idle;
  steer.busy = true;
  steer.steerable = true;
  steer.draft = true;
  KeyState steer_queue = steer;
  steer_queue.draft = false;
  steer_queue.queued = true;
  KeyState steer_nothing = steer;
  steer_nothing.draft = false;
  KeyState busy_unsteerable = steer;
  busy_unsteerable.steerable = false;
  KeyState steerable_idle = steer;
  steerable_idle.busy = false;
  // When steering is not possible, control-enter gives `None`, not `ListKeys`, so the list rules
  // do not see it as an ordinary Enter. An extra modifier makes it a different key:
  // control-alt-enter and control-shift-s both go to the list keys.
  const Case cases[] = {
      {"the mention picker takes every key first", mentions, "escape", {Operation::MentionKeys, false}},
      {"slash: down moves", slash, "down", {Operation::SlashKeys, true}},
      {"slash: escape closes", slash, "escape", {Operation::SlashKeys, true}},
      {"slash: enter with rows chooses", slash_rows, "enter", {Operation::SlashKeys, true}},
      {"slash: enter without rows sends", slash, "enter", {Operation::SlashKeys, false}},
      {"slash: control-s does not stash", slash_rows, "ctrl-s", {Operation::SlashKeys, false}},
      {"slash: control-enter does not steer", slash_rows, "ctrl-enter", {Operation::SlashKeys, false}},
      {"escape closes the stash first", stash, "escape", {Operation::CloseStash, true}},
      {"then cancels a queued edit", queued_edit, "escape", {Operation::CancelQueueEdit, true}},
      {"then a prompt edit", prompt_edit, "escape", {Operation::CancelPromptEdit, true}},
      {"then the thread selection", marked, "escape", {Operation::ClearSelection, true}},
      {"with shift too", marked, "shift-escape", {Operation::ClearSelection, true}},
      {"escape with nothing open goes on", idle, "escape", {Operation::ListKeys, false}},
      {"control-s stashes", idle, "ctrl-s", {Operation::Stash, true}},
      {"control-shift-s is a key like others", idle, "ctrl-shift-s", {Operation::ListKeys, false}},
      {"control-enter steers with a draft", steer, "ctrl-enter", {Operation::Steer, true}},
      {"or with the first queued message", steer_queue, "ctrl-enter", {Operation::Steer, true}},
      {"nothing to steer: the input sends", steer_nothing, "ctrl-enter", {Operation::None, false}},
      {"a turn that takes no steer", busy_unsteerable, "ctrl-enter", {Operation::None, false}},
      {"no turn: sends like enter", steerable_idle, "ctrl-enter", {Operation::None, false}},
      {"control-alt-enter is a key like others", steer, "ctrl-alt-enter", {Operation::ListKeys, false}},
      {"shift-enter goes to the list keys", idle, "shift-enter", {Operation::ListKeys, false}},
      {"tab too", idle, "tab", {Operation::ListKeys, false}},
      {"up goes to the lists, then the recall", idle, "up", {Operation::ListKeys, false}},
      {"a letter", steer, "a", {Operation::ListKeys, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(composer::route_key(c.state, key(c.key)), c.routed);
  }
}

// The role defaults to the user's because only those messages enter the recall history; the
// assistant's reply is passed explicitly to show that it is left out.
Message composer_prompt(std::string text, Role role = Role::User) {
  Message message;
  message.role = role;
  message.body = fendrel::SharedString(std::move(text));
  return message;
}

TEST(ComposerKeys, RecallStepTable) {
  const std::vector<Message> messages = {
      composer_prompt("  first  "), composer_prompt("a reply", Role::Assistant), composer_prompt("   "),
      composer_prompt("second"),    composer_prompt("second"),                   composer_prompt("two\nlines"),
  };
  // Ten earlier messages are not loaded.
  const std::vector<composer::Recalled> history = composer::recall_history(messages, 10);
  // Of six messages three remain. The reply and the blank prompt are dropped, and the two equal
  // prompts become one. Numbers include the ten messages that are not loaded, so the kept ones at
  // positions 0, 4 and 5 are 10, 14 and 15.
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].message, 10u);
  EXPECT_EQ(history[0].text, "first");
  EXPECT_EQ(history[1].message, 14u) << "equal neighbours merge into the later one";
  EXPECT_EQ(history[2].text, "two\nlines");

  using composer::RecallStep;
  struct Case {
    const char* name;
    // The input's text, its selection start and end, and the number of the message recalled last,
    // if any. That number is a message's, not an index into the history.
    composer::RecallInput input;
    bool up;
    std::optional<RecallStep> step;
  };
  // "two\nlines" breaks at byte 3, so a caret at 2 is on the first line and one at 6 or 9 on the
  // last. Up recalls only from the first line and down only from the last; elsewhere the key moves
  // the caret. A position counts while the input still equals that message's text: "second!" no
  // longer matches message 14, so the key is left alone.
  const Case cases[] = {
      {"up in an empty input brings the newest", {"", 0, 0, std::nullopt}, true, RecallStep{15, "two\nlines"}},
      {"up on the first line of a recalled two-line prompt", {"two\nlines", 2, 2, 15}, true, RecallStep{14, "second"}},
      {"up on its second line moves the caret", {"two\nlines", 6, 6, 15}, true, std::nullopt},
      {"down on its first line moves the caret", {"two\nlines", 2, 2, 15}, false, std::nullopt},
      {"down on its last line runs past the newest", {"two\nlines", 9, 9, 15}, false, RecallStep{std::nullopt, ""}},
      {"up again", {"second", 6, 6, 14}, true, RecallStep{10, "first"}},
      {"at the oldest the key goes on", {"first", 5, 5, 10}, true, std::nullopt},
      {"down steps newer", {"first", 5, 5, 10}, false, RecallStep{14, "second"}},
      {"an edited recall no longer counts", {"second!", 7, 7, 14}, true, std::nullopt},
      {"a typed draft is left alone", {"typing", 6, 6, std::nullopt}, true, std::nullopt},
      {"down without a position goes on", {"", 0, 0, std::nullopt}, false, std::nullopt},
      {"a stale position with an empty input starts over", {"", 0, 0, 99}, true, RecallStep{15, "two\nlines"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(composer::recall_step(history, c.input, c.up), c.step);
  }
  EXPECT_FALSE(composer::recall_step({}, {"", 0, 0, std::nullopt}, true)) << "an empty history leaves the key";

  // A recalled prompt of 1 MB comes back whole.
  const std::vector<Message> big = {composer_prompt(std::string(1 << 20, 'x'))};
  const std::vector<composer::Recalled> big_history = composer::recall_history(big, 0);
  const std::optional<RecallStep> back = composer::recall_step(big_history, {"", 0, 0, std::nullopt}, true);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->text.size(), std::size_t{1} << 20);
}

TEST(ComposerSlash, TypedReadsTheQuery) {
  struct Case {
    std::string text;
    std::size_t cursor;
    // The lower-cased word between the slash and the caret, or nothing when the menu should not be
    // open. A lone slash gives a query with no letters, which is different from no query.
    std::optional<std::string> query;
  };
  // The slash must be the first byte, and the caret must come after it with no space between. A
  // no-break space ends the word as well. Cursors count bytes: "é" takes two, so "/café" ends at
  // 6, and 5 falls inside the character and gives nothing. Bytes that are not valid UTF-8 are
  // passed through unchanged.
  const Case cases[] = {
      {"/", 1, ""},
      {"/Rev", 4, "rev"},
      {"/rev fix the parser", 4, "rev"},
      {"/fix ", 5, std::nullopt},
      {"/fix the", 8, std::nullopt},
      {"a /fix", 6, std::nullopt},
      {" /fix", 5, std::nullopt},
      {"/fix", 0, std::nullopt},
      {"/a\u00a0b", 5, std::nullopt},
      {"/caf\u00e9", 6, "caf\u00e9"},
      {"/caf\u00e9", 5, std::nullopt},
      {"/\xff\xfe", 3, "\xff\xfe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(slash::typed(c.text, c.cursor), c.query);
  }
  // The query has no length limit that a long word would run into here.
  const std::string long_query = "/" + std::string(10000, 'q');
  EXPECT_EQ(slash::typed(long_query, long_query.size()), std::string(10000, 'q'));
}

// Enabled and without a path unless told otherwise, so a table row names just the property that
// decides whether it is listed.
protocol::Capability composer_capability(std::string name, protocol::CapabilityKind kind, bool enabled = true,
                                         std::optional<std::filesystem::path> path = std::nullopt) {
  protocol::Capability capability;
  capability.name = std::move(name);
  capability.kind = kind;
  capability.enabled = enabled;
  capability.path = std::move(path);
  return capability;
}

// Reduces rows to their names, which keeps order in the comparison: a right set in the wrong order
// fails too.
std::vector<std::string> composer_names(const std::vector<protocol::Capability>& rows) {
  std::vector<std::string> names;
  for (const protocol::Capability& row : rows)
    names.push_back(row.name);
  return names;
}

TEST(ComposerSlash, RowsComeFromTheLiveListOrTheCatalogue) {
  using K = protocol::CapabilityKind;
  // The second entry is disabled and not a command, yet it is expected in the rows. The live list
  // is filtered by the query alone, not by kind or enabled state.
  const std::vector<protocol::Capability> live = {composer_capability("Review", K::Command),
                                                  composer_capability("mcp-thing", K::Mcp, false)};
  protocol::CapabilityCatalog catalogue;
  // One entry qualifies for Claude and one for Codex. The others each miss a condition: a disabled
  // command, a skill without a path, and a server, which neither agent lists.
  catalogue.entries = {composer_capability("review", K::Command),
                       composer_capability("off", K::Command, false),
                       composer_capability("skill-file", K::Skill, true, "/s/SKILL.md"),
                       composer_capability("skill-bare", K::Skill),
                       composer_capability("server", K::Mcp)};
  struct Case {
    const char* name;
    // Null means there is no live list, and the catalogue is used instead. When both are present
    // the live list wins, as "Review" in place of "review" shows.
    const std::vector<protocol::Capability>* live;
    const protocol::CapabilityCatalog* catalogue;
    protocol::Provider provider;
    const char* query;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"live commands, whatever their kind", &live, &catalogue, protocol::Provider::Claude, "", {"Review", "mcp-thing"}},
      {"the query in any case", &live, &catalogue, protocol::Provider::Claude, "rev", {"Review"}},
      {"Claude: enabled commands of the catalogue", nullptr, &catalogue, protocol::Provider::Claude, "", {"review"}},
      {"Codex: skills with a path", nullptr, &catalogue, protocol::Provider::Codex, "", {"skill-file"}},
      {"other agents: none from the catalogue", nullptr, &catalogue, protocol::Provider::Cursor, "", {}},
      {"no catalogue yet", nullptr, nullptr, protocol::Provider::Claude, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(composer_names(slash::rows(c.live, c.catalogue, c.provider, c.query)), c.rows);
  }
  std::vector<protocol::Capability> many;
  // Sixty entries are ten more than the limit. The last row being "cmd49" shows that the first
  // fifty are kept in their order.
  for (int i = 0; i < 60; ++i)
    many.push_back(composer_capability("cmd" + std::to_string(i), K::Command));
  const std::vector<protocol::Capability> rows = slash::rows(&many, nullptr, protocol::Provider::Claude, "");
  ASSERT_EQ(rows.size(), 50u) << "the 51st row is not listed";
  EXPECT_EQ(rows.back().name, "cmd49");
}

TEST(ComposerSlash, SourceFolderUnderATemporaryHome) {
  // A path used as text: the folder is not created here, and the skill files below it are not
  // either.
  const std::filesystem::path home = std::filesystem::temp_directory_path() / "composer-home";
  const char* was = std::getenv("HOME");
  // Copied into a string at once, because the pointer from `getenv` may stop being valid when
  // `setenv` changes the variable. The optional keeps an unset variable apart from one set to
  // nothing.
  const std::optional<std::string> saved = was ? std::optional<std::string>(was) : std::nullopt;
  ::setenv("HOME", home.c_str(), 1);
  struct Case {
    // USERPROFILE, or none when it is not set.
    const char* profile;
    std::filesystem::path path;
    std::string folder;
  };
  // A skill is a folder holding SKILL.md, so its source is two levels up:
  // ".claude/skills/tidy/SKILL.md" gives ".claude/skills". A path that does not end in SKILL.md
  // goes up one level. The home folder is shortened to "~", and backslashes come out as slashes,
  // also when the home path itself contains one.
  const Case cases[] = {
      {nullptr, home / ".claude/skills/tidy/SKILL.md", "~/.claude/skills"},
      {nullptr, home / ".claude/commands/review", "~/.claude/commands"},
      {nullptr, "/opt/skills/tidy/SKILL.md", "/opt/skills"},
      {nullptr, "/opt/a\\b/x/SKILL.md", "/opt/a/b"},
      {nullptr, "/elsewhere/skills/x/SKILL.md", "/elsewhere/skills"},
      // USERPROFILE, where set, names the home folder before HOME does.
      {"/elsewhere", "/elsewhere/skills/x/SKILL.md", "~/skills"},
      {"/elsewhere", home / ".claude/skills/tidy/SKILL.md", (home / ".claude/skills").string()},
      {"/else\\where", "/else\\where/a\\b/x/SKILL.md", "~/a/b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    // Set or removed in every round, so a profile from one case does not carry over to the next.
    if (c.profile)
      ::setenv("USERPROFILE", c.profile, 1);
    else
      ::unsetenv("USERPROFILE");
    EXPECT_EQ(slash::source_folder(c.path), c.folder);
  }
  ::unsetenv("USERPROFILE");
  // The folder shows only where two rows share a name.
  using K = protocol::CapabilityKind;
  // The two "tidy" rows can only be told apart by folder, so both show it before the description.
  // "solo" has no namesake and shows its description alone.
  std::vector<protocol::Capability> rows = {composer_capability("tidy", K::Skill, true, home / "a/tidy/SKILL.md"),
                                            composer_capability("tidy", K::Skill, true, "/opt/b/tidy/SKILL.md"),
                                            composer_capability("solo", K::Skill, true, "/opt/c/solo/SKILL.md")};
  for (protocol::Capability& row : rows)
    row.description = "does " + row.name;
  EXPECT_EQ(slash::detail(rows, 0), "~/a · does tidy");
  EXPECT_EQ(slash::detail(rows, 1), "/opt/b · does tidy");
  EXPECT_EQ(slash::detail(rows, 2), "does solo");
  ::unsetenv("USERPROFILE");
  // The environment belongs to the whole process, so HOME is put back for the tests that run
  // later, or removed if it was not set before.
  if (saved)
    ::setenv("HOME", saved->c_str(), 1);
  else
    ::unsetenv("HOME");
}

TEST(ComposerLayout, SendButtonTable) {
  using composer::SendAction;
  using composer::SendState;
  struct Case {
    const char* name;
    SendState state;
    const char* id;
    const char* tooltip;
    SendAction action;
    bool enabled;
  };
  SendState draft;
  draft.draft = true;
  // Takes the state by value and returns the changed copy, so `draft` stays the same for all the
  // cases built from it.
  const auto with = [](SendState s, auto change) {
    change(s);
    return s;
  };
  // A queued-message edit comes first, even during a turn. Next, a running turn with no draft
  // turns the button into Stop, while one with a draft queues it. In the remaining cases the
  // button keeps its Send action and is only disabled while something is missing: a draft, a
  // confirmation, the history, the attachments or the worktree.
  const Case cases[] = {
      {"empty draft, idle", {}, "ai-send", "Send message", SendAction::Send, false},
      {"a draft", draft, "ai-send", "Send message", SendAction::Send, true},
      {"empty with a queue", with(SendState{}, [](SendState& s) { s.queued = true; }), "ai-send", "Queue message",
       SendAction::Send, false},
      {"a running turn and an empty draft", with(SendState{}, [](SendState& s) { s.busy = true; }), "ai-stop",
       "Stop response", SendAction::Stop, true},
      {"stopping", with(SendState{}, [](SendState& s) { s.busy = s.stopping = true; }), "ai-stop", "Stop response",
       SendAction::Stop, false},
      {"a running turn with a draft", with(draft, [](SendState& s) { s.busy = true; }), "ai-send", "Queue message",
       SendAction::Send, true},
      {"a queued-message edit, even while busy", with(draft, [](SendState& s) { s.busy = s.queue_edit = true; }),
       "ai-queue-save", "Save queued message", SendAction::SaveQueued, true},
      {"the edit while attachments are prepared", with(draft, [](SendState& s) { s.queue_edit = s.staging = true; }),
       "ai-queue-save", "Save queued message", SendAction::SaveQueued, false},
      {"a prompt edit", with(draft, [](SendState& s) { s.prompt_edit = true; }), "ai-send", "Send edited message",
       SendAction::Send, true},
      {"unconfirmed", with(draft, [](SendState& s) { s.unconfirmed = true; }), "ai-send", "Send message",
       SendAction::Send, false},
      {"history still to load", with(draft, [](SendState& s) { s.history_missing = true; }), "ai-send",
       "Send message", SendAction::Send, false},
      {"staging", with(draft, [](SendState& s) { s.staging = true; }), "ai-send", "Send message", SendAction::Send,
       false},
      {"a worktree being prepared", with(draft, [](SendState& s) { s.preparing = true; }), "ai-send", "Send message",
       SendAction::Send, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const composer::SendButton button = composer::send_button(c.state);
    // Compares the characters; comparing two `const char*` values directly would compare
    // addresses.
    EXPECT_STREQ(button.id, c.id);
    EXPECT_STREQ(button.tooltip, c.tooltip);
    EXPECT_EQ(button.action, c.action);
    EXPECT_EQ(button.enabled, c.enabled);
    // The square look follows the action, so it holds while stopping too, when the button is
    // disabled.
    EXPECT_EQ(button.square, c.action == SendAction::Stop);
  }
}

TEST(ComposerLayout, CompactAndHeightRules) {
  // A new thread is always expanded; L at least 200 is needed.
  const float limit = composer::text_limit(320.0f + 112.0f, 0.0f, 0.0f);
  // 432 goes in and 200 comes out, the smallest limit at which the compact form is allowed. One
  // less, as tried below, is already too narrow.
  EXPECT_FLOAT_EQ(limit, 200.0f);
  EXPECT_FALSE(composer::compact(false, limit, 10.0f, false, false));
  EXPECT_TRUE(composer::compact(true, limit, 10.0f, false, false));
  EXPECT_FALSE(composer::compact(true, limit - 1.0f, 10.0f, false, false));
  EXPECT_FALSE(composer::compact(true, limit, 10.0f, false, true)) << "an edit expands";
  // The 32 px hysteresis.
  EXPECT_TRUE(composer::compact(true, 400.0f, 400.0f, false, false));
  // With the fourth argument set, the text must fit with 32 px to spare before the composer turns
  // compact again: 400 - 32 = 368. So 380 stays expanded and exactly 368 is enough. Without it, a
  // text of the full 400 still fits. The gap keeps the layout from flipping back and forth around
  // one width.
  EXPECT_FALSE(composer::compact(true, 400.0f, 380.0f, true, false));
  EXPECT_TRUE(composer::compact(true, 400.0f, 368.0f, true, false));
  // Never shaped: a line break, or more than 512 bytes.
  EXPECT_TRUE(composer::never_shaped("a\nb"));
  // 512 bytes is the last length that is still measured.
  EXPECT_TRUE(composer::never_shaped(std::string(513, 'a')));
  EXPECT_FALSE(composer::never_shaped(std::string(512, 'a')));
  // No measured width, as for text that is never shaped, means expanded.
  EXPECT_FALSE(composer::compact(true, 400.0f, std::nullopt, false, false));

  struct Case {
    const char* name;
    // In order: the window's height, then whether there is a notice, an error, a request, details
    // or chips, and an edit.
    composer::HeightState state;
    float extra;
    std::uint32_t rows;
  };
  // The row count stays between one and six: a 2000 px window still gets six, and a 100 px one
  // still gets one. Details and an edit leave `extra` at 0 and lower the row count instead, here
  // to 5 and then to 4.
  const Case cases[] = {
      {"low window, notice, error and a request", {600, true, true, true, false, false}, 254.0f, 1},
      {"a tall window stops at six", {2000, false, false, false, false, false}, 0.0f, 6},
      {"details or chips take their share", {400, false, false, false, true, false}, 0.0f, 5},
      {"an edit takes 32 more", {400, false, false, false, true, true}, 0.0f, 4},
      {"nothing left gives one line", {100, false, true, false, false, false}, 88.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const composer::Heights h = composer::heights(c.state);
    EXPECT_FLOAT_EQ(h.extra, c.extra);
    EXPECT_EQ(h.rows, c.rows);
    // The box is checked against the result's own fields, so this relation is tested without
    // fixing the available height in the table.
    EXPECT_FLOAT_EQ(h.box, h.available - h.extra);
  }
}

TEST(ComposerLayout, ErrorCardAndMenuEntries) {
  using composer::ErrorState;
  struct Case {
    const char* name;
    ErrorState state;
    // The last flag, `resend`, is whether sending again is enabled, which is separate from whether
    // the retry button is shown.
    bool shown, stopped, continue_shown, retry_shown, copy_shown, dismiss_shown, resend;
  };
  // The two base states differ in more than their titles: the stopped one has a session and no
  // error text, the failed one an error and no session. The variants below change one flag each.
  ErrorState stopped;
  stopped.submission = stopped.unfinished = stopped.stopped = stopped.session = true;
  ErrorState failed;
  failed.submission = failed.unfinished = failed.error = true;
  ErrorState nothing;
  ErrorState busy = stopped;
  busy.busy = true;
  ErrorState unconfirmed = failed;
  unconfirmed.unconfirmed = true;
  ErrorState no_session = stopped;
  no_session.session = false;
  // Continue needs a stopped response and a session; without the session only retry is left. Copy
  // appears with an error. During a running turn the card keeps its buttons but resending is
  // disabled. An unconfirmed message also loses dismiss. With nothing to say the card is hidden,
  // although its dismiss flag is still true, so `shown` has to be checked first.
  const Case cases[] = {
      {"nothing to say", nothing, false, false, false, false, false, true, false},
      {"a stopped response", stopped, true, true, true, true, false, true, true},
      {"a failed turn with its error", failed, true, false, false, true, true, true, true},
      {"stopped, a turn running", busy, true, true, true, true, false, true, false},
      {"failed, unconfirmed", unconfirmed, true, false, false, true, true, false, false},
      {"stopped without a session", no_session, true, true, false, true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const composer::ErrorCard card = composer::error_card_look(c.state);
    EXPECT_EQ(card.shown, c.shown);
    EXPECT_EQ(card.stopped, c.stopped);
    EXPECT_EQ(card.continue_shown, c.continue_shown);
    EXPECT_EQ(card.retry_shown, c.retry_shown);
    EXPECT_EQ(card.copy_shown, c.copy_shown);
    EXPECT_EQ(card.dismiss_shown, c.dismiss_shown);
    EXPECT_EQ(card.resend_enabled, c.resend);
  }
  EXPECT_EQ(composer::error_card_look(stopped).message, "The response stopped before it finished.");
  EXPECT_EQ(composer::error_card_look(failed).message, "The last message didn't finish.");

  using composer::MenuEntry;
  using composer::MenuState;
  // Each state is copied from an earlier one and changes little: `running` keeps the draft and the
  // stashed item of `drafted`, so the entries that turn off afterwards do so because of the one
  // flag that changed.
  MenuState empty;
  MenuState drafted;
  drafted.draft = true;
  drafted.stashed = 1;
  MenuState running = drafted;
  running.busy = running.steerable = true;
  // A turn that is waiting for input is still busy but takes no steer.
  MenuState running_pending = running;
  running_pending.steerable = false;
  MenuState stopping = running;
  stopping.stopping = true;
  MenuState running_empty = running;
  running_empty.draft = false;
  MenuState editing = drafted;
  editing.queue_edit = true;
  struct Entry {
    const char* name;
    MenuState state;
    MenuEntry entry;
    bool enabled;
  };
  // Stashing needs a draft and no queued edit, while opening the stash depends on there being
  // something in it. Steering needs a draft as well as a turn that takes it. Stop turns off once
  // stopping has begun, so it cannot be asked for twice.
  const Entry entries[] = {
      {"stash: an empty draft", empty, MenuEntry::Stash, false},
      {"stash-open: an empty stash", empty, MenuEntry::StashOpen, false},
      {"stash: a draft", drafted, MenuEntry::Stash, true},
      {"stash-open: one stashed", drafted, MenuEntry::StashOpen, true},
      {"stash: during a queued edit", editing, MenuEntry::Stash, false},
      {"steer: idle", drafted, MenuEntry::Steer, false},
      {"steer: a running turn", running, MenuEntry::Steer, true},
      {"steer: a pending input", running_pending, MenuEntry::Steer, false},
      {"steer: an empty draft", running_empty, MenuEntry::Steer, false},
      {"stop: a running turn", running, MenuEntry::Stop, true},
      {"stop: stopping", stopping, MenuEntry::Stop, false},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(composer::entry_enabled(e.state, e.entry), e.enabled);
  }
}

}  // namespace
}  // namespace desktop::ai
