// The usage history read from real log folders: Claude Code transcript
// lines, Codex session events, the walk over the folders, the merge of
// repeated requests, the sums and a whole read in a temporary HOME.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/json/value.h"
#include "desktop/ai/usage_history/usage_history.h"
#include "desktop_testing/temp_state.h"
#include "support/environment.h"
#include "support/temp_folder.h"

namespace desktop::ai::usage_history {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using std::chrono::day;
using std::chrono::month;
using std::chrono::year;

// Every test here reads dates under a zone it chooses.
class ZoneScope {
 public:
  // Sets TZ first and calls tzset afterwards, because the C library keeps the zone it last read
  // and local dates could otherwise still come from the previous one.
  explicit ZoneScope(const std::string& zone) {
    m_environment.emplace().set("TZ", zone);
    ::tzset();
  }
  ~ZoneScope() {
    // The environment scope ends here by hand, ahead of tzset, so that the C library re-reads TZ
    // after the test's value has gone.
    m_environment.reset();
    ::tzset();
  }

 private:
  // Optional so that the destructor can end the scope inside its body. A plain member is destroyed
  // only after the body, when tzset has already run.
  std::optional<engine::test::ScopedEnvironment> m_environment;
};

// Creates the parent folders and replaces any earlier content, so a test can reuse one path for
// many cases. Binary mode keeps line ends and invalid UTF-8 bytes exactly as given, and the stream
// closes on return, so a reader called next sees the whole text.
void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Moves both the access and the modification time back by the given age, in whole seconds. A
// failed assertion leaves only this helper; the calling test goes on with its remaining lines.
void set_age(const fs::path& path, std::chrono::seconds age) {
  const auto when = std::chrono::system_clock::now() - age;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
  struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// The first date that the file readers are asked to count. Lines of 10 March fall after it, while
// 28 February is the day just before it and must be dropped.
constexpr Date k_start{year(2026), month(3), day(1)};

// Builds one transcript line. The extra text is pasted between two members, so it must be empty or
// end with a comma, and the usage is pasted as raw JSON, which lets a case pass null or an
// oversized number. Without a request id in the extra text the resulting entry has no key.
std::string claude_line(const std::string& timestamp, const std::string& extra = "",
                        const std::string& usage = R"({"input_tokens":3,"output_tokens":4})") {
  return fmt::format(
      R"({{"type":"assistant","cwd":"/p","timestamp":"{}",{}"message":{{"id":"m1","model":"opus","usage":{}}}}})",
      timestamp, extra, usage);
}

// One text and what it must yield. Each pair holds the output count of one returned entry and
// whether that entry carries a key; an empty list means that nothing in the text counts.
struct ClaudeCase {
  const char* name;
  std::string text;
  // (input, output) of each counted line, and whether it has a key.
  std::vector<std::pair<std::uint64_t, bool>> outputs;
};

TEST(UsageHistoryClaudeFile, LinesCountAsTheirMappingSays) {
  ZoneScope zone("UTC");
  // Carries both a message id and a request id, so its entry has a key. Its output count of 4 is
  // what the cases below look for.
  const std::string counted = claude_line("2026-03-10T10:00:00Z", R"("requestId":"r1",)");
  // The broken lines still contain the words usage and assistant, so finding those words is not
  // enough to count a line. The count beyond the limit is exactly 2^64, one more than 64 bits
  // hold. Cutting three bytes removes the three closing braces, whereas a complete object that
  // lacks only its newline counts. Bytes that are not UTF-8 end the reading: the line before them
  // is kept, the valid one after them is not.
  const std::vector<ClaudeCase> cases = {
      {"a counted line", counted + "\n", {{4, true}}},
      {"type user with usage",
       R"({"type":"user","timestamp":"2026-03-10T10:00:00Z","message":{"usage":{"output_tokens":9}},"x":"assistant"})"
       "\n",
       {}},
      {"no timestamp", R"({"type":"assistant","message":{"usage":{"output_tokens":9}}})" "\n", {}},
      {"a timestamp without a zone", claude_line("2026-03-10T10:00:00") + "\n", {}},
      {"a timestamp in the year 10000", claude_line("10000-03-10T10:00:00Z") + "\n", {}},
      {"a date before the start", claude_line("2026-02-28T10:00:00Z") + "\n", {}},
      {"a line without a request id", claude_line("2026-03-10T10:00:00Z") + "\n", {{4, false}}},
      {"a wrong type", R"({"type":"assistant","timestamp":"2026-03-10T10:00:00Z","message":{"model":5,"usage":{}}})"
                       "\n",
       {}},
      {"a key given twice", claude_line("2026-03-10T10:00:00Z", R"("cwd":"/q",)") + "\n", {}},
      {"a count beyond 2^64",
       claude_line("2026-03-10T10:00:00Z", "", R"({"output_tokens":18446744073709551616})") + "\n", {}},
      {"no usage counts zero", claude_line("2026-03-10T10:00:00Z", "", "null") + "\n", {{0, false}}},
      {"not JSON", "\"usage\" \"assistant\" {\n" + counted + "\n", {{4, true}}},
      {"a last line without its end", counted + "\n" + counted, {{4, true}, {4, true}}},
      {"a cut last line", counted + "\n" + counted.substr(0, counted.size() - 3), {{4, true}}},
      {"a line that is not UTF-8 ends the file", counted + "\n\"usage\" \xff\n" + counted + "\n", {{4, true}}},
      {"not UTF-8 as the file's end", counted + "\n" + counted.substr(0, 30) + "\xc3", {{4, true}}},
      {"a line over 8 MiB is passed over",
       "{\"usage\":1,\"assistant\":\"" + std::string(k_line_limit + 10, 'a') + "\"}\n" + counted + "\n",
       {{4, true}}},
  };
  engine::test::TempFolder folder;
  for (const ClaudeCase& item : cases) {
    SCOPED_TRACE(item.name);
    // One path serves all cases, each rewriting the file, so no case sees the lines of the one
    // before.
    const fs::path path = folder / "t.jsonl";
    write_file(path, item.text);
    const std::vector<Keyed> got = claude_file(path, k_start);
    // Stops here on a wrong size, since the loop below indexes the expected list by the positions
    // of the result.
    ASSERT_EQ(got.size(), item.outputs.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].request.tokens.output, item.outputs[i].first);
      EXPECT_EQ(got[i].key.has_value(), item.outputs[i].second);
    }
  }
}

