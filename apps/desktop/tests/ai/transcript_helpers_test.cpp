// The transcript's text helpers as tables: message times in two time zones
// against a fixed clock, ages, durations, the hard-break change and its
// streamed form, diagram fences, project links (on real files for what a
// click opens), shell commands and activity counts.
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/mermaid/fence.h"
#include "desktop/ai/messages/messages.h"
#include "desktop/ai/pictures/pictures.h"
#include "desktop/git/sidebar/kit.h"
#include "files/files_support.h"
#include "support/temp_folder.h"

namespace desktop::ai::messages {
namespace {

namespace stdfs = std::filesystem;
namespace protocol = engine::protocol;

// Sets TZ for one test and puts the old value back.
class ZoneScope {
 public:
  // Copies the old value before changing it, since setenv may invalidate the pointer that getenv
  // returned. tzset then makes the C library take up the new zone, which localtime_r need not do
  // by itself.
  explicit ZoneScope(const char* zone) {
    if (const char* old = std::getenv("TZ"))
      m_old = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  // An unset TZ has to be unset again, not set to an empty string: the C library may read an empty
  // TZ as UTC, where an unset one means the machine's own zone.
  ~ZoneScope() {
    if (m_old)
      ::setenv("TZ", m_old->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  // Empty when TZ was not set at all, which is a different state from being set to an empty
  // string.
  std::optional<std::string> m_old;
};

// 2026-01-15 12:00:00 UTC.
constexpr std::int64_t k_now = 1768478400;
// Passed to message_time as its clock, so what counts as today or this year does not depend on the
// day the tests run.
std::int64_t fixed_now() { return k_now; }

TEST(MessageTime, FollowsTheLocalDayAndYearInEachZone) {
  struct Case {
    const char* zone;
    std::int64_t time;
    // No value means that no time is shown: for zero, for a negative time and for one too large
    // for the calendar.
    std::optional<std::string> expect;
  };
  // The first row is 30,600 seconds, or 8.5 hours, before the fixed noon: 3:30 AM in UTC. POSIX
  // zone strings count westward, so "JST-9" is nine hours ahead of UTC and the same instant reads
  // 12:30 PM there. The fixed clock itself stands at 9 PM on January 15 in that zone, so the day a
  // time belongs to changes with the zone.
  const Case cases[] = {
      {"UTC0", 1768447800, "3:30 AM"},                      // 03:30 the same day
      {"UTC0", 1768492800, "4:00 PM"},                      // later the same day
      {"UTC0", 1768420800, "Jan 14, 8:00 PM"},              // yesterday evening
      {"UTC0", 1766221500, "Dec 20, 2025, 9:05 AM"},        // last December, seen in January
      {"UTC0", 1768435200, "12:00 AM"},                     // midnight
      {"JST-9", 1768447800, "12:30 PM"},                    // nine hours ahead
      {"JST-9", 1768420800, "5:00 AM"},                     // yesterday in UTC, today here
      {"JST-9", 1768492800, "Jan 16, 1:00 AM"},             // tomorrow here
      {"JST-9", 1766221500, "Dec 20, 2025, 6:05 PM"},
      {"UTC0", 0, std::nullopt},
      {"UTC0", -5, std::nullopt},
      {"UTC0", std::numeric_limits<std::int64_t>::max(), std::nullopt},
  };
  for (const Case& c : cases) {
    // Lives for one row only, so the old zone is back before the next row sets its own.
    ZoneScope zone(c.zone);
    EXPECT_EQ(message_time(c.time, fixed_now), c.expect) << c.zone << " " << c.time;
  }
  ZoneScope zone("UTC0");
  // A far-future time the calendar holds shows its year.
  const std::optional<std::string> future = message_time(k_now + 3'000'000'000'000LL, fixed_now);
  ASSERT_TRUE(future);
  // Three trillion seconds are about 95,000 years, which puts the year near 97,000, so it begins
  // with 9. The hour is 5:20 PM, so the searched text can't come from the time of day.
  EXPECT_NE(future->find(", 9"), std::string::npos) << *future;
}

TEST(RelativeAge, CountsWholeUnits) {
  struct Case {
    std::int64_t age;
    const char* expect;
  };
  // Units are cut, not rounded: 59 seconds past a boundary add nothing. A month counts as 30 days
  // and a year as 365, so 364 days are 364 / 30 = 12 whole months and one day more makes a year.
  // There is no unit between days and months.
  const Case cases[] = {
      {-5, "just now"},         {0, "just now"},          {59, "just now"},
      {60, "1 minute ago"},     {3599, "59 minutes ago"}, {3600, "1 hour ago"},
      {86399, "23 hours ago"},  {86400, "1 day ago"},     {86400 * 29, "29 days ago"},
      {86400 * 30, "1 month ago"}, {86400 * 364, "12 months ago"}, {86400 * 365, "1 year ago"},
      {86400 * 730, "2 years ago"},
  };
  // The age is subtracted from the clock to get the time passed in, so the row with -5 is a time
  // five seconds ahead.
  for (const Case& c : cases)
    EXPECT_EQ(git::sidebar::relative_age(k_now - c.age, k_now), c.expect) << c.age;
  // The ends of the range neither overflow nor crash.
  EXPECT_EQ(git::sidebar::relative_age(std::numeric_limits<std::int64_t>::max(), k_now), "just now");
  // The true difference does not fit in 64 bits. The expected number is the largest signed 64-bit
  // value divided by a year of 31,536,000 seconds, so the difference is held at that limit; the
  // exact one would give 56 years more.
  EXPECT_EQ(git::sidebar::relative_age(std::numeric_limits<std::int64_t>::min(), k_now), "292471208677 years ago")
      << "the far past is old, not new";
  EXPECT_EQ(git::sidebar::relative_age(std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()),
            "just now");
}

TEST(Duration, UnpaddedUnits) {
  // At most two units are shown, and seconds go once there is a full hour: 7322 seconds are 2
  // hours, 2 minutes and 2 seconds, shown as "2h 2m".
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0s"}, {59, "59s"}, {60, "1m 0s"}, {65, "1m 5s"}, {3599, "59m 59s"}, {3600, "1h 0m"}, {7322, "2h 2m"},
  };
  for (const auto& [seconds, expect] : cases)
    EXPECT_EQ(duration(seconds), expect) << seconds;
}

TEST(HardBreaks, AddsBreaksOutsideFencesOnly) {
  struct Case {
    const char* text;
    const char* expect;
  };
  // In Markdown a single newline only flows the text on, while two spaces before it break the
  // line. Whether a line gets them depends on the line after it too: "a" gets none before a blank
  // line, a fence or the end of the text. Inside a fence the added spaces would become part of the
  // code.
  const Case cases[] = {
      {"", ""},
      {"a", "a"},
      {"a\nb", "a  \nb"},
      {"a\nb\nc", "a  \nb  \nc"},
      {"a\nb\n", "a  \nb\n"},                    // never a trailing break
      {"a\n\nb", "a\n\nb"},                      // none next to a blank line
      {"a\n   \nb", "a\n   \nb"},
      {"a  \nb", "a  \nb"},                      // already a hard break
      {"a\\\nb", "a\\\nb"},                      // a backslash break
      {"```\nx\ny\n```\nz", "```\nx\ny\n```\nz"},  // the fence is untouched
      {"a\n```\nx", "a\n```\nx"},                // none before a fence
      {"  ~~~py\nx\n~~~\ny\nz", "  ~~~py\nx\n~~~\ny  \nz"},
      {"``\nb", "``  \nb"},                      // two backticks are no fence
      {"a\n``x\nb", "a  \n``x  \nb"},
      {"```\n", "```\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hard_breaks(c.text), c.expect) << c.text;
}

// Streaming: at every split the settled output only grows and, with its
// closing, equals the one-shot change of the text so far.
TEST(HardBreaks, StreamedConversionEqualsWholeTextAtEverySplit) {
  // Between them these hold closed and unclosed fences of both kinds, breaks already present,
  // lines of blanks only and a line of 300 characters, which arrives over many small pieces.
  const std::string fixtures[] = {
      "Here is the plan:\nfirst step\nsecond step\n\n```bash\nls -la\npwd\n```\nDone.\n  indented\nlast",
      "~~~\ncode\n~~~\n```mermaid\ngraph TD\n```\ntext  \nmore\\\nend\n\n\n   \n``\n`x`\n~~~~ long\n",
      "| a | b |\n|---|---|\n| 1 | 2 |\n\n- item\n- item two\n  continued\n\n> quote\n> more",
      std::string(300, 'x') + "\n" + std::string(5, ' ') + "\n```" + std::string(40, '`') + "\nq\n",
  };
  // A fixed seed gives the same cuts on each run with the same standard library, so a failure can
  // be repeated. The generator runs on across rounds, so the rounds cut the text differently.
  std::mt19937 random(119);
  for (const std::string& text : fixtures) {
    for (int round = 0; round < 40; ++round) {
      BreakConverter converter;
      std::string last_output;
      std::size_t at = 0;
      while (at < text.size()) {
        // Pieces this small can end inside a fence marker or between a newline and the line that
        // decides its break.
        const std::size_t size = std::uniform_int_distribution<std::size_t>(1, 9)(random);
        const std::size_t take = std::min(size, text.size() - at);
        converter.extend(std::string_view(text).substr(at, take));
        at += take;
        const std::string& output = converter.output();
        ASSERT_TRUE(std::string_view(output).starts_with(last_output)) << "settled text changed at " << at;
        // A copy, because the next extend changes the converter's output and the check above
        // compares it with how it was before.
        last_output = output;
        // The closing stands for the end that is not settled yet. Asking for it must leave the
        // converter as it was, since the same converter goes on with the next piece and is
        // compared again.
        ASSERT_EQ(output + converter.closing(), hard_breaks(text.substr(0, at))) << "at " << at;
      }
      // Counts the bytes taken in, not those given out, which are more wherever a break was added.
      EXPECT_EQ(converter.consumed(), text.size());
    }
  }
}

// The word must follow three or more backticks or tildes with only spaces or tabs between, in
// lower case. In the last check the old end, 6, falls after the first backtick, so a search from
// exactly there would see only two of the three.
TEST(HasFence, LooksBackOverBlanksOnly) {
  const std::pair<const char*, bool> cases[] = {
      {"```mermaid\ngraph", true},  {"~~~ mermaid", true},      {"````mermaid", true},
      {"x\n```\t mermaid\n", true}, {"mermaid", false},         {"``mermaid", false},
      {"mermaid```", false},        {"   mermaid", false},      {"```js\nmermaid", false},
      {"", false},                  {"``` Mermaid", false},
  };
  for (const auto& [text, expect] : cases)
    EXPECT_EQ(mermaid::has_fence(text), expect) << text;
  // What an append can add is found from a little before the old end.
  EXPECT_TRUE(mermaid::has_fence_from("text ```merm" "aid", 6));
}

TEST(ProjectLink, ResolvesNamesUnderTheRootByteForByte) {
  using Position = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
  struct Case {
    const char* target;
    std::optional<std::string> path;
    // Line and column counted from zero, while links count from one: ":3:9" becomes 2 and 8. A
    // link with a line but no column gets column 0, and one with no line gets no position.
    Position position;
  };
  const Case cases[] = {
      {"file:///work/proj/src/a.rs:3:9", "src/a.rs", std::pair{2u, 8u}},
      {"src/a.rs#L7", "src/a.rs", std::pair{6u, 0u}},
      {"src/a.rs#L10C3", "src/a.rs", std::pair{9u, 2u}},
      {"src/a.rs#L10-L20", "src/a.rs", std::pair{9u, 0u}},
      {"src/a.rs:12", "src/a.rs", std::pair{11u, 0u}},
      {"src/a.rs:0", "src/a.rs", std::pair{0u, 0u}},
      {"src/a.rs:99999999999", "src/a.rs", std::pair{4294967294u, 0u}},
      {"src/a.rs:", "src/a.rs:", std::nullopt},
      {"src/a%20b.rs", "src/a b.rs", std::nullopt},
      {"src/a.rs?raw=1", "src/a.rs", std::nullopt},
      {"/work/proj/a.rs", "a.rs", std::nullopt},
      {"./src/../a.rs", std::nullopt, std::nullopt},
      {"../other.rs", std::nullopt, std::nullopt},
      {"/etc/hosts", std::nullopt, std::nullopt},
      {"file:///etc/hosts", std::nullopt, std::nullopt},
      // Another machine's file is no file of this project, whatever its path.
      {"file://host/src/a.rs", std::nullopt, std::nullopt},
      {"file://host/work/proj/a.rs", std::nullopt, std::nullopt},
      {"file://localhost.example/work/proj/a.rs", std::nullopt, std::nullopt},
      {"file://localhost/work/proj/a.rs:4", "a.rs", std::pair{3u, 0u}},
      {"file://LocalHost/work/proj/a.rs", "a.rs", std::nullopt},
      // Linux names are case-sensitive: another case is another folder.
      {"/WORK/Proj/a.rs", std::nullopt, std::nullopt},
      {"/work/proj", std::nullopt, std::nullopt},
      {"https://example.com/a.rs", std::nullopt, std::nullopt},
      {"ftp://example.com/a.rs", std::nullopt, std::nullopt},
      {"mailto:someone@example.com", std::nullopt, std::nullopt},
      // Other schemes, the home folder and options are no files here.
      {"javascript:alert(1)", std::nullopt, std::nullopt},
      {"data:text/html,<b>hi</b>", std::nullopt, std::nullopt},
      {"vscode:extension/x", std::nullopt, std::nullopt},
      {"~/notes.md", std::nullopt, std::nullopt},
      {"~root/a.rs", std::nullopt, std::nullopt},
      {"--help", std::nullopt, std::nullopt},
      {"-rf", std::nullopt, std::nullopt},
      {"README.md:12", "README.md", std::pair{11u, 0u}},
      {"notes/~draft.md", "notes/~draft.md", std::nullopt},
      {"a-b.rs", "a-b.rs", std::nullopt},
  };
  for (const Case& c : cases) {
    // The root is only a name here and the test creates nothing under it, so the link is judged by
    // its text.
    const std::optional<ProjectLink> link = project_link(c.target, "/work/proj");
    if (!c.path) {
      EXPECT_FALSE(link) << c.target << " gave " << (link ? link->path.string() : "");
      continue;
    }
    ASSERT_TRUE(link) << c.target;
    EXPECT_EQ(link->path, stdfs::path(*c.path)) << c.target;
    EXPECT_EQ(link->position, c.position) << c.target;
  }
}

TEST(LinkAction, OpensOnlyProjectFilesAndWebOrMailAddresses) {
  engine::test::TempFolder folder;
  const stdfs::path& root = folder.path();
  files::test::make_tree(root, {"src/a.rs"});
  // Both links have names under the root but lead outside it, so a check of the text alone would
  // accept them; link_action has to look at where the files really are.
  stdfs::create_symlink("/etc/hosts", root / "evil.rs");
  stdfs::create_symlink("/etc", root / "out");
  struct Case {
    std::string target;
    // "file:<path>", "url" or "none".
    std::string expect;
  };
  // A web scheme is not enough by itself: an address with a control byte, with bytes that are not
  // UTF-8 or with 70 KiB of text opens nothing.
  const Case cases[] = {
      {"src/a.rs:3", "file:src/a.rs"},
      {"file://" + (root / "src/a.rs").string() + "#L2", "file:src/a.rs"},
      {"evil.rs", "none"},
      {"out/hosts", "none"},
      {"missing.rs", "none"},
      {"file:///etc/hosts", "none"},
      {"https://example.com/page", "url"},
      {"http://example.com", "url"},
      {"mailto:someone@example.com", "url"},
      {"ftp://example.com/file", "none"},
      {"data:text/html,<b>hi</b>", "none"},
      {"javascript:alert(1)", "none"},
      {"https://example.com/\x01", "none"},
      {"https://example.com/\xff\xfe", "none"},
      {"https://example.com/" + std::string(70 * 1024, 'a'), "none"},
  };
  for (const Case& c : cases) {
    const LinkAction action = link_action(c.target, root);
    std::string got = "none";
    if (const auto* open = std::get_if<changes::OpenFile>(&action))
      got = "file:" + open->path.string();
    else if (std::holds_alternative<std::string>(action))
      got = "url";
    // Cut so that the 70 KiB address does not fill the failure message.
    EXPECT_EQ(got, c.expect) << c.target.substr(0, 80);
  }
  const LinkAction at_line = link_action("src/a.rs:3:9", root);
  ASSERT_TRUE(std::holds_alternative<changes::OpenFile>(at_line));
  // The table compares paths only, so the position is checked here. The extra parentheses keep the
  // macro from splitting its arguments at the comma in the braces.
  EXPECT_EQ(std::get<changes::OpenFile>(at_line).position, (changes::FilePosition{2, 8}));
}

TEST(ReplyPictures, DrawOnlyTheProjectsOwnFilesUpToTheirSize) {
  engine::test::TempFolder folder;
  // The project sits one level below the temporary folder, so that outside.png can be a real file
  // next to it: it is refused for its place, not because it is absent.
  const stdfs::path root = folder.path() / "proj";
  files::test::make_tree(root, {"shots/a.png", "big.png"});
  files::test::make_tree(folder.path(), {"outside.png"});
  stdfs::create_symlink(folder.path() / "outside.png", root / "escape.png");
  // A folder with a picture's name, which must not be taken for a file.
  stdfs::create_directory(root / "folder.png");
  // Larger than a picture may be: sparse, so nothing is written.
  stdfs::resize_file(root / "big.png", std::uintmax_t{100} << 20);
  struct Case {
    std::string url;
    // "drawn", "alt" (the alternative text) or "too large".
    std::string expect;
  };
  const Case cases[] = {
      {"shots/a.png", "drawn"},
      {"./shots/a.png", "drawn"},
      {(root / "shots/a.png").string(), "drawn"},
      {"file://" + (root / "shots/a.png").string(), "drawn"},
      {"data:image/png;base64,iVBORw0KGgo=", "drawn"},
      {(folder.path() / "outside.png").string(), "alt"},
      {"file://" + (folder.path() / "outside.png").string(), "alt"},
      {"../outside.png", "alt"},
      {"escape.png", "alt"},
      {"folder.png", "alt"},
      {"missing.png", "alt"},
      {"https://example.com/a.png", "alt"},
      {"~/a.png", "alt"},
      {"big.png", "too large"},
  };
  for (const Case& c : cases) {
    fendrel_base::text::ImageNode image;
    image.url = fendrel::SharedString(c.url);
    const fendrel_base::text::ImagePick pick = pictures::pick(image, root);
    // A pick without source or text leaves the picture's alternative text to be shown. Any other
    // text stays "text", which no row expects, so a wrong message fails the row.
    std::string got = pick.source ? "drawn" : pick.text.empty() ? "alt" : "text";
    // The message has to give both the limit and the name of the file to count as "too large".
    if (got == "text" && pick.text.view().find("larger than 20 MiB") != std::string_view::npos &&
        pick.text.view().find("big.png") != std::string_view::npos)
      got = "too large";
    EXPECT_EQ(got, c.expect) << c.url << ": " << pick.text.view();
  }
}

TEST(ShownTarget, ReplacesBadBytesAndCuts) {
  // The literals are split because a hex escape takes in every hex digit after it, and "b" and "c"
  // are hex digits. The byte that is not UTF-8 becomes the replacement character; the control byte
  // is dropped.
  EXPECT_EQ(shown_target("a\xff" "b\x01" "c"), "a\uFFFD" "bc");
  EXPECT_EQ(shown_target("src/evil\u202Etxt.exe?\u200B"), "src/evil<U+202E>txt.exe?<U+200B>")
      << "a tooltip shows the characters that would reorder or hide part of the address";
  const std::string shown = shown_target(std::string(70 * 1024, 'a'));
  EXPECT_TRUE(shown.ends_with("…"));
  // The limit is in bytes and includes the ellipsis, which takes three in UTF-8.
  EXPECT_LT(shown.size(), 300u);
}

TEST(ShellCommand, OnlyOneVisibleLineInAListedShell) {
  struct Case {
    std::optional<std::string_view> language;
    std::string_view code;
    std::optional<std::string> expect;
  };
  // The language is matched with its case, so "Bash" is refused. Blanks around the command are
  // trimmed first, which is why a final newline is accepted but one between two commands is not. A
  // backslash at the end is refused because the shell would wait for another line, and so are
  // tabs, escapes and invisible or reordering characters inside the command.
  const Case cases[] = {
      {"bash", "ls -la", "ls -la"},
      {"zsh", "  echo hi  \n", "echo hi"},
      {"fish", "set x 1", "set x 1"},
      {"sh", "git status", "git status"},
      {"powershell", "Get-ChildItem", "Get-ChildItem"},
      {"python", "print(1)", std::nullopt},
      {"Bash", "ls", std::nullopt},
      {std::nullopt, "ls", std::nullopt},
      {"bash", "ls\npwd", std::nullopt},
      {"bash", "ls \\", std::nullopt},
      {"bash", "ls\u200B -la", std::nullopt},
      {"bash", "echo\ta", std::nullopt},
      {"bash", "echo \x1b[31m", std::nullopt},
      {"bash", "rm \u202Eexe.txt", std::nullopt},
      {"bash", "echo \xff", std::nullopt},
      {"sh", "   ", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shell_command(c.language, c.code), c.expect) << c.code;
}

TEST(Texts, CountsTurnsAndLines) {
  const std::vector<protocol::ActivityKind> mixed = {protocol::ActivityKind::Tool, protocol::ActivityKind::Command,
                                                     protocol::ActivityKind::Command};
  EXPECT_EQ(activity_counts(mixed), "1 tool call, 2 commands");
  // The two MCP calls stand apart in the list but are counted together, so the count goes by kind
  // and not by neighbouring runs.
  const std::vector<protocol::ActivityKind> calls = {protocol::ActivityKind::Mcp, protocol::ActivityKind::Subagent,
                                                     protocol::ActivityKind::Mcp};
  EXPECT_EQ(activity_counts(calls), "2 MCP calls, 1 subagent");
  EXPECT_EQ(activity_counts(std::vector<protocol::ActivityKind>{}), "");

  // The turn is the number before the colon. A leading plus is accepted, but digits must follow
  // it, and the colon is required. The last number is above the largest 64-bit value and gives
  // nothing rather than a wrapped turn.
  const std::pair<std::string_view, std::optional<std::uint64_t>> turns[] = {
      {"12:msg_1", 12}, {"+7:x", 7}, {"a12:x", std::nullopt}, {"12", std::nullopt}, {":x", std::nullopt},
      {"+:x", std::nullopt}, {"99999999999999999999:x", std::nullopt},
  };
  for (const auto& [id, expect] : turns)
    EXPECT_EQ(reply_turn(id), expect) << id;

  // Each run of blanks and newlines becomes one space, and those at the ends go.
  EXPECT_EQ(one_line("  first \n\n second\t\n"), "first second");
  EXPECT_EQ(one_line(""), "");
}

}  // namespace
}  // namespace desktop::ai::messages
