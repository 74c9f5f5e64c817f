// The capability catalogue's readers of agents' commands, subagents, skills
// and MCP servers, and its limits.
#include "engine/capabilities/catalog.h"

#include <gtest/gtest.h>

#include "catalog/describe.h"

namespace engine::capabilities {
namespace {

using protocol::CapabilityKind;
using Lines = std::vector<std::string>;

// The switch has no default label, so a compiler that checks enum switches can point here when a
// new kind is added. A value outside the listed kinds falls through to the return below and prints
// as "?".
std::string_view kind_name(CapabilityKind kind) {
  switch (kind) {
    case CapabilityKind::Skill:
      return "skill";
    case CapabilityKind::Command:
      return "command";
    case CapabilityKind::Mcp:
      return "mcp";
    case CapabilityKind::Instruction:
      return "instruction";
    case CapabilityKind::Agent:
      return "agent";
  }
  return "?";
}

// "kind name|description|path|on" per entry, then "note: ..." per note.
Lines describe(const std::vector<protocol::Capability>& entries, const std::vector<std::string>& notes = {}) {
  Lines lines;
  for (const protocol::Capability& entry : entries) {
    // A missing path prints as "-", and a disabled entry ends after its path. So an enabled
    // command "a" without a path reads "command a||-|on", and a disabled skill of that name reads
    // "skill a||-".
    lines.push_back(std::string(kind_name(entry.kind)) + " " + entry.name + "|" + entry.description + "|" +
                    (entry.path ? entry.path->string() : "-") + (entry.enabled ? "|on" : ""));
  }
  for (const std::string& note : notes)
    lines.push_back("note: " + note);
  return lines;
}

// Entries and notes go into one list, so a single comparison also fails on a note that the test
// did not expect.
Lines describe(const protocol::CapabilityCatalog& catalog) { return describe(catalog.entries, catalog.notes); }

// Builds an enabled command with an empty description. Leaving the path out stores no path at all,
// which add() tells apart from the same name with a path.
protocol::Capability command(std::string name, std::optional<std::filesystem::path> path = std::nullopt) {
  return protocol::Capability{CapabilityKind::Command, std::move(name), "", std::move(path), true};
}

TEST(CapabilityCommandsTest, Names) {
  struct Case {
    std::string_view list;
    Lines expected;
    const char* why;
  };
  // In the second case "//review" loses both slashes, the object "/init" loses one and keeps its
  // description, and the second "/help" strips to a name already listed. Three entries remain, in
  // the order of the input.
  const Case cases[] = {
      {R"({"name":"help"})", {}, "not a list"},
      {R"(["//review","/help",{"name":"/init","description":"Set up"},"/help"])",
       {"command review||-|on", "command help||-|on", "command init|Set up|-|on"},
       "slashes are stripped, repeats listed once"},
      {R"(["///","","/a b","tab\tname","nbsp\u00a0name","line\u2028sep",{"description":"no name"},5,null])", {},
       "only slashes, empty, white space of any kind and odd elements are skipped"},
      {R"([{"name":"x","description":7},{"name":"y/z"}])", {"command x||-|on", "command y/z||-|on"},
       "a description of another type is empty; inner slashes stay"},
      {R"(["bare"])", {"command bare||-|on"}, "a bare string has no description"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(describe(commands(test::parse_json(c.list))), c.expected);
  }
}

TEST(CapabilityCommandsTest, CutsLongTextsByCharacter) {
  // 2100 two-byte characters: the cut keeps 2048 of them, 4096 bytes.
  std::string long_name;
  // The two-byte character tells the ways of counting apart: a limit of 2048 bytes would leave
  // 2048 here, while a limit of 2048 characters leaves 4096. The one-byte description below gives
  // the same size either way.
  for (int i = 0; i < 2100; ++i)
    long_name += "é";
  json::Value list = json::Value::array();
  list.push_back({{"name", long_name}, {"description", std::string(3000, 'd')}});
  std::vector<protocol::Capability> found = commands(list);
  // An assertion that ends the test, because the next lines index the first element.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name.size(), 4096u);
  EXPECT_EQ(found[0].description.size(), 2048u);
  // A bare string is taken whole.
  json::Value bare = json::Value::array({std::string(3000, 'b')});
  EXPECT_EQ(commands(bare).at(0).name.size(), 3000u);
  // The byte 0xff never occurs in valid UTF-8. Three of them count as three characters, far below
  // the limit, so the text must come back unchanged and not be dropped or repaired.
  EXPECT_EQ(cut_text("\xff\xff\xff"), "\xff\xff\xff") << "invalid bytes count as characters and stay";
}

TEST(CapabilityCommandsTest, CutsSilentlyAtLimit) {
  json::Value list = json::Value::array();
  // The names must differ, since repeats would be merged and the list might never reach the limit.
  for (int i = 0; i < 5000; ++i)
    list.push_back("c" + std::to_string(i));
  std::vector<protocol::Capability> found = commands(list);
  ASSERT_EQ(found.size(), k_max_entries);
  // Names count from c0, so c4095 as the last one means that the first 4096 were kept and the tail
  // was dropped. commands() returns a bare list with no notes, so the cut leaves no trace, unlike
  // the one in add().
  EXPECT_EQ(found.back().name, "c4095");
}

TEST(CapabilityAddTest, DuplicatesAndLimit) {
  protocol::CapabilityCatalog catalog;
  add(catalog, command("a"));
  add(catalog, command("a"));
  add(catalog, command("a", "/x/y"));
  // As std::filesystem paths, "/x/y/" and "/x/y" are unequal, because a trailing slash adds an
  // empty last element. This entry is still expected to count as a repeat, so a plain path
  // comparison in add() would break the test.
  add(catalog, command("a", "/x//y/"));
  add(catalog, command("a", "/x/z"));
  // The same name under another kind is a separate entry, and so is "A" next to "a" below: names
  // compare with case.
  add(catalog, protocol::Capability{CapabilityKind::Skill, "a", "", std::nullopt, false});
  add(catalog, command("A"));
  EXPECT_EQ(describe(catalog), (Lines{"command a||-|on", "command a||/x/y|on", "command a||/x/z|on", "skill a||-",
                                      "command A||-|on"}));

  // Five entries are in by now, so the loop adds n5, n6 and so on. None of these repeats an
  // earlier name, and the catalogue ends exactly at the limit.
  for (std::size_t i = catalog.entries.size(); i < k_max_entries; ++i)
    add(catalog, command("n" + std::to_string(i)));
  ASSERT_EQ(catalog.entries.size(), k_max_entries);
  // Filling the last place is not yet an overflow; the note comes with the first entry that finds
  // no room.
  EXPECT_TRUE(catalog.notes.empty());
  add(catalog, command("one-more"));
  EXPECT_EQ(catalog.notes, std::vector<std::string>{std::string(k_full_note)});
  add(catalog, command("two-more"));
  EXPECT_EQ(catalog.notes.size(), 1u) << "the limit is noted once";
  EXPECT_EQ(catalog.entries.size(), k_max_entries);
}

TEST(ClaudeCommandsTest, CommandsAndAgents) {
  struct Case {
    std::string_view payload;
    Lines expected;
    const char* why;
  };
  // In the third case the two spellings of "/help" give one command. Of the six agents, the empty
  // names, the number and the second "planner" go, which leaves two. Commands come out enabled and
  // agents do not, hence the missing "|on".
  const Case cases[] = {
      {R"({})", {"note: Claude did not advertise commands during initialization."}, "no commands, no agents"},
      {R"({"commands":{"help":{}},"agents":[]})", {"note: Claude did not advertise commands during initialization."},
       "commands that are not a list"},
      {R"({"commands":["/help",{"name":"/help"}],"agents":["planner",{"name":"coder","description":"Writes"},{"name":""},"",5,"planner"]})",
       {"command help||-|on", "agent planner||-", "agent coder|Writes|-"}, "repeats are listed once"},
      {R"({"commands":[]})", {}, "an empty list is no note"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A new catalogue for every case, because the reader appends to the one it is given and
    // earlier entries and notes would show up in later cases.
    protocol::CapabilityCatalog catalog;
    claude_commands(test::parse_json(c.payload), catalog);
    EXPECT_EQ(describe(catalog), c.expected);
  }
}

TEST(CodexSkillsTest, SkillsAndErrors) {
  struct Case {
    std::string_view result;
    Lines expected;
    const char* why;
  };
  // In the last case the text "true" does not enable a skill, only the JSON value does. A skill
  // needs both a name and an absolute path to be listed. An error without a message, or one that
  // is not an object, still gives a note with nothing after the colon.
  const Case cases[] = {
      {R"({})", {"note: Codex did not return a skill catalog."}, "no data"},
      {R"({"data":[]})", {}, "an empty list"},
      {R"({"data":[{"skills":[
           {"name":"ok","description":"Does","path":"/s/ok/SKILL.md","enabled":true},
           {"name":"off","path":"/s/off/SKILL.md","enabled":"true"},
           {"name":"rel","path":"s/SKILL.md"},{"name":"empty","path":""},{"path":"/s/x"},{"name":"num","path":5}],
         "errors":[{"message":"bad yaml"},{},"text"]}]})",
       {"skill ok|Does|/s/ok/SKILL.md|on", "skill off||/s/off/SKILL.md", "note: Skill discovery: bad yaml",
        "note: Skill discovery: ", "note: Skill discovery: "},
       "relative, empty and missing paths are skipped; every error gives a note"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    protocol::CapabilityCatalog catalog;
    codex_skills(test::parse_json(c.result), catalog);
    EXPECT_EQ(describe(catalog), c.expected);
  }
}