TEST(UsageHistoryClaudeFile, MapsTheFieldsOfALine) {
  ZoneScope zone("UTC");
  engine::test::TempFolder folder;
  // Four different counts, so that two swapped fields cannot go unnoticed.
  write_file(folder / "t.jsonl",
             claude_line("2026-03-10T10:00:00Z", R"("requestId":"r1",)",
                         R"({"input_tokens":1,"output_tokens":2,"cache_read_input_tokens":3,)"
                         R"("cache_creation_input_tokens":4})") +
                 "\n");
  const std::vector<Keyed> got = claude_file(folder / "t.jsonl", k_start);
  ASSERT_EQ(got.size(), 1u);
  // The key joins the message id and the request id with a colon. The counts stand in the order
  // input, output, cache read, cache creation.
  EXPECT_EQ(got[0], (Keyed{"m1:r1", Request{"opus", "/p", Tokens{1, 2, 3, 4}, Date{year(2026), month(3), day(10)}}}));
  // A file that does not exist gives an empty list rather than an error.
  EXPECT_TRUE(claude_file(folder / "missing.jsonl", k_start).empty());
}

// The same file is read twice and only the zone changes, so the date must be worked out at reading
// time from the zone then in force.
TEST(UsageHistoryClaudeFile, TheLocalDateFollowsTheZone) {
  engine::test::TempFolder folder;
  write_file(folder / "t.jsonl", claude_line("2026-03-10T23:30:00Z") + "\n");
  {
    ZoneScope zone("UTC");
    EXPECT_EQ(claude_file(folder / "t.jsonl", k_start).at(0).request.date, (Date{year(2026), month(3), day(10)}));
  }
  {
    // The sign in Etc names is reversed: Etc/GMT-1 lies one hour ahead of UTC. There 23:30 on 10
    // March is already 00:30 on 11 March.
    ZoneScope zone("Etc/GMT-1");
    EXPECT_EQ(claude_file(folder / "t.jsonl", k_start).at(0).request.date, (Date{year(2026), month(3), day(11)}));
  }
}

TEST(UsageHistoryClaudeFile, NeverWaitsOnAFifoOrFollowsALink) {
  ZoneScope zone("UTC");
  engine::test::TempFolder folder;
  write_file(folder / "real.jsonl", claude_line("2026-03-10T10:00:00Z") + "\n");
  // Nothing ever opens the writing end, so a plain blocking open for reading would hang the test
  // here instead of failing it.
  ASSERT_EQ(::mkfifo((folder / "fifo.jsonl").c_str(), 0600), 0);
  fs::create_symlink(folder / "real.jsonl", folder / "link.jsonl");
  // Shows that the linked file does hold a countable line, so the empty result for the link comes
  // from refusing the link and not from its content.
  EXPECT_EQ(claude_file(folder / "real.jsonl", k_start).size(), 1u);
  EXPECT_TRUE(claude_file(folder / "fifo.jsonl", k_start).empty());
  EXPECT_TRUE(claude_file(folder / "link.jsonl", k_start).empty());
  // A folder given in place of a file is also answered with an empty list.
  EXPECT_TRUE(claude_file(folder.path(), k_start).empty());
}

TEST(UsageHistoryMerge, ARepeatedKeyCountsOnceWithItsLargestCounts) {
  const Date date{year(2026), month(3), day(10)};
  // Takes output before input, the reverse of the order in Tokens; keep this in mind when reading
  // the numbers below.
  auto keyed = [&](std::optional<std::string> key, std::uint64_t output, std::uint64_t input) {
    return Keyed{std::move(key), Request{"opus", "/p", Tokens{input, output, 0, 0}, date}};
  };
  // The outer list stands for separate files, so the shared key repeats both within one file and
  // across two. The two entries without a key are equal in everything, yet both must survive,
  // because without a key nothing shows them to be repeats.
  const std::vector<Request> merged = merge({{keyed("m:r", 10, 7), keyed(std::nullopt, 1, 1), keyed("m:r", 250, 2)},
                                             {keyed("m:r", 250, 3), keyed(std::nullopt, 1, 1)}});
  ASSERT_EQ(merged.size(), 3u);
  // Each count takes its own maximum: input is the largest of 7, 2 and 3, output the largest of
  // 10, 250 and 250. No single entry held both 7 and 250. The merged request stands where its key
  // first appeared.
  EXPECT_EQ(merged[0].tokens, (Tokens{7, 250, 0, 0}));
  EXPECT_EQ(merged[1].tokens, (Tokens{1, 1, 0, 0}));
  EXPECT_EQ(merged[2].tokens, (Tokens{1, 1, 0, 0}));
}