TEST(CodexSkillsTest, TwentyErrorsPerFolder) {
  json::Value folder = json::Value::object();
  folder["errors"] = json::Value::array();
  for (int i = 0; i < 25; ++i)
    folder["errors"].push_back({{"message", "e" + std::to_string(i)}});
  json::Value result = json::Value::object();
  // The same folder twice: 25 errors each, cut to 20 each, give 40 notes. Note 20 is "e0" again,
  // which shows that the count starts anew per folder and that equal notes are not merged.
  result["data"] = json::Value::array({folder, folder});
  protocol::CapabilityCatalog catalog;
  codex_skills(result, catalog);
  ASSERT_EQ(catalog.notes.size(), 40u);
  EXPECT_EQ(catalog.notes[19], "Skill discovery: e19");
  EXPECT_EQ(catalog.notes[20], "Skill discovery: e0");
}

TEST(McpStatusTest, Servers) {
  struct Case {
    std::string_view value;
    protocol::Provider provider;
    Lines expected;
    const char* why;
  };
  using protocol::Provider;
  // The tool count is the number of members of an object or of elements of a list, so {} gives "0
  // tools" and [1,2,3] gives "3 tools". A text such as "many" gives no count at all. The provider
  // decides which member holds the list and which holds the status.
  const Case cases[] = {
      {R"({"data":[]})", Provider::Claude,
       {"note: The CLI did not report MCP status. No connection status was inferred."}, "Claude's list is mcpServers"},
      {R"({"mcpServers":[]})", Provider::Claude, {"note: The CLI reported no MCP servers."}, "an empty list"},
      {R"({"mcpServers":[{"name":"fs","status":"connected","tools":{}},{"name":"web","status":"failed"},
                         {"name":"db","tools":[1,2,3]},{"name":"","status":"connected"},{"name":"odd","tools":"many"}]})",
       Provider::Claude,
       {"mcp fs|connected · 0 tools|-", "mcp web|failed|-", "mcp db|Connection status not reported · 3 tools|-",
        "mcp odd|Connection status not reported|-"},
       "status and tool count"},
      {R"({"data":[{"name":"fs","runtimeStatus":"ready","status":"ignored"},{"name":"fs","runtimeStatus":"again"}]})",
       Provider::Codex, {"mcp fs|ready|-"}, "Codex's status is runtimeStatus, and a server is listed once"},
      {R"({"mcpServers":[{"name":"fs"}]})", Provider::Codex,
       {"note: The CLI did not report MCP status. No connection status was inferred."}, "Codex's list is data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    protocol::CapabilityCatalog catalog;
    mcp(test::parse_json(c.value), c.provider, catalog);
    EXPECT_EQ(describe(catalog), c.expected);
  }
}

// Repeats are looked up in the catalogue passed in, not within one page, so "fs" on the second
// page is dropped while "web" is added after it.
TEST(McpStatusTest, PagesShareOneCatalogue) {
  protocol::CapabilityCatalog catalog;
  mcp(test::parse_json(R"({"data":[{"name":"fs","runtimeStatus":"ready"}]})"), protocol::Provider::Codex, catalog);
  mcp(test::parse_json(R"({"data":[{"name":"fs","runtimeStatus":"ready"},{"name":"web"}]})"), protocol::Provider::Codex,
      catalog);
  EXPECT_EQ(describe(catalog), (Lines{"mcp fs|ready|-", "mcp web|Connection status not reported|-"}));
}

}  // namespace
}  // namespace engine::capabilities