TEST(UsageHistoryPerFile, ResultsComeBackInFileOrderWhateverTheThreads) {
  std::vector<fs::path> files;
  for (int i = 0; i < 40; ++i)
    files.push_back(fmt::format("f{:02}", i));
  // Stands in for a real reader and touches no file. It returns the path as the key, so every slot
  // tells which file filled it.
  auto read = [](const fs::path& path) {
    return std::vector<Keyed>{Keyed{path.string(), Request{}}};
  };
  // From a single worker up to 64, which is more workers than the 40 files, so some may find
  // nothing to do. The slots must match the file order in each case.
  for (std::size_t workers : {1u, 2u, 8u, 64u}) {
    const auto slots = per_file(files, workers, read);
    ASSERT_EQ(slots.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
      EXPECT_EQ(slots[i].at(0).key, files[i].string());
  }
  // An empty list must return at once with no slots, even when workers are asked for.
  EXPECT_TRUE(per_file({}, 4, read).empty());
  EXPECT_GE(worker_count(), 2u);
  EXPECT_LE(worker_count(), 8u);
}

// Wraps raw JSON as the info of a token_count event; the callers decide whether it holds a running
// total, the last usage or something malformed.
std::string token_event(const std::string& timestamp, const std::string& info) {
  return fmt::format(R"({{"timestamp":"{}","type":"event_msg","payload":{{"type":"token_count","info":{}}}}})",
                     timestamp, info);
}

// The zero output is needed: a usage object without an output count is no report, and the whole
// event would be skipped.
std::string total_only(int input) {
  return fmt::format(R"({{"total_token_usage":{{"input_tokens":{},"output_tokens":0}}}})", input);
}

// The lines of one session file and the counts of each request they must produce, in order.
struct CodexCase {
  const char* name;
  std::vector<std::string> lines;
  std::vector<Tokens> expected;
};

TEST(UsageHistoryCodex, TokenEventsBecomeRequests) {
  ZoneScope zone("UTC");
  const std::string meta = R"({"type":"session_meta","payload":{"cwd":"/work"}})";
  const std::string turn = R"({"type":"turn_context","payload":{"cwd":"/w2","model":"gpt-5","turn_id":"t1"}})";
  // Totals are running sums, so a request is the rise since the event before: 100, 150, 150, 90
  // give 100, then 50, then nothing for the repeat, then 90 whole, because a total that drops
  // starts afresh. Cached input is taken out of input: 20 with 5 cached gives 15 and 5. Cached
  // input is held to the input: 80 of 50 becomes 50, which leaves 0 rather than wrapping below
  // zero. An event before the start yields no request but still moves the base, hence 130 - 100 =
  // 30.
  const std::vector<CodexCase> cases = {
      {"increments, the repeat skipped and the drop taken unchanged",
       {token_event("2026-03-10T10:00:00Z", total_only(100)), token_event("2026-03-10T10:01:00Z", total_only(150)),
        token_event("2026-03-10T10:02:00Z", total_only(150)), token_event("2026-03-10T10:03:00Z", total_only(90))},
       {{100, 0, 0, 0}, {50, 0, 0, 0}, {90, 0, 0, 0}}},
      {"the last usage wins over the total",
       {token_event("2026-03-10T10:00:00Z",
                    R"({"total_token_usage":{"input_tokens":500,"output_tokens":50},)"
                    R"("last_token_usage":{"input_tokens":20,"cached_input_tokens":5,"output_tokens":7}})")},
       {{15, 7, 5, 0}}},
      {"cached above input",
       {token_event("2026-03-10T10:00:00Z",
                    R"({"last_token_usage":{"input_tokens":50,"cached_input_tokens":80,"output_tokens":1}})")},
       {{0, 1, 50, 0}}},
      {"a total without output is no report",
       {token_event("2026-03-10T10:00:00Z", R"({"total_token_usage":{"input_tokens":5}})")},
       {}},
      {"a negative count is no report",
       {token_event("2026-03-10T10:00:00Z", R"({"total_token_usage":{"input_tokens":-5,"output_tokens":1}})")},
       {}},
      {"an event before the start still advances the total",
       {token_event("2026-02-10T10:00:00Z", total_only(100)), token_event("2026-03-10T10:00:00Z", total_only(130))},
       {{30, 0, 0, 0}}},
      {"a line that is not JSON", {"token_count {", token_event("2026-03-10T10:00:00Z", total_only(4))}, {{4, 0, 0, 0}}},
      {"an event without a timestamp",
       {R"({"type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":4,"output_tokens":0}}}})"},
       {}},
      {"context lines name the folder and model",
       {meta, turn, token_event("2026-03-10T10:00:00Z", total_only(4))},
       {{4, 0, 0, 0}}},
  };
  engine::test::TempFolder folder;
  for (const CodexCase& item : cases) {
    SCOPED_TRACE(item.name);
    std::string text;
    for (const std::string& line : item.lines)
      text += line + "\n";
    write_file(folder / "s.jsonl", text);
    const std::vector<Request> got = codex_files({folder / "s.jsonl"}, k_start);
    ASSERT_EQ(got.size(), item.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(got[i].tokens, item.expected[i]) << i;
  }
  // The cases above compare only counts, so the same three lines are read again for the names. The
  // folder of the turn context replaces the one from the session's first line.
  write_file(folder / "s.jsonl", meta + "\n" + turn + "\n" + token_event("2026-03-10T10:00:00Z", total_only(4)) + "\n");
  const std::vector<Request> got = codex_files({folder / "s.jsonl"}, k_start);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].model, "gpt-5");
  EXPECT_EQ(got[0].project, "/w2");
}

// Both copies hold the same two events, worth 100 and then 160 - 100 = 60. Counted twice they
// would give four requests and an input of 320.
TEST(UsageHistoryCodex, ASessionInBothFoldersCountsOnce) {
  ZoneScope zone("UTC");
  engine::test::TempFolder folder;
  const std::string text = R"({"type":"turn_context","payload":{"cwd":"/w","model":"gpt-5","turn_id":"t1"}})" "\n" +
                           token_event("2026-03-10T10:00:00Z", total_only(100)) + "\n" +
                           token_event("2026-03-10T10:05:00Z", total_only(160)) + "\n";
  write_file(folder / "sessions" / "a.jsonl", text);
  write_file(folder / "archived_sessions" / "a.jsonl", text);
  // The archived copy is named first, so the result may not depend on the live folder leading the
  // list.
  const std::vector<Request> got = codex_files({folder / "archived_sessions" / "a.jsonl", folder / "sessions" / "a.jsonl"},
                                               k_start);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].tokens.input + got[1].tokens.input, 160u);
}

TEST(UsageHistoryCodex, RawNeedsInputAndOutput) {
  // The parse result is dereferenced at once, so each text here must be valid JSON; what is tested
  // is the shape of the value, not its syntax.
  auto parse = [](const char* text) { return raw(*base::json::parse(text)); };
  EXPECT_EQ(parse(R"({"input_tokens":1,"output_tokens":2,"total_tokens":3})"), (Raw{1, 0, 2, 0, 3}));
  // A bad optional count reads as zero and the report stands. A missing or fractional input, as in
  // the lines below, rejects the whole report.
  EXPECT_EQ(parse(R"({"input_tokens":1,"output_tokens":2,"cached_input_tokens":-4})"), (Raw{1, 0, 2, 0, 0}));
  EXPECT_EQ(parse(R"({"input_tokens":1})"), std::nullopt);
  EXPECT_EQ(parse(R"({"input_tokens":1.5,"output_tokens":2})"), std::nullopt);
  EXPECT_EQ(parse(R"([1,2])"), std::nullopt);
}

TEST(UsageHistoryLogs, ListsRecentJsonlFilesWithoutFollowingLinks) {
  engine::test::TempFolder folder;
  const fs::path root = folder / "projects";
  // Near misses for the file name: nothing before the extension, upper case, and a further suffix.
  // The elsewhere file has a fitting name but lies outside the root, so only a followed link could
  // bring it in.
  for (const char* name : {"ok.jsonl", ".jsonl", "a.JSONL", "a.jsonl.bak", "a/b/c/d/e/deep.jsonl", "old.jsonl",
                           "elsewhere/x.jsonl"})
    write_file((std::string(name).starts_with("elsewhere") ? folder.path() : root) / name, "{}\n");
  // The name fits, so only its modification time, 32 days back, can keep this file out.
  set_age(root / "old.jsonl", std::chrono::hours(24 * 32));
  fs::create_directory_symlink(folder / "elsewhere", root / "linked");
  // A link back to the root: a walk that followed folder links would come round to its own start
  // again and again.
  fs::create_directory_symlink(root, root / "a" / "cycle");
  fs::create_symlink(folder / "elsewhere" / "x.jsonl", root / "link.jsonl");
  // The name ends like a log, so the walk has to check the kind of the entry as well as its name.
  ASSERT_EQ(::mkfifo((root / "x.jsonl").c_str(), 0600), 0);
  // Fifty levels of folders.
  fs::path deep = root / "z";
  // Puts the file far below the root, to show that the walk does not stop at a modest depth.
  for (int i = 0; i < 50; ++i)
    deep /= "d";
  write_file(deep / "bottom.jsonl", "{}\n");
  // The second root does not exist, which must neither fail the walk nor lose the files of the
  // first.
  const std::vector<fs::path> found = logs({root, folder / "missing"});
  // The vector is compared as it stands, so the order counts too: the paths come back in ascending
  // order.
  EXPECT_EQ(found, (std::vector<fs::path>{root / "a/b/c/d/e/deep.jsonl", root / "ok.jsonl", deep / "bottom.jsonl"}));
}

TEST(UsageHistorySummarize, SumsPerDayModelAndFolder) {
  const Date d1{year(2026), month(3), day(1)};
  const Date d2{year(2026), month(3), day(2)};
  // The sums are picked to show the ordering: models a and b tie at 2, one folder and one model
  // are empty strings, and one request has no tokens at all.
  const History history = summarize({
      Request{"b", "/x", Tokens{1, 1, 0, 0}, d1},
      Request{"a", "/x", Tokens{0, 0, 2, 0}, d2},
      Request{"ab", "", Tokens{1, 0, 0, 0}, d2},
      Request{"zero", "/zero", Tokens{}, d1},
      Request{"", "/y", Tokens{0, 0, 0, 3}, d1},
  });
  EXPECT_EQ(history.total, (Tokens{2, 1, 2, 3}));
  // Newest day first, whatever the size: the second of March sums to 3 and still precedes the
  // first with 5.
  EXPECT_EQ(history.days, (std::vector<std::pair<Date, Tokens>>{{d2, {1, 0, 2, 0}}, {d1, {1, 1, 0, 3}}}));
  // Largest sum first, here 3, 2, 2, 1, and the tie between a and b goes by name. The model
  // without tokens gets no row, and the empty name keeps its own.
  EXPECT_EQ(history.models, (std::vector<std::pair<std::string, Tokens>>{
                                {"", {0, 0, 0, 3}}, {"a", {0, 0, 2, 0}}, {"b", {1, 1, 0, 0}}, {"ab", {1, 0, 0, 0}}}));
  EXPECT_EQ(history.projects, (std::vector<std::pair<std::string, Tokens>>{
                                  {"/x", {1, 1, 2, 0}}, {"/y", {0, 0, 0, 3}}, {"", {1, 0, 0, 0}}}));
  // The sums stop at the largest 64-bit value. Plain addition would wrap, leaving 4 for the input,
  // and the further output token would wrap the overall sum in the same way.
  const History huge = summarize({Request{"m", "", Tokens{~0ull, 1, 0, 0}, d1}, Request{"m", "", Tokens{5, 0, 0, 0}, d1}});
  EXPECT_EQ(huge.total.input, ~0ull);
  EXPECT_EQ(huge.total.sum(), ~0ull);
}

TEST(UsageHistoryRoots, TheHomeFolderIsUserProfileElseHome) {
  // Declared before any variable is changed, as all changes in this test go through this one
  // scope.
  engine::test::ScopedEnvironment environment;
  // Both variables name a folder directly, so they must be absent while the home folder alone is
  // under test.
  environment.unset("CLAUDE_CONFIG_DIR");
  environment.unset("CODEX_HOME");
  struct Case {
    std::optional<const char*> profile;
    std::optional<const char*> home;
    Roots roots;
  };
  const Case cases[] = {
      {"/elsewhere", "/home/u", Roots{fs::path("/elsewhere/.claude"), fs::path("/elsewhere/.codex")}},
      {std::nullopt, "/home/u", Roots{fs::path("/home/u/.claude"), fs::path("/home/u/.codex")}},
      {"/elsewhere", std::nullopt, Roots{fs::path("/elsewhere/.claude"), fs::path("/elsewhere/.codex")}},
      {std::nullopt, std::nullopt, Roots{}},
      // Set but empty names no folder, and is not passed over for HOME.
      {"", "/home/u", Roots{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile.value_or("(unset)"));
    if (c.profile)
      environment.set("USERPROFILE", *c.profile);
    else
      environment.unset("USERPROFILE");
    if (c.home)
      environment.set("HOME", *c.home);
    else
      environment.unset("HOME");
    EXPECT_EQ(Roots::system(), c.roots);
  }
  // With no home folder left, the two dedicated variables must be enough by themselves, and their
  // values are used as given, with no folder name appended.
  environment.unset("USERPROFILE");
  environment.unset("HOME");
  environment.set("CLAUDE_CONFIG_DIR", "/c");
  environment.set("CODEX_HOME", "/x");
  EXPECT_EQ(Roots::system(), (Roots{fs::path("/c"), fs::path("/x")}));
  // An empty value names no folder, so the reading never falls back to the
  // current folder.
  environment.set("CLAUDE_CONFIG_DIR", "");
  // A usable home is present again, which shows that the empty variable is taken at its word and
  // not replaced by the folder under HOME.
  environment.set("HOME", "/home/u");
  EXPECT_EQ(Roots::system().claude, std::nullopt);
  // With neither folder known, reading gives an empty history and does not fail.
  EXPECT_EQ(read(Roots{}), History{});
}

// Noon keeps the timestamp well away from midnight, and under the UTC zone its local date is the
// date passed in.
std::string utc_timestamp(std::chrono::sys_days date) {
  const Date ymd(date);
  return fmt::format("{:04}-{:02}-{:02}T12:00:00Z", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()));
}

// What every file under a folder holds, with its modification time.
std::map<fs::path, std::pair<std::string, std::int64_t>> snapshot(const fs::path& folder) {
  std::map<fs::path, std::pair<std::string, std::int64_t>> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // The kind check follows links, so a link to a regular file would pass it; the second check
    // leaves such links out.
    if (!entry.is_regular_file() || entry.is_symlink())
      continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    // Whole seconds and nanoseconds go into one number, so that even a rewrite with equal bytes
    // within the same second can show up as a difference.
    files[entry.path()] = {bytes, info.st_mtim.tv_sec * 1'000'000'000ll + info.st_mtim.tv_nsec};
  }
  return files;
}

TEST(UsageHistoryRead, FixtureHomeGivesTheHandComputedTotals) {
  ZoneScope zone("UTC");
  testing::TempState state;
  engine::test::ScopedEnvironment environment;
  environment.unset("CLAUDE_CONFIG_DIR");
  environment.unset("CODEX_HOME");
  // Must come after the zone is set, since it asks for the local date. The fixture is dated
  // relative to today because the read works out its window from the current date.
  const auto today = std::chrono::sys_days(local_today());
  const fs::path claude = state.home() / ".claude" / "projects";
  const fs::path codex = state.home() / ".codex";
  // The request id is derived from the message id, so two lines given the same id share a key and
  // count as one request.
  auto assistant = [](std::chrono::sys_days date, const char* id, const char* model, const char* cwd, int output) {
    return fmt::format(
        R"({{"type":"assistant","cwd":"{}","timestamp":"{}","requestId":"r-{}","message":{{"id":"{}","model":"{}",)"
        R"("usage":{{"input_tokens":10,"output_tokens":{},"cache_read_input_tokens":1,"cache_creation_input_tokens":2}}}}}})"
        "\n",
        cwd, utc_timestamp(date), id, id, model, output);
  };
  // Claude Code: today 10+5+1+2 (repeated with a smaller count), yesterday
  // 10+20+1+2 in /b, one 35 days back that is out of the window.
  write_file(claude / "p1" / "s.jsonl", assistant(today, "m1", "opus", "/a", 5) + assistant(today, "m1", "opus", "/a", 3) +
                                            "{\"type\":\"user\"}\n" + assistant(today - std::chrono::days(35), "m0", "opus", "/a", 9));
  write_file(claude / "p2" / "deep" / "s.jsonl", assistant(today - std::chrono::days(1), "m2", "sonnet", "/b", 20));
  write_file(claude / "old" / "s.jsonl", assistant(today, "m9", "opus", "/a", 1000));
  // The line inside is dated today and would add 1000 output tokens; the file is left out because
  // of its own age alone.
  set_age(claude / "old" / "s.jsonl", std::chrono::hours(24 * 40));
  // Codex: one session in both folders, 100 then 160 input with 40 cached.
  const std::string session =
      R"({"type":"turn_context","payload":{"cwd":"/c","model":"gpt-5","turn_id":"t1"}})" "\n" +
      token_event(utc_timestamp(today), R"({"total_token_usage":{"input_tokens":100,"output_tokens":10}})") + "\n" +
      token_event(utc_timestamp(today),
                  R"({"total_token_usage":{"input_tokens":160,"cached_input_tokens":40,"output_tokens":30}})") +
      "\n";
  // The two copies lie at different depths under their folders, yet they must still count as one
  // session.
  write_file(codex / "sessions" / "2026" / "a.jsonl", session);
  write_file(codex / "archived_sessions" / "a.jsonl", session);
  // Taken once the fixture is complete and before the read, so any later difference comes from the
  // read itself.
  const auto before = snapshot(state.home());

  const History history = read(Roots::system());

  const Date d0(today);
  const Date d1(today - std::chrono::days(1));
  // The second Codex event adds 60 input, of which 40 are cached, so 20 are fresh: 100 + 20 = 120
  // input and 40 cached. Its output rises from 10 to 30, which makes 30 in all. The Claude Code
  // line adds 10, 5, 1 and 2.
  EXPECT_EQ(history.days, (std::vector<std::pair<Date, Tokens>>{{d0, {10 + 120, 5 + 30, 1 + 40, 2}},
                                                                  {d1, {10, 20, 1, 2}}}));
  // Ordered by their sums, 190, 33 and 18, not by name.
  EXPECT_EQ(history.models, (std::vector<std::pair<std::string, Tokens>>{
                                {"gpt-5", {120, 30, 40, 0}}, {"sonnet", {10, 20, 1, 2}}, {"opus", {10, 5, 1, 2}}}));
  EXPECT_EQ(history.projects, (std::vector<std::pair<std::string, Tokens>>{
                                  {"/c", {120, 30, 40, 0}}, {"/b", {10, 20, 1, 2}}, {"/a", {10, 5, 1, 2}}}));
  EXPECT_EQ(history.total, (Tokens{140, 55, 42, 4}));
  // Reading must leave the logs as they were: no file added, removed, changed or touched.
  EXPECT_EQ(snapshot(state.home()), before);
}

}  // namespace
}  // namespace desktop::ai::usage_history
