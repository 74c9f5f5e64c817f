// The accounts registry and its file, the pool's choice of the next account,
// and the panel's account of each turn and its rotation after a stopped
// turn, over the fake engine.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <ctime>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/accounts/registry.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/thread_view/thread_view.h"
#include "desktop/ai/composer/limit_chips.h"
#include "desktop/ai/settings_page/blocks.h"
#include "desktop/ai/usage/limit.h"
#include "desktop/ai/usage/tiles.h"
#include "desktop/ai/usage_history/compact.h"
#include "desktop_testing/temp_state.h"
#include "panel_fixture.h"
#include "queue_fixture.h"
#include "support/temp_folder.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
namespace event = protocol::event;
namespace fs = std::filesystem;
using accounts::Account;
using accounts::Accounts;
using Cx = Ai::Cx;

// Monday 28 December 2026, 12:00 UTC.
constexpr std::int64_t k_now = 1'798'459'200;
// Returns signed seconds because the clock hook takes it as a plain function pointer. The tests
// cast k_now to std::uint64_t where they do arithmetic with reset and hold times, which are
// unsigned.
std::int64_t fixed_clock() { return k_now; }

// Holds thread_view's clock at k_now for one scope. The destructor runs even when a failed ASSERT
// leaves the test early, so the stopped clock does not leak into the next test. It sets nullptr
// rather than the clock that was there before, so do not nest two of these: the inner one would
// end the outer one's effect.
struct FixedClock {
  FixedClock() { thread_view::set_clock(&fixed_clock); }
  ~FixedClock() { thread_view::set_clock(nullptr); }
};

// Sets TZ for one scope.
struct Zone {
  // The value TZ had before, meaningful while had is true. The separate flag tells a TZ that was
  // unset from one that was set to an empty string, so the destructor can restore either state.
  std::string old;
  bool had = false;
  explicit Zone(const char* zone) {
    // The text is copied into old before setenv runs, because setenv may invalidate the pointer
    // that getenv returned.
    if (const char* value = std::getenv("TZ")) {
      had = true;
      old = value;
    }
    setenv("TZ", zone, 1);
    // The C library keeps its own parsed form of TZ, and localtime_r need not read the variable
    // again. Without tzset, times could still be formatted in the former zone.
    tzset();
  }
  // Puts back the outer value, so scopes can nest: a "<-05>5" zone opened inside a "UTC0" zone
  // leaves "UTC0" in force when its block ends.
  ~Zone() {
    if (had)
      setenv("TZ", old.c_str(), 1);
    else
      unsetenv("TZ");
    // The restored variable has to be parsed again too, or code after the scope would go on using
    // this scope's zone.
    tzset();
  }
};

// Reads the bytes without newline translation. A file that cannot be opened gives an empty string,
// the same as an empty file, so tests that must tell the two apart ask fs::exists.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file. The stream is flushed and closed when the function returns, so an
// Accounts::load straight afterwards sees every byte. The parent folder must exist already.
void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

engine::accounts::Identity identity(std::string key) { return {key, key + "@example.com", std::nullopt}; }

// Builds a pooled account with a folder of its own. The identity comes from the label, so accounts
// with different labels are different logins. With signed_in false the identity stays empty, which
// takes the account out of the pool's choice.
Account folder_account(protocol::Provider provider, std::string dir, std::string label, bool signed_in = true) {
  Account account;
  account.provider = provider;
  account.dir = fs::path(std::move(dir));
  // label is moved from here, so the identity below has to be built from account.label and not
  // from the parameter.
  account.label = std::move(label);
  if (signed_in)
    account.identity = identity(account.label);
  return account;
}

// A limit with the least a test needs. The label "Weekly" is why tiles without a window length are
// titled "7 days". duration_mins stays unset, and observed_at is a placeholder that tests
// overwrite when the age of a report matters.
engine::usage::Limit limit_of(std::string id, std::optional<double> used, std::optional<std::uint64_t> resets,
                              std::optional<std::string> status = std::nullopt) {
  engine::usage::Limit limit;
  limit.id = std::move(id);
  limit.label = "Weekly";
  limit.used_percent = used;
  limit.resets_at = resets;
  limit.status = std::move(status);
  limit.observed_at = 1;
  return limit;
}

// ---------------------------------------------------------------------------
// The file.

const char* const k_account_keys[] = {"\"provider\"", "\"dir\"",  "\"label\"",   "\"pooled\"",     "\"identity\"",
                                      "\"held_until\"", "\"limits\"", "\"default\"", "\"signed_out\"", "\"refused\""};

// Follows a registry from no file at all, through its first save, to reading that save back. The
// text of the file is checked as well as its values, so a change in indentation, key order or the
// way nulls are written fails here.
TEST(AccountsFile, AFreshRegistryHoldsBothLoginsAndItsFirstSaveWritesEveryKey) {
  engine::test::TempFolder folder;
  // The test does not create the data subfolder, so the save further down also has to make the
  // missing parent folder.
  const fs::path path = folder.path() / "data" / "accounts.json";
  Accounts registry = Accounts::load(path);
  ASSERT_EQ(registry.list.size(), 2u);
  EXPECT_EQ(registry.list[0].provider, protocol::Provider::Claude);
  EXPECT_EQ(registry.list[1].provider, protocol::Provider::Codex);
  for (const Account& login : registry.list) {
    EXPECT_EQ(login.label, "CLI login");
    EXPECT_TRUE(login.pooled);
    EXPECT_FALSE(login.is_default);
    EXPECT_FALSE(login.dir);
  }
  EXPECT_FALSE(fs::exists(path)) << "nothing is written before the first change";
  // A fresh login has no limits. One is added so the file also contains a limit's keys, among them
  // a duration_mins that has no value and must be written as null.
  registry.list[0].limits.push_back(limit_of("weekly", 12.5, 1'800'000'000));
  registry.save();
  const std::string bytes = read_file(path);
  // The 20 characters are the opening brace and newline (2), the list line indented by two spaces
  // (12) and the first account's brace indented by four (6).
  EXPECT_EQ(bytes.substr(0, 20), "{\n  \"list\": [\n    {\n");
  EXPECT_EQ(bytes.back(), '}') << "no final newline";
  EXPECT_NE(bytes.find("\"manual\": []"), std::string::npos);
  EXPECT_NE(bytes.find("\"dir\": null"), std::string::npos);
  EXPECT_NE(bytes.find("\"identity\": null"), std::string::npos);
  // Each search starts where the previous key was found, so the loop passes only if the keys occur
  // in the order of k_account_keys. Starting at the match rather than after it is harmless, since
  // no two keys in the table are equal.
  std::size_t at = 0;
  for (const char* key : k_account_keys) {
    const std::size_t found = bytes.find(key, at);
    ASSERT_NE(found, std::string::npos) << key << " in order";
    at = found;
  }
  // These keys are searched from the start of the text, so their presence is checked but not their
  // order.
  for (const char* key : {"\"id\"", "\"label\"", "\"used_percent\"", "\"duration_mins\"", "\"resets_at\"",
                          "\"status\"", "\"observed_at\""})
    EXPECT_NE(bytes.find(key), std::string::npos) << key;
  EXPECT_NE(bytes.find("\"duration_mins\": null"), std::string::npos);

  // What was written reads back as it was.
  Accounts again = Accounts::load(path);
  // Compares whole accounts, so a field that is saved but not read back, or the reverse, shows up
  // here when its value differs from the default.
  EXPECT_EQ(again.list, registry.list);
  EXPECT_TRUE(again.path);
}

// Every case must be refused in the same way: unreadable is set, path is empty, and the two
// default logins take the place of the list. With no path, a later save has nowhere to write,
// which is what protects a file the user may still want to repair.
TEST(AccountsFile, UnreadableFilesKeepTheirBytesAndAreNeverWrittenInTheRun) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // A complete account object. Cases that need one more key cut off its closing brace with substr,
  // append the key and close it again, so the added part is the one thing wrong with them.
  const std::string account =
      R"({"provider":"claude","dir":"/a","label":"Work","pooled":true})";
  // Two hundred balanced brackets are valid JSON, and unknown keys are accepted elsewhere in these
  // tests, so the depth alone is the reason for refusing that case.
  std::string deep;
  for (int i = 0; i < 200; ++i)
    deep += "[";
  for (int i = 0; i < 200; ++i)
    deep += "]";
  // Each entry departs from a readable file in one respect. 18446744073709551616 is 2^64, one more
  // than an unsigned 64-bit number can hold. The last case is a valid empty list padded with
  // 67,108,864 spaces, so its size is what gets it refused.
  const std::vector<Case> cases = {
      {"empty", ""},
      {"cut", R"({"list":[{"provider":"claude","dir":null,)"},
      {"without list", R"({"manual":[]})"},
      {"repeated key", R"({"list":[],"list":[]})"},
      {"repeated account key", R"({"list":[{"provider":"claude","provider":"codex","dir":null,"label":"x","pooled":true}]})"},
      {"without pooled", R"({"list":[{"provider":"claude","dir":null,"label":"x"}]})"},
      {"without label", R"({"list":[{"provider":"claude","dir":null,"pooled":true}]})"},
      {"pooled as text", R"({"list":[{"provider":"claude","dir":null,"label":"x","pooled":"yes"}]})"},
      {"unknown provider", R"({"list":[{"provider":"gemini","dir":null,"label":"x","pooled":true}]})"},
      {"held beyond 64 bits", R"({"list":[{"provider":"claude","dir":null,"label":"x","pooled":true,"held_until":18446744073709551616}]})"},
      {"negative reset", R"({"list":[)" + account.substr(0, account.size() - 1) +
                             R"(,"limits":[{"id":"w","label":"W","used_percent":1,"duration_mins":null,"resets_at":-5,"status":null,"observed_at":1}]}]})"},
      {"limit without observed_at", R"({"list":[)" + account.substr(0, account.size() - 1) +
                                        R"(,"limits":[{"id":"w","label":"W"}]}]})"},
      {"identity without email", R"({"list":[)" + account.substr(0, account.size() - 1) + R"(,"identity":{"key":"k"}}]})"},
      {"text after the object", R"({"list":[]} x)"},
      {"nested 200 deep", R"({"list":[],"extra":)" + deep + "}"},
      {"64 MiB", "{\"list\":[]" + std::string(64u << 20, ' ') + "}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::test::TempFolder folder;
    const fs::path path = folder.path() / "accounts.json";
    write_file(path, c.bytes);
    Accounts registry = Accounts::load(path);
    EXPECT_TRUE(registry.unreadable);
    EXPECT_FALSE(registry.path);
    ASSERT_EQ(registry.list.size(), 2u) << "the two logins stand in";
    // Real changes are made before the save, so an unchanged file afterwards proves that the save
    // was withheld and not that it wrote the same content again.
    registry.list[0].label = "Changed";
    registry.manual.push_back(protocol::Provider::Codex);
    registry.save();
    // The comparison sits inside EXPECT_TRUE, so a failure does not print the two strings, one
    // pair of which is over 64 MiB long.
    EXPECT_TRUE(read_file(path) == c.bytes) << "the refused file keeps its bytes";
  }
}

// The counterpart of the refused files: what may be missing, old or unknown without losing the
// list. Logins the file lacks are added after the stored accounts, which gives label lists such as
// A, CLI login, CLI login.
TEST(AccountsFile, ReadableFormsAndTheirDefaults) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> labels;
    std::size_t manual;
  };
  // The label Default is rewritten to CLI login when dir is null, and kept when the account has a
  // folder. 9223372036854775809 is 2^63 + 1, which fits an unsigned 64-bit hold but would overflow
  // a signed one.
  const std::vector<Case> cases = {
      {"list without manual", R"({"list":[]})", {"CLI login", "CLI login"}, 0},
      {"an old Default login",
       R"({"list":[{"provider":"claude","dir":null,"label":"Default","pooled":false}],"manual":["codex"]})",
       {"CLI login", "CLI login"},
       1},
      {"a folder account named Default keeps its name",
       R"({"list":[{"provider":"codex","dir":"/f","label":"Default","pooled":true}]})",
       {"Default", "CLI login", "CLI login"},
       0},
      {"unknown keys at every level",
       R"({"x":1,"list":[{"provider":"codex","dir":"/f","label":"A","pooled":true,"y":[1,{"z":2}],"identity":{"key":"k","email":"e","w":0}}]})",
       {"A", "CLI login", "CLI login"},
       0},
      {"a hold past 2^63",
       R"({"list":[{"provider":"codex","dir":"/f","label":"A","pooled":true,"held_until":9223372036854775809}]})",
       {"A", "CLI login", "CLI login"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::test::TempFolder folder;
    const fs::path path = folder.path() / "accounts.json";
    write_file(path, c.bytes);
    Accounts registry = Accounts::load(path);
    EXPECT_FALSE(registry.unreadable);
    // A readable file leaves the path set, so later saves go back to the same place.
    EXPECT_EQ(registry.path, path);
    std::vector<std::string> labels;
    for (const Account& account : registry.list)
      labels.push_back(account.label);
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(registry.manual.size(), c.manual);
  }
  // An old file's Default login is not doubled, and its pool flag stays.
  engine::test::TempFolder folder;
  // Takes the old Default login by its position in cases, so a case inserted before it would
  // change what is tested here.
  write_file(folder.path() / "accounts.json", cases[1].bytes);
  const Accounts registry = Accounts::load(folder.path() / "accounts.json");
  EXPECT_FALSE(registry.list[0].pooled);
  EXPECT_EQ(registry.list[0].provider, protocol::Provider::Claude);
}

// Covers two ends of the file's range: a long list that must still load, and a registry that
// cannot be expressed as JSON.
TEST(AccountsFile, TenThousandAccountsReadAndAFolderThatIsNotUtf8IsNeverWritten) {
  engine::test::TempFolder folder;
  const fs::path path = folder.path() / "accounts.json";
  std::string bytes = R"({"list":[)";
  for (int i = 0; i < 10'000; ++i)
    bytes += (i ? "," : "") + std::string(R"({"provider":"codex","dir":"/a/)") + std::to_string(i) +
             R"(","label":"A","pooled":true})";
  bytes += "]}";
  write_file(path, bytes);
  Accounts registry = Accounts::load(path);
  // The 10,000 stored Codex accounts all have folders, so neither login is among them and both are
  // added: 10,002.
  EXPECT_EQ(registry.list.size(), 10'002u);

  // The bytes ff and fe cannot occur in UTF-8, and JSON text is UTF-8. The save has to find this
  // out before it truncates or replaces the file, or the 10,000 good accounts would be lost with
  // the bad one.
  registry.list.push_back(folder_account(protocol::Provider::Codex, std::string("/bad/\xff\xfe"), "Bad"));
  registry.save();
  EXPECT_TRUE(read_file(path) == bytes) << "a registry that cannot be written leaves the file as it was";
}

// Agents can report the same limit many times. A report counts as new when something other than
// observed_at differs, so repeated reports do not mark the registry as changed.
TEST(AccountsFile, NotedLimitsCountOnlyWhenSomethingBesidesTheirTimeChanged) {
  // This registry was not loaded from a file and has no path. save must still clear changed, as
  // the check after it shows.
  Accounts registry;
  registry.add_defaults();
  const engine::usage::Limit weekly = limit_of("weekly", 40.0, 2'000'000'000);
  // An account that is not in the list has nowhere to keep a limit, so its report is not new
  // either.
  EXPECT_FALSE(registry.limit_is_new(protocol::Provider::Claude, fs::path("/none"), weekly));
  ASSERT_TRUE(registry.limit_is_new(protocol::Provider::Claude, std::nullopt, weekly));
  registry.note_limit(protocol::Provider::Claude, std::nullopt, weekly);
  EXPECT_TRUE(registry.changed);
  registry.save();
  EXPECT_FALSE(registry.changed);
  engine::usage::Limit later = weekly;
  // Moves the time of the report and nothing else. The next edit changes the share from 40 to 41,
  // which does count.
  later.observed_at = 99;
  EXPECT_FALSE(registry.limit_is_new(protocol::Provider::Claude, std::nullopt, later));
  later.used_percent = 41.0;
  ASSERT_TRUE(registry.limit_is_new(protocol::Provider::Claude, std::nullopt, later));
  registry.note_limit(protocol::Provider::Claude, std::nullopt, later);
  // The second note has the id weekly again, so it overwrites the entry instead of adding one.
  // Otherwise the list would grow with each report.
  ASSERT_EQ(registry.list[0].limits.size(), 1u) << "replaced by id";
  EXPECT_EQ(registry.list[0].limits[0].used_percent, 41.0);
}

// ---------------------------------------------------------------------------
// Names, twins, statuses and times.

TEST(AccountsText, StatusAndResetTimesInTheLocalZone) {
  Accounts registry;
  // The doubled slash in the second folder is deliberate: the lookups at the end have to match it
  // by path and not by text.
  registry.list = {folder_account(protocol::Provider::Codex, "/a", "First"),
                   folder_account(protocol::Provider::Codex, "/b//", "Second")};
  // Makes the second account a twin of the first. The order in the list matters, since the later
  // of the two is the one described as a duplicate.
  registry.list[1].identity = registry.list[0].identity;
  registry.add_defaults();
  const std::uint64_t now = static_cast<std::uint64_t>(k_now);
  struct Case {
    const char* zone;
    std::uint64_t held_until;
    std::string text;
  };
  // "<-05>5" is POSIX notation for a zone five hours behind UTC. Thirteen hours after noon UTC is
  // 1:00 AM on Tuesday there, so the weekday is shown, but in the western zone it is 8:00 PM on
  // the same Monday and no weekday appears. 253402300800 is the first second of the year 10000;
  // that and the larger values give an empty time instead of a wrong date.
  const std::vector<Case> cases = {
      {"UTC0", now + 3 * 3600, "Limit reached until 3:00 PM"},
      {"UTC0", now + 13 * 3600, "Limit reached until Tue 1:00 AM"},
      {"<-05>5", now + 3 * 3600, "Limit reached until 10:00 AM"},
      {"<-05>5", now + 13 * 3600, "Limit reached until 8:00 PM"},
      {"UTC0", std::numeric_limits<std::uint64_t>::max(), "Limit reached until "},
      {"UTC0", (std::uint64_t{1} << 63) + 1, "Limit reached until "},
      {"UTC0", 253'402'300'800, "Limit reached until "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.text);
    Zone zone(c.zone);
    // A copy is changed, so the registry's own first account stays without a hold for the twin
    // checks at the end.
    Account held = registry.list[0];
    held.held_until = c.held_until;
    // reset_time returns just the time, so the expected sentence is cut after its fixed prefix. It
    // takes the present as an argument, while the status call below runs under the fixed clock.
    EXPECT_EQ(accounts::reset_time(c.held_until, k_now), c.text.substr(std::string("Limit reached until ").size()));
    FixedClock clock;
    EXPECT_EQ(accounts::status(registry, held, now), c.text);
  }

  // Three reasons are set one after another on one held account to show which wins: signed out,
  // then refused, with the plain limit text from the table when neither flag is set.
  Account held = registry.list[0];
  held.held_until = now + 10;
  held.signed_out = true;
  EXPECT_EQ(accounts::status(registry, held, now), "Signed out: sign in again");
  EXPECT_EQ(held.held_why(), "is signed out");
  held.signed_out = false;
  held.refused = true;
  EXPECT_EQ(accounts::status(registry, held, now), "Refused by its plan: check its payment");
  EXPECT_EQ(held.held_why(), "was refused by its plan, usually for a payment that is past due");
  // Once the hold has passed, only a current limit near the top shows.
  held.held_until = now;
  // A hold lasts while held_until is greater than now, so a hold equal to now is over. The refused
  // flag is still set here but no longer shows once the hold has ended.
  EXPECT_EQ(accounts::status(registry, held, now), std::nullopt);
  held.limits = {limit_of("w", 95.0, now)};
  EXPECT_EQ(accounts::status(registry, held, now), std::nullopt) << "a limit that has reset does not count";
  // With 10 % used the share is far from the top, so the warning inside the status text is what
  // makes the account near its limit.
  held.limits = {limit_of("w", 10.0, std::nullopt, "allowed_warning_soon")};
  EXPECT_EQ(accounts::status(registry, held, now), "Near its limit");

  // The second account of one login, and its folder written with a doubled
  // separator, names the first; the first names nobody.
  EXPECT_EQ(accounts::status(registry, registry.list[1], now), "Same login as First");
  EXPECT_EQ(accounts::status(registry, registry.list[0], now), std::nullopt);
  // "/b/./" and the stored "/b//" are the same folder as paths. The pointer comparison also shows
  // that find returns the registry's own entry and not a copy.
  EXPECT_EQ(registry.find(protocol::Provider::Codex, fs::path("/b/./")), &registry.list[1]);
  EXPECT_EQ(registry.find(protocol::Provider::Codex, std::nullopt)->label, "CLI login");
}

// Covers the one line an account card shows for a limit: a fill from 0 to 1 and a text. The result
// is empty when there is neither a usable share nor a reset that has passed.
TEST(AccountsText, CardLimitLines) {
  const std::uint64_t now = 1'000'000;
  struct Case {
    const char* what;
    engine::usage::Limit limit;
    std::optional<float> share;
    std::string value;
  };
  // The reset is tested before the share: a limit at 100 % whose reset equals now reads Reset with
  // an empty bar, and so does one that has no share. One second before the reset, a limit without
  // a share gives no line. The bar keeps the exact fraction, 0.376, while the text rounds it to
  // 38%.
  const std::vector<Case> cases = {
      {"a share rounds to whole percent", limit_of("w", 37.6, now + 60), 0.376f, "38%"},
      {"no reset time keeps the share", limit_of("w", 92.0, std::nullopt), 0.92f, "92%"},
      {"a window that started over reads Reset, empty", limit_of("w", 100.0, now), 0.0f, "Reset"},
      {"reset even without a share", limit_of("w", std::nullopt, now - 1), 0.0f, "Reset"},
      {"no share and not reset: no line", limit_of("w", std::nullopt, now + 1), std::nullopt, ""},
      {"a share that is not a number: no line", limit_of("w", std::nan(""), std::nullopt), std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<accounts::LimitLine> line = accounts::limit_line(c.limit, now);
    // Both sides must agree on whether there is a line before either is dereferenced. Cases that
    // expect none stop at the continue below.
    ASSERT_EQ(line.has_value(), c.share.has_value());
    if (!line)
      continue;
    EXPECT_FLOAT_EQ(line->share, *c.share);
    EXPECT_EQ(line->value, c.value);
  }
}

// Signing in again has two outcomes, depending on whether the identity is the one the account had
// before: its limits and holds either still apply, or belong to someone else.
TEST(AccountsText, SignInsAndDefaults) {
  Account account = folder_account(protocol::Provider::Claude, "/a", "A");
  account.limits = {limit_of("w", 50.0, std::nullopt)};
  account.held_until = 99;
  account.signed_out = true;
  // The label A gives the account the identity A, so this is the same login returning. Its limits
  // stay, but the hold goes because signed_out was set.
  account.signed_in(identity("A"));
  EXPECT_EQ(account.held_until, 0u) << "the same login back after a sign-out ends the hold";
  EXPECT_EQ(account.limits.size(), 1u);
  account.held_until = 99;
  // The same call again, now without a sign-out before it. The hold of 99 must survive, since
  // signing in does not give a used-up plan any room. This also depends on the first sign-in
  // having cleared signed_out.
  account.signed_in(identity("A"));
  EXPECT_EQ(account.held_until, 99u) << "a limit hold stays for the same login";
  account.signed_in(identity("B"));
  EXPECT_EQ(account.held_until, 0u);
  EXPECT_TRUE(account.limits.empty()) << "another login starts clean";
  EXPECT_EQ(account.name(), "B@example.com");

  Accounts registry;
  registry.add_defaults();
  // add_defaults puts the Claude login at 0 and the Codex login at 1, so this folder account is at
  // index 2 in the checks below.
  registry.list.push_back(folder_account(protocol::Provider::Claude, "/a", "A"));
  registry.make_default(protocol::Provider::Claude, fs::path("/a"));
  EXPECT_FALSE(registry.list[0].is_default);
  EXPECT_TRUE(registry.list[2].is_default);
  // An empty folder stands for the provider's own login. Marking one account as default has to
  // clear the mark on the provider's other accounts, which is checked in both directions.
  registry.make_default(protocol::Provider::Claude, std::nullopt);
  EXPECT_TRUE(registry.list[0].is_default);
  EXPECT_FALSE(registry.list[2].is_default);
  // The trailing slash still has to match the stored "/a", leaving the two logins.
  registry.remove(protocol::Provider::Claude, "/a/");
  EXPECT_EQ(registry.list.size(), 2u);
}

TEST(AccountsText, LimitReached) {
  // limit_reached takes no time argument, so the fixed clock decides whether a reset has passed.
  FixedClock clock;
  const std::uint64_t now = static_cast<std::uint64_t>(k_now);
  struct Case {
    const char* name;
    engine::usage::Limit limit;
    bool reached;
  };
  // A finite share of 100 or more counts until the reset, and a reset equal to now has passed.
  // Without a full share the status text decides: rejected or reached count, but any mention of
  // overage cancels them, since work may go on. The match is case-sensitive, and NaN or infinity
  // is treated as no share.
  const std::vector<Case> cases = {
      {"full", limit_of("w", 100.0, now + 5), true},
      {"full but reset", limit_of("w", 100.0, now), false},
      {"under", limit_of("w", 99.9, std::nullopt), false},
      {"no share, no status", limit_of("w", std::nullopt, std::nullopt), false},
      {"rejected", limit_of("w", std::nullopt, std::nullopt, "rejected"), true},
      {"reached", limit_of("w", 3.0, std::nullopt, "limit_reached"), true},
      {"reached with overage", limit_of("w", 3.0, std::nullopt, "reached, using overage"), false},
      {"depleted but allowed", limit_of("w", 3.0, std::nullopt, "depleted; overage allowed"), false},
      {"case matters", limit_of("w", 3.0, std::nullopt, "Rejected"), false},
      {"NaN share", limit_of("w", std::numeric_limits<double>::quiet_NaN(), std::nullopt), false},
      {"infinite share", limit_of("w", std::numeric_limits<double>::infinity(), std::nullopt), false},
      {"negative share", limit_of("w", -20.0, std::nullopt), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(usage::limit_reached(c.limit), c.reached) << c.name;
}

TEST(AccountsText, LimitNamesAndWaits) {
  struct Name {
    std::string label;
    std::optional<std::uint64_t> minutes;
    std::string title;
  };
  // A known length replaces the window named in the label and is rounded to the nearest unit: 89
  // minutes is 1 hour and 90 is 2, 2159 minutes is 1 day and 2160 is 2. With no length, or a
  // length of 0, the window is read from the label. The remaining words become the detail after
  // the dot, so "Weekly · Opus" at 300 minutes becomes "5 hours · Opus".
  const std::vector<Name> names = {
      {"x", 89, "1 hour · x"},
      {"", 90, "2 hours"},
      {"", 1439, "24 hours"},
      {"", 2159, "1 day"},
      {"", 2160, "2 days"},
      {"", 10080, "7 days"},
      {"", 45, "45 min"},
      {"five_hour", 0, "5 hours"},
      {"seven_day_opus", std::nullopt, "7 days · Opus"},
      {"7 days", std::nullopt, "7 days"},
      {"5hours", std::nullopt, "5hours"},
      {"seven_day_oauth_apps", std::nullopt, "7 days · Apps"},
      {"overage", std::nullopt, "Extra usage"},
      {"primary", std::nullopt, "Plan"},
      {"", std::nullopt, "Plan"},
      {"Weekly \u00b7 Opus", std::nullopt, "7 days · Opus"},
      {"Go \u00b7 5-hour", std::nullopt, "5 hours · Go"},
      {"Weekly \u00b7 Opus", 300, "5 hours · Opus"},
      {"codex \u00b7 latest_limit_notice", std::nullopt, "Limit notice"},
  };
  for (const Name& name : names) {
    engine::usage::Limit limit = limit_of("w", std::nullopt, std::nullopt);
    limit.label = name.label;
    limit.duration_mins = name.minutes;
    EXPECT_EQ(usage::limit_title(limit), name.title) << name.label << " " << name.minutes.value_or(0);
  }
  // wait takes whole minutes. It keeps counting in hours up to 47 h 59 min and changes to days at
  // 2880 minutes, which is 48 hours.
  EXPECT_EQ(usage::wait(0), "0 min");
  EXPECT_EQ(usage::wait(119), "1 h 59 min");
  EXPECT_EQ(usage::wait(2879), "47 h 59 min");
  EXPECT_EQ(usage::wait(2880), "2 d 0 h");
  EXPECT_EQ(usage::grouped(0), "0");
  EXPECT_EQ(usage::grouped(999), "999");
  EXPECT_EQ(usage::grouped(1'234'567), "1,234,567");
  EXPECT_EQ(usage::grouped(std::numeric_limits<std::uint64_t>::max()), "18,446,744,073,709,551,615");

  FixedClock clock;
  const std::uint64_t now = static_cast<std::uint64_t>(k_now);
  // A time of 0 means no report, not one from 1970. Minutes and hours round down, so 3599 seconds
  // is 59 minutes. A report stamped 500 seconds ahead counts as new, where an unsigned subtraction
  // would wrap to a huge age.
  EXPECT_EQ(usage::age(0), "Not reported");
  EXPECT_EQ(usage::age(now - 59), "Reported just now");
  EXPECT_EQ(usage::age(now - 3599), "Reported 59 min ago");
  EXPECT_EQ(usage::age(now - 7200), "Reported 2 h ago");
  EXPECT_EQ(usage::age(now + 500), "Reported just now") << "a report from the future";

  // Walks through the combinations of known and unknown tokens and capacity. A capacity of 0 is
  // treated as not reported, so the text does not claim 12,345 of 0 tokens.
  engine::usage::Usage used;
  EXPECT_EQ(usage::context(used), "Not reported");
  used.window = 200'000;
  EXPECT_EQ(usage::context(used), "Not reported · 200,000 token capacity");
  used.context = engine::usage::ContextUsage{12'345, false};
  EXPECT_EQ(usage::context(used), "12,345 of 200,000 tokens");
  used.window = 0;
  EXPECT_EQ(usage::context(used), "12,345 tokens · capacity not reported");

  struct Reset {
    const char* zone;
    std::vector<engine::usage::Limit> limits;
    std::optional<std::string> text;
  };
  // With several full limits the latest reset is named, because work cannot resume before it:
  // three days wins over two hours. The wait rounds up, so 7201 seconds is 2 h 1 min although the
  // clock time reads 2:00 PM. A limit under 100, one already reset and one past any calendar date
  // give no text.
  const std::vector<Reset> resets = {
      {"UTC0", {limit_of("a", 100.0, now + 2 * 3600 + 1), limit_of("b", 100.0, now + 3 * 86400)},
       "Usage limit resets Thu 12:00 PM · in 3 d 0 h"},
      {"UTC0", {limit_of("a", 100.0, now + 2 * 3600 + 1)}, "Usage limit resets at 2:00 PM · in 2 h 1 min"},
      {"<-05>5", {limit_of("a", 100.0, now + 2 * 3600 + 1)}, "Usage limit resets at 9:00 AM · in 2 h 1 min"},
      {"UTC0", {limit_of("a", 99.0, now + 60)}, std::nullopt},
      {"UTC0", {limit_of("a", 100.0, now)}, std::nullopt},
      {"UTC0", {limit_of("a", 100.0, std::numeric_limits<std::uint64_t>::max())}, std::nullopt},
  };
  for (const Reset& reset : resets) {
    Zone zone(reset.zone);
    EXPECT_EQ(usage::limit_reset(reset.limits), reset.text) << reset.zone;
  }
}

// ---------------------------------------------------------------------------
// The drawings of limits.

TEST(LimitDrawings, TilesByStatePaceColourIdAndWait) {
  // The clock and the zone are both fixed because the tooltips contain local times such as Mon
  // 4:00 PM and report ages such as 2 min ago.
  FixedClock clock;
  Zone zone("UTC0");
  const std::uint64_t now = static_cast<std::uint64_t>(k_now);
  const auto palette = tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, true);
  // Palette entry 3 is the colour for limits that are getting close. It is taken from the palette
  // rather than written out, so the test follows the theme.
  const fendrel::Hsla yellow = palette.terminal_colors()[3];
  using tavrolith_ui::components::Symbol;
  struct Tile {
    const char* name;
    std::optional<double> used;
    std::optional<std::uint64_t> minutes;
    std::optional<std::uint64_t> resets;
    std::optional<std::string> status;
    std::string id;
    fendrel::Hsla color;
    float fill;
    std::optional<std::string> share;
    std::optional<Symbol> icon;
    std::optional<std::string> wait;
    std::vector<std::string> tooltip;
  };
  // Pace needs a length and a reset. Five hours with four to go means 20 % of the window has
  // passed: 40 % used is ahead, 24 % is on pace, 14.9 % is under. Colour follows the exact share,
  // so 74.9 keeps the accent although its text rounds to 75%. The fill is not capped, giving 1.4
  // for 140 %. On the tile 1440 minutes read 1d 0h, while the tooltip says 24 h 0 min.
  const std::vector<Tile> tiles = {
      {"ahead: 40 % an hour into five", 40, 300, now + 4 * 3600, std::nullopt, "ai-limit-pace-w", palette.accent,
       0.4f, "40%", std::nullopt, "4h 0m",
       {"5 hours", "40% used", "Ahead of pace", "Resets Mon 4:00 PM · in 4 h 0 min", "Reported 2 min ago"}},
      {"on pace", 24, 300, now + 4 * 3600, std::nullopt, "ai-limit-pace-w", palette.accent, 0.24f, "24%",
       std::nullopt, "4h 0m",
       {"5 hours", "24% used", "On pace", "Resets Mon 4:00 PM · in 4 h 0 min", "Reported 2 min ago"}},
      {"under pace", 14.9, 300, now + 4 * 3600, std::nullopt, "ai-limit-pace-w", palette.accent, 0.149f, "15%",
       std::nullopt, "4h 0m",
       {"5 hours", "15% used", "Under pace", "Resets Mon 4:00 PM · in 4 h 0 min", "Reported 2 min ago"}},
      {"danger, no length, 61 min", 92, std::nullopt, now + 61 * 60, std::nullopt, "ai-limit-w", palette.danger,
       0.92f, "92%", std::nullopt, "1h 1m",
       {"7 days", "92% used", "Resets Mon 1:01 PM · in 1 h 1 min", "Reported 2 min ago"}},
      {"yellow", 80, std::nullopt, std::nullopt, std::nullopt, "ai-limit-w", yellow, 0.8f, "80%", std::nullopt,
       std::nullopt, {"7 days", "80% used", "Reported 2 min ago"}},
      {"accent just under", 74.9, std::nullopt, std::nullopt, std::nullopt, "ai-limit-w", palette.accent, 0.749f,
       "75%", std::nullopt, std::nullopt, {"7 days", "75% used", "Reported 2 min ago"}},
      {"window started over", 64, 300, now, std::nullopt, "ai-limit-reset-due-w", palette.muted, 0, std::nullopt,
       Symbol::RefreshCw, "New window",
       {"5 hours", "The window started over; the new share comes with the next report", "Reported 2 min ago"}},
      {"reached without a share, a day away", std::nullopt, std::nullopt, now + 1440 * 60, "rejected",
       "ai-limit-w", palette.danger, 1, std::nullopt, Symbol::Ban, "1d 0h",
       {"7 days", "rejected", "Resets Tue 12:00 PM · in 24 h 0 min", "Reported 2 min ago"}},
      {"warning", std::nullopt, std::nullopt, std::nullopt, "allowed_warning", "ai-limit-w", yellow, 0,
       std::nullopt, Symbol::TriangleAlert, std::nullopt, {"7 days", "allowed warning", "Reported 2 min ago"}},
      {"nothing reported", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "ai-limit-w", palette.success, 0,
       std::nullopt, Symbol::CircleCheck, std::nullopt, {"7 days", "Reported 2 min ago"}},
      {"share above the whole", 140, std::nullopt, std::nullopt, std::nullopt, "ai-limit-w", palette.danger, 1.4f,
       "140%", std::nullopt, std::nullopt, {"7 days", "140% used", "Reported 2 min ago"}},
  };
  for (const Tile& tile : tiles) {
    SCOPED_TRACE(tile.name);
    engine::usage::Limit limit = limit_of("w", tile.used, tile.resets, tile.status);
    limit.duration_mins = tile.minutes;
    // 150 seconds is two and a half minutes, which the tooltip rounds down to 2 min ago.
    limit.observed_at = now - 150;
    const usage::TileLook look = usage::tile_look(limit, palette, now);
    EXPECT_EQ(look.id, tile.id);
    EXPECT_EQ(look.gauge.fill_color, tile.color);
    EXPECT_FLOAT_EQ(look.gauge.fill, tile.fill);
    EXPECT_EQ(look.share, tile.share);
    EXPECT_EQ(look.icon, tile.icon);
    if (!tile.share) {
      EXPECT_EQ(look.centre_color, tile.color) << "the state icon takes the state colour";
    }
    EXPECT_EQ(look.wait, tile.wait);
    // The expected lines are joined with newlines but without one at the end, so a missing, extra
    // or reordered line fails the comparison.
    std::string joined;
    for (const std::string& line : tile.tooltip)
      joined += joined.empty() ? line : "\n" + line;
    EXPECT_EQ(look.tooltip, joined);
    // The mark for elapsed time and the pace part of the id must appear together. An id with pace
    // in it but no mark on the gauge would be inconsistent.
    EXPECT_EQ(look.gauge.has_pace, tile.id.starts_with("ai-limit-pace-"));
    EXPECT_EQ(look.gauge.track, palette.muted.opacity(0.2f));
  }
  // The colour of the number in the centre changes at 100 and not at the 90 where the gauge turns
  // to danger: 99 keeps the normal text colour.
  engine::usage::Limit full = limit_of("w", 100, now + 600);
  EXPECT_EQ(usage::tile_look(full, palette, now).centre_color, palette.danger) << "a reached share is in danger";
  EXPECT_EQ(usage::tile_look(limit_of("w", 99, now + 600), palette, now).centre_color, palette.text);
  // Four of the five hours remain, so one fifth of the window has gone by and elapsed is 0.2.
  engine::usage::Limit paced = limit_of("w", 40, now + 4 * 3600);
  paced.duration_mins = 300;
  EXPECT_FLOAT_EQ(usage::tile_look(paced, palette, now).gauge.elapsed, 0.2f);
  {
    // Noon UTC plus four hours is 4:00 PM in UTC and 11:00 AM five hours to the west. The wait is
    // the same in both, because it is a difference and not a clock time.
    Zone east("<-05>5");
    EXPECT_NE(usage::tile_look(paced, palette, now).tooltip.find("Resets Mon 11:00 AM · in 4 h 0 min"),
              std::string::npos)
        << "the reset in the local zone";
  }
  // The largest value cannot be turned into a date. The length is removed as well, so neither pace
  // nor clock time is left and the wait has to stand alone on its line.
  paced.resets_at = std::numeric_limits<std::uint64_t>::max();
  paced.duration_mins = std::nullopt;
  EXPECT_NE(usage::tile_look(paced, palette, now).tooltip.find("\nResets in "), std::string::npos)
      << "a reset past any date keeps the wait alone";
  paced.used_percent = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(usage::tile_look(paced, palette, now).gauge.fill, 0.0f) << "a share that is no number fills nothing";
}

TEST(LimitDrawings, RowDetailsShareColoursAndTheChipsChoice) {
  FixedClock clock;
  const std::uint64_t now = static_cast<std::uint64_t>(k_now);
  struct Row {
    std::optional<double> used;
    std::optional<std::uint64_t> minutes;
    std::optional<std::uint64_t> resets;
    std::optional<std::string> status;
    std::string detail;
  };
  // The parts come in a fixed order: pace or status, then the reset, then the age of the report.
  // After a reset the old share, 64.4 shown as 64%, is named as belonging to the time before. If
  // there was no share, that part is left out.
  const std::vector<Row> rows = {
      {40, 300, now + 4 * 3600, std::nullopt, "Ahead of pace · Resets in 4 h 0 min · Reported just now"},
      {40, std::nullopt, std::nullopt, "allowed_warning", "allowed warning · Reset not reported · Reported just now"},
      {64.4, 300, now - 1, std::nullopt,
       "64% used before the reset · New amount comes with the next report · Reported just now"},
      {std::nullopt, 300, now, std::nullopt, "New amount comes with the next report · Reported just now"},
      {std::nullopt, 300, now + 4 * 3600, std::nullopt, "Resets in 4 h 0 min · Reported just now"},
  };
  for (const Row& row : rows) {
    engine::usage::Limit limit = limit_of("w", row.used, row.resets, row.status);
    limit.duration_mins = row.minutes;
    limit.observed_at = now;
    EXPECT_EQ(usage::row_detail(limit, now), row.detail);
  }

  const auto palette = tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, false);
  const fendrel::Hsla yellow = palette.terminal_colors()[3];
  struct Share {
    double share;
    fendrel::Hsla gauge;
    fendrel::Hsla battery;
  };
  // The thresholds are on the exact fraction: 0.9 is already danger and 0.8999 is not, 0.75 is
  // already yellow and 0.7499 is not. The two functions differ below 0.75, where the gauge takes
  // the accent and the battery the muted colour. Shares over 1 or below 0 fall into the nearest
  // band.
  for (const Share& share : std::vector<Share>{{0.92, palette.danger, palette.danger},
                                              {0.9, palette.danger, palette.danger},
                                              {0.8999, yellow, yellow},
                                              {0.8, yellow, yellow},
                                              {0.75, yellow, yellow},
                                              {0.7499, palette.accent, palette.muted},
                                              {1.4, palette.danger, palette.danger},
                                              {-0.2, palette.accent, palette.muted}}) {
    EXPECT_EQ(settings_page::share_color(palette, share.share), share.gauge) << share.share;
    EXPECT_EQ(usage::battery_color(palette, share.share), share.battery) << share.share;
  }

  struct Chip {
    const char* name;
    std::vector<engine::usage::Limit> limits;
    std::optional<std::string> shown;
  };
  // A share is required to be chosen, so a rejected limit without one is passed over. On a tie the
  // later entry wins. A limit whose window has started over counts as 0 whatever it last reported,
  // which is why 20 beats the stale 95.
  const std::vector<Chip> chips = {
      {"none reports a share", {limit_of("a", std::nullopt, std::nullopt, "rejected")}, std::nullopt},
      {"the greatest share", {limit_of("a", 30, std::nullopt), limit_of("b", 70, now + 60), limit_of("c", 50, std::nullopt)}, "b"},
      {"of equal ones the later", {limit_of("a", 70, std::nullopt), limit_of("b", 70, std::nullopt)}, "b"},
      {"a window that started over counts 0",
       {limit_of("a", 20, std::nullopt), limit_of("b", 95, now), limit_of("c", std::nullopt, now + 60, "rejected")},
       "a"},
  };
  for (const Chip& chip : chips) {
    const std::optional<engine::usage::Limit> shown = usage::chip_limit(chip.limits, now);
    EXPECT_EQ(shown ? std::optional<std::string>(shown->id) : std::nullopt, chip.shown) << chip.name;
  }
  EXPECT_EQ(usage::agent_error_line(true, std::string("Offline.")), "Showing the last report. Offline.");
  EXPECT_EQ(usage::agent_error_line(false, std::string("Offline.")), "Offline.") << "no limits: the error alone";
  EXPECT_EQ(usage::agent_error_line(true, std::nullopt), std::nullopt);
  // The groups arrive in a mixed order, with Claude twice and one empty Codex group. Sorting must
  // move whole groups, keep c1 before c2, and keep the empty group.
  std::vector<std::pair<protocol::Provider, std::vector<engine::usage::Limit>>> groups = {
      {protocol::Provider::Muse, {limit_of("m", 1, std::nullopt)}},
      {protocol::Provider::Claude, {limit_of("c1", 1, std::nullopt)}},
      {protocol::Provider::Codex, {}},
      {protocol::Provider::Claude, {limit_of("c2", 1, std::nullopt)}}};
  usage::order_by_provider(groups);
  std::vector<std::string> order;
  for (const auto& [provider, limits] : groups)
    order.push_back(std::string(settings_page::provider_id(provider)) + (limits.empty() ? "" : ":" + limits[0].id));
  EXPECT_EQ(order, (std::vector<std::string>{"codex", "claude:c1", "claude:c2", "muse:m"}))
      << "provider order whatever the arrival, stable among equals";
  // The paths are compared after normalising dots, doubled slashes and trailing slashes, without
  // the test creating any of the folders. "/data/a/bb" shows that a shared beginning is not
  // enough. An empty folder, meaning the provider's login, equals another empty one and no real
  // path.
  EXPECT_TRUE(accounts::same_folder(fs::path("/data/a//b"), fs::path("/data/a/b"))) << "folders compare as paths";
  EXPECT_TRUE(accounts::same_folder(fs::path("/data/a/b/"), fs::path("/data/a/b")));
  EXPECT_TRUE(accounts::same_folder(fs::path("/data/./a/b"), fs::path("/data/a/b")));
  EXPECT_TRUE(accounts::same_folder(fs::path("/data/c/../a/b"), fs::path("/data/a/b")));
  EXPECT_FALSE(accounts::same_folder(fs::path("/data/a/b"), fs::path("/data/a/c")));
  EXPECT_FALSE(accounts::same_folder(fs::path("/data/a/b"), fs::path("/data/a/bb")));
  EXPECT_FALSE(accounts::same_folder(std::nullopt, fs::path("/data/a")));
  EXPECT_TRUE(accounts::same_folder(std::nullopt, std::nullopt));
}

TEST(LimitDrawings, FooterMergesColumnsAndTexts) {
  FixedClock clock;
  const std::uint64_t now = static_cast<std::uint64_t>(k_now);
  // Takes the limit by value, so each candidate gets its own report time and label without
  // affecting the others.
  const auto observed = [](engine::usage::Limit limit, std::uint64_t at, std::string label = "Weekly") {
    limit.observed_at = at;
    limit.label = std::move(label);
    return limit;
  };
  struct Merge {
    const char* name;
    std::vector<engine::usage::Limit> candidates;
    std::vector<std::pair<std::string, std::uint64_t>> kept;  // id, observed_at
  };
  // Merging works first by id and then by displayed name, so "five_hour", "5h" and "5 hour" are
  // one limit. Under one name a share beats a later report without one. With shares on both sides
  // a replacement must be strictly later, so b at 100 stays when c at 100 follows. "primary" and
  // an empty label both read Plan, which says too little to merge on.
  const std::vector<Merge> merges = {
      {"the same id: the later report, whatever the order",
       {observed(limit_of("a", 10, std::nullopt), 90), observed(limit_of("a", 20, std::nullopt), 100),
        observed(limit_of("a", 30, std::nullopt), 100)},
       {{"a", 100}}},
      {"the same name: the one with a share, though older",
       {observed(limit_of("a", 10, std::nullopt), 90, "five_hour"),
        observed(limit_of("b", std::nullopt, std::nullopt), 100, "5h")},
       {{"a", 90}}},
      {"the same name, both with shares: the strictly later",
       {observed(limit_of("a", 10, std::nullopt), 90, "five_hour"), observed(limit_of("b", 20, std::nullopt), 100, "5h"),
        observed(limit_of("c", 30, std::nullopt), 100, "5 hour")},
       {{"b", 100}}},
      {"a bare Plan is never merged",
       {observed(limit_of("a", 10, std::nullopt), 90, "primary"), observed(limit_of("b", 20, std::nullopt), 100, "")},
       {{"a", 90}, {"b", 100}}},
      {"details tell names apart",
       {observed(limit_of("a", 10, std::nullopt), 90, "seven_day_opus"),
        observed(limit_of("b", 20, std::nullopt), 100, "seven_day")},
       {{"a", 90}, {"b", 100}}},
  };
  for (const Merge& merge : merges) {
    std::vector<std::pair<std::string, std::uint64_t>> kept;
    for (const engine::usage::Limit& limit : composer::merge_limits(merge.candidates))
      kept.emplace_back(limit.id, limit.observed_at);
    EXPECT_EQ(kept, merge.kept) << merge.name;
  }

  // Maps the number of limits to the columns they are laid out in. Four go in two rows of two
  // rather than three and one, and beyond four the count stays at three.
  const std::vector<std::pair<std::size_t, std::size_t>> columns = {{1, 1}, {2, 2}, {3, 3}, {4, 2}, {5, 3}, {9, 3}};
  for (const auto& [shown, wanted] : columns)
    EXPECT_EQ(composer::limit_columns(shown), wanted) << shown;
  // The second argument is the width available. With 1000 the number of columns decides the
  // result; with 200 the same three columns are narrowed to 168.
  EXPECT_EQ(composer::limits_width(2, 1000), 248.0f);
  EXPECT_EQ(composer::limits_width(3, 1000), 320.0f);
  EXPECT_EQ(composer::limits_width(3, 200), 168.0f);

  engine::usage::Limit five = limit_of("five_hour", 42.4, now + 61);
  five.label = "five_hour";
  EXPECT_EQ(composer::limits_tooltip(five, now), "Plan usage: 5 hours 42% used · resets in 2 min")
      << "61 seconds wait two whole minutes";
  // A reset that has passed replaces the share, so the old 95% is not shown as current. With no
  // reset time at all the share stands on its own.
  five.used_percent = 95;
  five.resets_at = now;
  EXPECT_EQ(composer::limits_tooltip(five, now), "Plan usage: 5 hours reset");
  five.resets_at.reset();
  EXPECT_EQ(composer::limits_tooltip(five, now), "Plan usage: 5 hours 95% used");

  // Counts from 1000 on are given in thousands with one decimal, and a zero decimal is dropped.
  // There is no larger unit here, so 1,234,567 stays 1234.6k, unlike in the compact form below.
  const std::vector<std::pair<std::uint64_t, std::string>> tokens = {
      {999, "999"}, {1000, "1k"}, {1050, "1.1k"}, {12'345, "12.3k"}, {1'234'567, "1234.6k"}};
  for (const auto& [count, text] : tokens)
    EXPECT_EQ(composer::used_tokens(count), text) << count;
  // Rounding can carry into the next unit: 999,949 is 999.9k, but 999,950 would round to 1000k and
  // must read 1M instead. B is the largest unit, so the greatest 64-bit number is a long count of
  // billions.
  const std::vector<std::pair<std::uint64_t, std::string>> compacts = {
      {0, "0"},         {999, "999"},      {1'049, "1k"},         {1'051, "1.1k"}, {999'949, "999.9k"},
      {999'950, "1M"},  {12'000'000, "12M"}, {3'400'000'000, "3.4B"}, {2'000'000'000, "2B"}, {~0ull, "18446744073.7B"}};
  for (const auto& [count, text] : compacts)
    EXPECT_EQ(usage_history::compact(count), text) << count;
}

TEST(LimitDrawings, ContextParts) {
  const auto palette = tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, true);
  const std::array<fendrel::Hsla, 16> terminal = palette.terminal_colors();
  using Part = usage::ContextPart;
  // Shortens the expected lists. The label is wrapped with from_static, which suits the string
  // literals passed here because they live for the whole program.
  const auto part = [](const char* label, std::uint64_t tokens, fendrel::Hsla color) {
    return Part{fendrel::SharedString::from_static(label), tokens, color};
  };
  const fendrel::Hsla free = palette.muted.opacity(0.25f);
  engine::usage::Usage plain;
  // Without a breakdown there are two parts, what is used and what is free. The used part changes
  // colour with its share of the window, as the next two checks show at 80 and 95 of 100.
  EXPECT_EQ(usage::context_parts(plain, 50, 100, palette),
            (std::vector<Part>{part("Used", 50, palette.accent), part("Free space", 50, free)}));
  EXPECT_EQ(usage::context_parts(plain, 80, 100, palette).front().color, terminal[3]);
  EXPECT_EQ(usage::context_parts(plain, 95, 100, palette).front().color, palette.danger);
  // 150 of 100 tokens would make the free part wrap round as an unsigned number, so it has to stop
  // at 0.
  EXPECT_EQ(usage::context_parts(plain, 150, 100, palette).back().tokens, 0u) << "past the window: no free space";

  engine::usage::Usage broken;
  // The five categories add up to the 28 used tokens. Compaction at 180 in a window of 200 sets
  // aside a buffer of 20, leaving 200 - 28 - 20 = 152 free. Colours follow the rank after sorting:
  // the first four take terminal colours 2 to 5, and the fifth is muted.
  broken.breakdown = engine::usage::ContextBreakdown{
      {{"System", 5}, {"Tools", 9}, {"Messages", 9}, {"Memory", 3}, {"Skills", 2}}, 180};
  EXPECT_EQ(usage::context_parts(broken, 28, 200, palette),
            (std::vector<Part>{part("Tools", 9, terminal[2]), part("Messages", 9, terminal[3]),
                               part("System", 5, terminal[4]), part("Memory", 3, terminal[5]),
                               part("Skills", 2, palette.muted),
                               part("Autocompact buffer", 20, palette.muted.opacity(0.55f)),
                               part("Free space", 152, free)}))
      << "largest first, equal counts in the engine's order";
  // A light palette takes the same four terminal colours.
  const auto light = tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, false);
  EXPECT_EQ(usage::context_parts(broken, 28, 200, light)[2].color, light.terminal_colors()[4]);
  // Compaction at 300 lies outside the window of 200, so the buffer disappears: five categories
  // and the free space make six parts.
  broken.breakdown->compact_at = 300;
  EXPECT_EQ(usage::context_parts(broken, 28, 200, palette).size(), 6u) << "no buffer past the window";
  // One category larger than the whole window again leaves 0 free tokens.
  broken.breakdown->categories = {{"Huge", 500}};
  EXPECT_EQ(usage::context_parts(broken, 28, 200, palette).back().tokens, 0u);
}

// The conversation's token line, from the totals its agent reported.
TEST(LimitDrawings, TheConversationsTokenLine) {
  using Count = std::optional<std::uint64_t>;
  // Here an empty count and a count of 0 mean different things: the first is left out of the line,
  // the second is printed.
  struct Case {
    const char* name;
    Count total, input, output, cached, cache_write;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"only output and total, grouped", 1500, {}, 1200, {}, {}, "1,500 total · 1,200 output"},
      {"all five in their order", 1'234'567, 1234, 5, 1'000'000, 0,
       "1,234,567 total · 1,234 input · 5 output · 1,000,000 cache read · 0 cache write"},
      {"a zero is a count", {}, 0, {}, {}, {}, "0 input"},
      {"the largest count", ~0ull, {}, {}, {}, {}, "18,446,744,073,709,551,615 total"},
      {"nothing counted", {}, {}, {}, {}, {}, ""},
  };
  testing::PanelHarness h;
  h.open();
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.usage_atlas(); }), "")
      << "a conversation that reported nothing";
  for (const Case& c : cases) {
    // Totals are built anew for each case, while the panel stays the same. Each report therefore
    // has to replace the earlier one completely: the last case expects an empty line although the
    // case before it reported a total.
    engine::usage::TokenTotals totals;
    totals.total = c.total;
    totals.input = c.input;
    totals.output = c.output;
    totals.cached = c.cached;
    totals.cache_write = c.cache_write;
    totals.scope = "Conversation";
    // Through the panel's event route, as the agent's report arrives.
    h.push(0, 0, event::Usage{engine::usage::update::Totals{totals, std::nullopt, std::nullopt}});
    EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.usage_atlas(); }), c.line) << c.name;
  }
}

// ---------------------------------------------------------------------------
// The choice of the next account.

TEST(AccountsPool, PickTable) {
  // Runs the choice of the next account over a small registry. Each case changes one thing about
  // the accounts, the current folder, the running turns or the test of whether an account is
  // acceptable.
  const std::uint64_t now = 1'000'000;
  using Dir = std::optional<fs::path>;
  // chosen has two levels of absence. A present value holding an empty Dir means the provider's
  // own login was chosen; no value at all means pick must return nullptr.
  struct Case {
    const char* name;
    std::function<void(Accounts&)> setup;
    Dir current;
    std::vector<Dir> running;
    std::function<bool(const Dir&)> accepts;
    std::optional<Dir> chosen;  // none: nothing chosen
  };
  const auto any = [](const Dir&) { return true; };
  const auto none = [](Accounts&) {};
  const Dir own;
  const Dir b = fs::path("/b");
  const Dir c = fs::path("/c");
  // Once the login is inserted the list is: 0 the login, 1 /b, 2 the Codex account, 3 /c. Setups
  // that touch list[3] therefore alter /c, the one that would follow /b. In the least used case
  // two turns already run on /c, so the choice falls on the login, which has none.
  const std::vector<Case> cases = {
      {"the next one after the current", none, b, {}, any, c},
      {"wrapping round to the front", none, c, {}, any, own},
      {"the own login goes on to B", none, own, {}, any, b},
      {"room first", [](Accounts& r) { r.list[3].limits = {limit_of("w", 90.0, std::nullopt)}; }, b, {}, any, own},
      {"a limit that has reset is room",
       [&](Accounts& r) { r.list[3].limits = {limit_of("w", 95.0, now)}; }, b, {}, any, c},
      {"a warning status is near",
       [](Accounts& r) { r.list[3].limits = {limit_of("w", 1.0, std::nullopt, "allowed_warning:x")}; }, b, {}, any, own},
      {"the least used", none, b, {c, c}, any, own},
      {"a held account is skipped", [&](Accounts& r) { r.list[3].held_until = now + 1; }, b, {}, any, own},
      {"a hold that has passed", [&](Accounts& r) { r.list[3].held_until = now; }, b, {}, any, c},
      {"not pooled", [](Accounts& r) { r.list[3].pooled = false; }, b, {}, any, own},
      {"not signed in", [](Accounts& r) { r.list[3].identity.reset(); }, b, {}, any, own},
      {"a twin of an earlier login", [](Accounts& r) { r.list[3].identity = r.list[1].identity; }, b, {}, any, own},
      {"the model test", none, b, {}, [&](const Dir& dir) { return dir != c; }, own},
      {"every other one held",
       [&](Accounts& r) {
         // The login is held and /c is out of the pool, which leaves just the current account.
         // pick must not offer that one again, so nothing is chosen.
         r.list[0].held_until = now + 5;
         r.list[3].pooled = false;
       },
       b, {}, any, std::nullopt},
      {"an unknown current starts at the front", none, fs::path("/gone"), {}, any, own},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Accounts registry;
    // Stored with the folders first: the walking order still puts the own
    // login ahead of them.
    registry.list = {folder_account(protocol::Provider::Claude, "/b", "B"),
                     folder_account(protocol::Provider::Codex, "/x", "X"),
                     folder_account(protocol::Provider::Claude, "/c", "C")};
    Account login;
    login.provider = protocol::Provider::Claude;
    login.label = "CLI login";
    login.identity = identity("own");
    registry.list.insert(registry.list.begin(), login);
    // The setup has to run after the login is inserted, because its indexes count the login at 0.
    k.setup(registry);
    const Account* chosen = registry.pick(protocol::Provider::Claude, k.current, k.running, now, k.accepts);
    if (!k.chosen) {
      EXPECT_EQ(chosen, nullptr);
      continue;
    }
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->dir, *k.chosen);
  }
}

// The account menu appears for providers that are switched by hand. The rows are compared whole,
// so titles, details and the flag that says whether a row can be used are covered together.
TEST(AccountsPool, MenuRowsOnlyForManualProviders) {
  Accounts registry;
  registry.add_defaults();
  registry.list[0].identity = engine::accounts::Identity{"own", "me@example.com", std::string("Max")};
  registry.list.push_back(folder_account(protocol::Provider::Claude, "/b", "B"));
  registry.list.push_back(folder_account(protocol::Provider::Claude, "/c", "C", false));
  EXPECT_TRUE(accounts::menu_rows(registry, protocol::Provider::Claude, 0).empty()) << "automatic: no rows";
  // Turning automatic off twice must list the provider once. A duplicate in manual could survive a
  // single removal, and the provider would stay manual after being set back to automatic.
  registry.set_automatic(protocol::Provider::Claude, false);
  registry.set_automatic(protocol::Provider::Claude, false);
  EXPECT_EQ(registry.manual.size(), 1u);
  const std::vector<accounts::MenuRow> rows = accounts::menu_rows(registry, protocol::Provider::Claude, 0);
  // The numbers count the provider's own accounts: /b is row 1 although it is at index 2 in the
  // registry, where the Codex login comes between. A signed-in account is titled with its email,
  // one without an identity with its label. No account is marked as default here, so the login
  // counts as the default.
  const std::vector<accounts::MenuRow> expected = {
      {0, std::nullopt, "me@example.com", "CLI login · Default · Max", true},
      {1, fs::path("/b"), "B@example.com", "B", true},
      {2, fs::path("/c"), "C", "Not signed in", false},
  };
  EXPECT_EQ(rows, expected);
  // Marking /b moves the word Default to its row.
  registry.make_default(protocol::Provider::Claude, fs::path("/b"));
  EXPECT_EQ(accounts::menu_rows(registry, protocol::Provider::Claude, 0)[1].detail, "B · Default");
  // Without an identity there is neither an email nor a plan to show, so the login's detail
  // becomes a fixed sentence.
  registry.list[0].identity.reset();
  EXPECT_EQ(accounts::menu_rows(registry, protocol::Provider::Claude, 0)[0].detail, "The CLI's own sign-in.");
  registry.set_automatic(protocol::Provider::Claude, true);
  EXPECT_TRUE(registry.manual.empty());
}

// ---------------------------------------------------------------------------
// The panel: the account of each turn and the rotation after a stop.

struct PoolPanel : ::testing::Test {
  testing::PanelHarness h;
  FixedClock clock;
  // The same instant the fixed clock returns, as an unsigned number, so that holds and resets can
  // be written as offsets from it.
  const std::uint64_t now = static_cast<std::uint64_t>(k_now);
  engine::test::TempFolder folder;
  // Initialised from folder.path(), so it has to stay declared after folder.
  fs::path file = folder.path() / "accounts.json";

  // Claude Code's login (signed in), then the folders /b and /c.
  void SetUp() override {
    // The file does not exist yet, so load supplies the two logins. The resulting positions are
    // used throughout these tests: 0 the Claude login, 1 the Codex login, 2 /b and 3 /c. Nothing
    // is saved here, which lets a test tell from the file's existence whether the panel saved. The
    // registry is in place before the panel opens.
    h.cx.update([&](fendrel::App& app) {
      Accounts registry = Accounts::load(file);
      registry.list[0].identity = identity("own");
      registry.list.push_back(folder_account(protocol::Provider::Claude, "/b", "B"));
      registry.list.push_back(folder_account(protocol::Provider::Claude, "/c", "C"));
      app.set_global(std::move(registry));
    });
    h.open();
    h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].provider = protocol::Provider::Claude; });
  }

  // The trailing return type matters. Without it the lambda would return a copy, and this function
  // would hand out a reference to a temporary. The reference shows later changes to the global, so
  // keep it only while that global is in place.
  const Accounts& registry() {
    return h.cx.update([](fendrel::App& app) -> const Accounts& { return app.global<Accounts>(); });
  }
  // Copies out the turns sent so far, in the order they were sent, leaving out other kinds of
  // command. The count builds up over a test until clear_sent is called.
  std::vector<protocol::command::Send> sends() {
    std::vector<protocol::command::Send> found;
    for (const protocol::Command& command : h.engine->sent_by(1))
      if (const auto* send = std::get_if<protocol::command::Send>(&command))
        found.push_back(*send);
    return found;
  }
  // Sends through the same route as the composer's draft, then lets the pending work finish so
  // that the engine's list of commands can be read right afterwards. The result says whether the
  // draft was accepted.
  bool send(std::string text) {
    const bool sent = h.update([&](Ai& ai, fendrel::Window&, Cx& cx) {
      return ai.dispatch_draft(0, testing::draft_of(std::move(text)), cx);
    });
    h.cx.run_until_parked();
    return sent;
  }
  // Read again for each event, so that the event carries the number the thread has at that moment
  // and not one from an earlier turn.
  std::uint64_t turn() {
    return h.read([](const Ai& ai, const fendrel::App&) { return ai.threads[0].turn; });
  }
  // Ends the thread's present turn. The text "stopped" goes along with every status, and it is
  // what the thread shows as its error when a failed turn cannot move to another account.
  void end(protocol::TurnStatus status) { h.push(0, turn(), event::Done{status, std::string("stopped")}); }
  // Writes the option directly and does not record a choice made by hand. Tests that want the
  // thread to keep this account also insert thread 0 with its provider into ai.accounts.picked.
  void set_account(std::optional<fs::path> dir) {
    h.update([&](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].options.account = dir; });
  }
};

TEST_F(PoolPanel, ATurnOnAHeldAccountSwitchesBeforeItIsSent) {
  h.cx.update([&](fendrel::App& app) {
    // Index 2 is /b, the account that the next line makes the default. The thread has no account
    // of its own yet, so the turn would go there if it were not held.
    app.global_mut<Accounts>().list[2].held_until = now + 3600;
    app.global_mut<Accounts>().make_default(protocol::Provider::Claude, fs::path("/b"));
  });
  ASSERT_TRUE(send("hello"));
  const std::vector<protocol::command::Send> sent = sends();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].options.account, fs::path("/c")) << "the default /b is held; /c is next";
  h.read([&](const Ai& ai, const fendrel::App&) {
    const Thread& thread = ai.threads[0];
    EXPECT_EQ(thread.options.account, fs::path("/c"));
    // The switch happens before the message is sent, so the notice is the first message of the
    // thread. The end of the notice is not compared, because the time in it depends on the local
    // zone.
    ASSERT_GE(thread.messages->size(), 1u);
    const std::string notice(thread.messages->front().body.view());
    EXPECT_TRUE(notice.starts_with("Switched to C@example.com. B@example.com is at its usage limit until "))
        << notice;
    EXPECT_FALSE(ai.accounts.held.contains(thread.id));
  });
}

TEST_F(PoolPanel, AThreadOnARemovedAccountRunsOnTheLogin) {
  set_account(fs::path("/gone"));
  // Even a choice made by hand cannot keep a thread on an account that the registry no longer has.
  // The turn falls back to the login, sent as an empty folder.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.accounts.picked.insert({0, protocol::Provider::Claude}); });
  ASSERT_TRUE(send("hello"));
  EXPECT_EQ(sends().at(0).options.account, std::nullopt);
}

// Runs one stopped turn for each kind of stop and follows it to the end: how long the account is
// held, whether that is saved, which account comes next and what the thread shows. The passes
// share one panel, so each starts by undoing what the one before left.
TEST_F(PoolPanel, StoppedTurnsHoldTheirAccountAndMoveTheThread) {
  struct Case {
    const char* name;
    protocol::Event stop;
    std::optional<engine::usage::Limit> thread_limit;
    std::uint64_t held_until;
    bool signed_out;
  };
  const std::uint64_t t = now;
  // The hold lasts until the reported reset, but at most eight days, 691,200 seconds. A missing
  // time, a time in the past and 0 all give one hour. When the stop brings no time, the reset of a
  // full limit already reported to the thread is used, here three hours away.
  const std::vector<Case> cases = {
      {"no time: one hour", event::Limited{std::nullopt}, std::nullopt, t + 3600, false},
      {"three days", event::Limited{t + 3 * 86400}, std::nullopt, t + 3 * 86400, false},
      {"ten days: at most eight", event::Limited{t + 10 * 86400}, std::nullopt, t + 691'200, false},
      {"a reset in the past: one hour", event::Limited{t - 5}, std::nullopt, t + 3600, false},
      {"a reset of 0: one hour", event::Limited{0}, std::nullopt, t + 3600, false},
      {"the thread's full limit", event::Limited{std::nullopt}, limit_of("w", 100.0, t + 3 * 3600), t + 3 * 3600, false},
      {"signed out", event::SignedOut{}, std::nullopt, t + 3600, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last pass left /b held. Without this release the next turn would switch away before it
    // was sent, as in the first test of this fixture.
    h.cx.update([&](fendrel::App& app) {
      for (Account& account : app.global_mut<Accounts>().list)
        account.release();
    });
    set_account(fs::path("/b"));
    h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.accounts.picked.insert({0, protocol::Provider::Claude}); });
    // Forgets the commands of earlier passes, so that the count of two below covers this pass
    // alone.
    h.engine->clear_sent();
    ASSERT_TRUE(send("hello"));
    if (c.thread_limit)
      h.push(0, turn(), event::Usage{engine::usage::update::Limit{*c.thread_limit}});
    // The stop is reported first and the failure second. The hold and the move to another account
    // are checked after the failure, because a stop in a turn that does not fail has no effect.
    h.push(0, turn(), c.stop);
    end(protocol::TurnStatus::Failed);
    const Account& b = *registry().find(protocol::Provider::Claude, fs::path("/b"));
    EXPECT_EQ(b.held_until, c.held_until);
    EXPECT_EQ(b.signed_out, c.signed_out);
    // Loads the file afresh instead of asking the running registry, which shows that the hold
    // would survive a restart.
    const Accounts saved = Accounts::load(file);
    EXPECT_EQ(saved.find(protocol::Provider::Claude, fs::path("/b"))->held_until, c.held_until) << "saved";
    // Nothing had happened in the turn and the agent had no session: the
    // same message goes to the next account.
    const std::vector<protocol::command::Send> sent = sends();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].options.account, fs::path("/c"));
    EXPECT_EQ(sent[1].text, "hello");
    h.read([&](const Ai& ai, const fendrel::App&) {
      // The notice, then the message sent again.
      const std::vector<Message>& messages = *ai.threads[0].messages;
      ASSERT_GE(messages.size(), 2u);
      // The thread grows over the passes, so the notice is looked up from the end: second to last,
      // just before the repeated message. Only its beginning is compared, since the reason after
      // the name differs between cases.
      const Message& notice = messages[messages.size() - 2];
      EXPECT_EQ(notice.role, Role::Assistant);
      EXPECT_TRUE(notice.body.view().starts_with("Switched to C@example.com. B@example.com ")) << notice.body.view();
      EXPECT_EQ(messages.back().body.view(), "hello");
    });
    // Completes the turn that was restarted on /c, so the thread is free to send again in the next
    // pass.
    end(protocol::TurnStatus::Completed);
  }
}

TEST_F(PoolPanel, AStopInATurnThatDidNotFailHoldsNothing) {
  // Both statuses go through the same steps. An agent may mention a limit and still finish, or the
  // user may stop the turn; neither proves that the account has no room.
  for (const protocol::TurnStatus status : {protocol::TurnStatus::Completed, protocol::TurnStatus::Interrupted}) {
    set_account(fs::path("/b"));
    h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.accounts.picked.insert({0, protocol::Provider::Claude}); });
    ASSERT_TRUE(send("hello"));
    h.push(0, turn(), event::Limited{now + 100});
    end(status);
    EXPECT_EQ(registry().find(protocol::Provider::Claude, fs::path("/b"))->held_until, 0u);
    // The remembered stop must be dropped with its turn. If it stayed, a later failure for some
    // other reason could be taken for a limit and hold the account.
    h.read([](const Ai& ai, const fendrel::App&) { EXPECT_TRUE(ai.accounts.stops.empty()); });
  }
}

TEST_F(PoolPanel, ASessionThatWorkedIsAskedToContinue) {
  set_account(fs::path("/b"));
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.accounts.picked.insert({0, protocol::Provider::Claude}); });
  ASSERT_TRUE(send("hello"));
  // The agent now has a session that can be resumed, and the text below shows that it had started
  // work. Sending the message again could do that work twice, so the next account gets the prompt
  // to continue.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].session_id = "session-1"; });
  h.push(0, turn(), event::Text{"m1", "working on it", true});
  h.push(0, turn(), event::Limited{std::nullopt});
  end(protocol::TurnStatus::Failed);
  const std::vector<protocol::command::Send> sent = sends();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].text, accounts::k_continue_prompt);
  EXPECT_EQ(sent[1].options.account, fs::path("/c"));
}

// A stopped turn did nothing only while the user's message is the last
// one: a reply, even one that repeats the error the turn fails with (as
// Claude Code writes its usage-limit message), asks the next account to
// continue rather than sending the message again.
TEST_F(PoolPanel, AnyReplyMakesTheNextAccountContinue) {
  set_account(fs::path("/b"));
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.accounts.picked.insert({0, protocol::Provider::Claude}); });
  ASSERT_TRUE(send("hello"));
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].session_id = "session-1"; });
  // The same text is used for the reply and for the error of the failed turn, so the two cannot be
  // told apart by their content. The reply still has to count as output.
  const std::string notice = "You've hit your 5-hour limit · resets 10:30pm (UTC)";
  h.push(0, turn(), event::Text{"m1", notice, true});
  h.push(0, turn(), event::Limited{std::nullopt});
  // Pushed directly rather than through end(), which would replace the error text with its own
  // fixed one.
  h.push(0, turn(), event::Done{protocol::TurnStatus::Failed, notice});
  std::vector<protocol::command::Send> sent = sends();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].text, accounts::k_continue_prompt) << "the reply is the turn's";
  EXPECT_EQ(sent[1].options.account, fs::path("/c"));
}

// The user's message last and nothing done: the same message goes to the
// next account.
TEST_F(PoolPanel, ATurnThatProducedNothingSendsTheMessageAgain) {
  set_account(fs::path("/b"));
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.accounts.picked.insert({0, protocol::Provider::Claude}); });
  ASSERT_TRUE(send("hello"));
  // A session exists here, unlike in the table of stops above. The message is still sent again, so
  // it is the missing reply that decides and not the missing session.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].session_id = "session-1"; });
  h.push(0, turn(), event::Limited{std::nullopt});
  h.push(0, turn(), event::Done{protocol::TurnStatus::Failed, "You've hit your 5-hour limit"});
  const std::vector<protocol::command::Send> sent = sends();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].text, "hello") << "the same message again";
  EXPECT_EQ(sent[1].options.account, fs::path("/c"));
}

// With the provider set to manual the panel must not move the thread itself. It explains the stop
// and names an account that could take over, and the user decides.
TEST_F(PoolPanel, ManualSwitchingNamesTheAccountWithRoom) {
  h.cx.update([](fendrel::App& app) { app.global_mut<Accounts>().manual.push_back(protocol::Provider::Claude); });
  set_account(fs::path("/b"));
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.accounts.picked.insert({0, protocol::Provider::Claude}); });
  ASSERT_TRUE(send("hello"));
  h.push(0, turn(), event::Refused{});
  end(protocol::TurnStatus::Failed);
  // Just the first turn was sent; a second would mean the panel had switched by itself.
  EXPECT_EQ(sends().size(), 1u);
  h.read([](const Ai& ai, const fendrel::App&) {
    EXPECT_EQ(ai.threads[0].error,
              "B@example.com was refused by its plan, usually for a payment that is past due. C@example.com has room: "
              "choose it under Account in the model settings, then retry.");
    EXPECT_EQ(ai.threads[0].options.account, fs::path("/b"));
  });
  // The next turn goes to the held account and marks the thread; its
  // completion frees the account.
  ASSERT_TRUE(send("again"));
  EXPECT_EQ(sends().back().options.account, fs::path("/b"));
  h.read([](const Ai& ai, const fendrel::App&) { EXPECT_TRUE(ai.accounts.held.contains(0)); });
  // One completed turn clears both the hold and the refusal, without waiting for the hour to pass.
  end(protocol::TurnStatus::Completed);
  const Account& b = *registry().find(protocol::Provider::Claude, fs::path("/b"));
  EXPECT_EQ(b.held_until, 0u);
  EXPECT_FALSE(b.refused);
}

TEST_F(PoolPanel, WithEveryAccountHeldTheThreadKeepsItsError) {
  // The login is held and /c is out of the pool. Once /b is stopped as well, no account is left to
  // move to.
  h.cx.update([&](fendrel::App& app) {
    Accounts& registry = app.global_mut<Accounts>();
    registry.list[0].held_until = now + 50;
    registry.list[3].pooled = false;
  });
  set_account(fs::path("/b"));
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.accounts.picked.insert({0, protocol::Provider::Claude}); });
  ASSERT_TRUE(send("hello"));
  h.push(0, turn(), event::Limited{now + 600});
  end(protocol::TurnStatus::Failed);
  EXPECT_EQ(sends().size(), 1u);
  h.read([](const Ai& ai, const fendrel::App&) {
    // The agent's own error stays, since there is no other account to suggest. /b is still held
    // until the reported reset, so the failure is not forgotten.
    EXPECT_EQ(ai.threads[0].error, "stopped");
    EXPECT_EQ(ai.threads[0].options.account, fs::path("/b"));
  });
  EXPECT_EQ(registry().find(protocol::Provider::Claude, fs::path("/b"))->held_until, now + 600);
}

TEST_F(PoolPanel, LimitsOfATurnAreNotedAndSavedAtItsEnd) {
  ASSERT_TRUE(send("hello"));
  // The thread has no account set, so the report belongs to the provider's login at index 0.
  h.push(0, turn(), event::Usage{engine::usage::update::Limit{limit_of("weekly", 30.0, now + 99)}});
  EXPECT_TRUE(registry().changed);
  EXPECT_EQ(registry().list[0].limits.size(), 1u);
  // Nothing has saved the registry since SetUp, so the missing file shows that the limit was noted
  // in memory alone. Reports can come often during a turn; the end of the turn writes them once.
  EXPECT_FALSE(fs::exists(file)) << "noting does not save";
  end(protocol::TurnStatus::Completed);
  EXPECT_FALSE(registry().changed);
  EXPECT_EQ(Accounts::load(file).list[0].limits.size(), 1u);
}

TEST_F(PoolPanel, AnAccountChosenByHandStaysWithTheThread) {
  // Chosen through the panel's own action, which also records the choice. That record is why the
  // default set in the next line does not take over.
  h.update([](Ai& ai, fendrel::Window& w, Cx& cx) { ai.choose_account(0, fs::path("/c"), w, cx); });
  h.cx.update([](fendrel::App& app) { app.global_mut<Accounts>().make_default(protocol::Provider::Claude, fs::path("/b")); });
  ASSERT_TRUE(send("hello"));
  EXPECT_EQ(sends().at(0).options.account, fs::path("/c")) << "picked by hand, not the new default";
  // Refused while the turn runs.
  h.update([](Ai& ai, fendrel::Window& w, Cx& cx) { ai.choose_account(0, std::nullopt, w, cx); });
  h.read([](const Ai& ai, const fendrel::App&) { EXPECT_EQ(ai.threads[0].options.account, fs::path("/c")); });
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) { ai.set_automatic_switching(protocol::Provider::Claude, false, cx); });
  // Read from the file, so the setting is saved at once and not at the end of the turn, which is
  // still running.
  EXPECT_EQ(Accounts::load(file).manual, std::vector<protocol::Provider>{protocol::Provider::Claude});
}

TEST_F(PoolPanel, ChecksAreSpacedAMinuteApartUnlessForced) {
  // Counts all check commands so far, so the expected numbers add up: three for each round that is
  // let through, one for each Claude account.
  const auto checks = [&] {
    std::size_t count = 0;
    for (const protocol::Command& command : h.engine->sent_by(1))
      count += std::holds_alternative<protocol::command::AccountCheck>(command);
    return count;
  };
  // A provider without folder accounts is not checked at all, even when a check would be due.
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) { ai.refresh_accounts(protocol::Provider::Codex, false, cx); });
  EXPECT_EQ(checks(), 0u) << "Codex has its login only";
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) { ai.refresh_accounts(protocol::Provider::Claude, false, cx); });
  EXPECT_EQ(checks(), 3u);
  // Comes straight after the first round, so nothing is sent. With force set, the next call sends
  // three more in spite of the spacing.
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) { ai.refresh_accounts(protocol::Provider::Claude, false, cx); });
  EXPECT_EQ(checks(), 3u);
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) { ai.refresh_accounts(protocol::Provider::Claude, true, cx); });
  EXPECT_EQ(checks(), 6u);
  // FixedClock does not move, so the spacing has to be measured on the harness's clock, which this
  // advances just past the minute.
  h.cx.advance_clock(std::chrono::seconds(61));
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) { ai.refresh_accounts(protocol::Provider::Claude, false, cx); });
  EXPECT_EQ(checks(), 9u);
}

TEST_F(PoolPanel, AChecksIdentityAndLimitsReachTheRegistry) {
  h.cx.update([&](fendrel::App& app) {
    // Index 2 is /b. The old limit has an id that the check does not report, to show whether the
    // check replaces the list or adds to it.
    Account& b = app.global_mut<Accounts>().list[2];
    b.held_until = now + 500;
    b.limits = {limit_of("old", 1.0, std::nullopt)};
  });
  engine::usage::Limit fresh = limit_of("weekly", 20.0, now + 99);
  h.push(0, 0, event::AccountChecked{protocol::Provider::Claude, fs::path("/b"), identity("B"), {fresh}});
  const Account& b = *registry().find(protocol::Provider::Claude, fs::path("/b"));
  // The check reports 20 % used, which is evidence of room, so the hold ends before its time. The
  // old limit is gone, so the reported list replaces the stored one.
  EXPECT_EQ(b.held_until, 0u) << "no limit of the check is reached";
  ASSERT_EQ(b.limits.size(), 1u);
  EXPECT_EQ(b.limits[0].id, "weekly");
  EXPECT_TRUE(fs::exists(file));
}

// ---------------------------------------------------------------------------
// Adding, signing in and removing, with real folders in a temporary data
// folder.

struct FlowPanel : ::testing::Test {
  // Declared before the harness, so the temporary data folder exists before the panel's parts are
  // built and is still there while they are destroyed.
  desktop::testing::TempState state;
  testing::PanelHarness h;

  void SetUp() override {
    // The data folder has no accounts file yet, so each test starts with the two logins alone.
    h.cx.update([&](fendrel::App& app) { app.set_global(Accounts::load(state.data() / "accounts.json")); });
    h.open();
  }
  // Copies out the commands of type C sent so far, oldest first. Tests compare counts before and
  // after a step to see whether that step sent anything.
  template <class C>
  std::vector<C> sent() {
    std::vector<C> found;
    for (const protocol::Command& command : h.engine->sent_by(1))
      if (const auto* one = std::get_if<C>(&command))
        found.push_back(*one);
    return found;
  }
  // The explicit reference type keeps the panel's state from being copied. The reference shows the
  // state as it is at each call, so copy a value out before a step that may reset it.
  const accounts::Panel& panel() {
    return h.cx.update([&](fendrel::App& app) -> const accounts::Panel& { return h.panel->read(app).accounts; });
  }
  const Accounts& registry() {
    return h.cx.update([](fendrel::App& app) -> const Accounts& { return app.global<Accounts>(); });
  }
  // Runs one action on the panel and lets everything it started finish. Checks after act therefore
  // see the settled state, apart from work that waits on the clock.
  void act(std::function<void(Ai&, fendrel::Window&, Cx&)> f) {
    h.update([&](Ai& ai, fendrel::Window& w, Cx& cx) { f(ai, w, cx); });
    h.cx.run_until_parked();
  }
  // Sets the input's text as a whole, so control characters and very long texts reach the check of
  // the code just as a paste would bring them.
  void type_code(std::string text) {
    act([&](Ai& ai, fendrel::Window& w, Cx& cx) {
      ai.accounts.code->update(cx.app(), [&](Ai::TextInput& input, fendrel::Context<Ai::TextInput>& icx) {
        input.set_value(text, w, icx);
      });
    });
  }
};

// Follows one sign-in from the new folder, through the link and the code, to its cancellation.
// Cancelling must leave no trace: no account in the registry and no folder on disk.
TEST_F(FlowPanel, AnAddedAccountSignsInWithItsCodeAndGoesAgainWhenCancelled) {
  act([](Ai& ai, fendrel::Window&, Cx& cx) { ai.add_account(protocol::Provider::Claude, cx); });
  const std::vector<protocol::command::AccountSignIn> starts = sent<protocol::command::AccountSignIn>();
  ASSERT_EQ(starts.size(), 1u) << panel().error.value_or("");
  const fs::path dir = starts[0].dir;
  EXPECT_EQ(starts[0].provider, protocol::Provider::Claude);
  // The data folder is made canonical before comparing, because a temporary folder can be reached
  // through a symbolic link while the command carries the resolved path.
  EXPECT_EQ(dir.parent_path(), fs::canonical(state.data()) / "accounts" / "claude");
  const std::string name = dir.filename().string();
  // The folder name is a UUID without its dashes: 32 lowercase hexadecimal digits, with the
  // version digit at index 12.
  ASSERT_EQ(name.size(), 32u);
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(name[12], '4') << "a version-4 UUID";
  // Only the owner may read, write or enter the folder, as it will hold the sign-in of an account.
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
  const Account* added = registry().find(protocol::Provider::Claude, dir);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->label, "Account 2");
  EXPECT_TRUE(added->pooled);
  EXPECT_NE(read_file(state.data() / "accounts.json").find(name), std::string::npos) << "saved at once";
  ASSERT_TRUE(panel().sign_in);
  // The folder was made for this sign-in, so giving up has to delete it. The cancellation at the
  // end of the test relies on this flag.
  EXPECT_TRUE(panel().sign_in->discard);

  // A second add while this one signs in does nothing.
  act([](Ai& ai, fendrel::Window&, Cx& cx) { ai.add_account(protocol::Provider::Claude, cx); });
  EXPECT_EQ(sent<protocol::command::AccountSignIn>().size(), 1u);

  // Events name the folder and not a number of the sign-in. The link comes first and must still be
  // there once the request for a code arrives.
  h.push(0, 0, event::AccountSignIn{dir, protocol::sign_in::Link{"https://claude.ai/oauth?x=1", true}});
  h.push(0, 0, event::AccountSignIn{dir, protocol::sign_in::NeedsCode{}});
  EXPECT_TRUE(panel().sign_in->needs_code);
  EXPECT_EQ(panel().sign_in->url, std::optional<std::string>("https://claude.ai/oauth?x=1"));

  struct Code {
    std::string typed;
    std::optional<std::string> sent;
  };
  // Blank text, control characters and a text of 1 MiB are refused; the last case is trimmed and
  // sent. The bytes c2 9f are one control character in UTF-8, so a test for bytes below 0x20 alone
  // would miss it. The literals are split before the c, which would otherwise be read as part of
  // the hexadecimal escape.
  const std::vector<Code> codes = {
      {"   ", std::nullopt},
      {"ab\xc2\x9f" "c", std::nullopt},
      {"ab\x01" "c", std::nullopt},
      {std::string(1 << 20, 'x'), std::nullopt},
      {"  the-code#1 \t", "the-code#1"},
  };
  for (const Code& code : codes) {
    SCOPED_TRACE(code.typed.substr(0, 20));
    // Refused codes must not send anything, so the count is taken again for each case.
    const std::size_t before = sent<protocol::command::AccountCode>().size();
    type_code(code.typed);
    act([](Ai& ai, fendrel::Window& w, Cx& cx) { ai.submit_account_code(w, cx); });
    const std::vector<protocol::command::AccountCode> after = sent<protocol::command::AccountCode>();
    if (!code.sent) {
      EXPECT_EQ(after.size(), before);
      EXPECT_EQ(panel().error,
                std::optional<std::string>("Paste the code the sign-in page shows: one line, up to 4096 characters."));
      const std::string kept = h.cx.update(
          [&](fendrel::App& app) { return h.panel->read(app).accounts.code->read(app).text().to_string(); });
      EXPECT_EQ(kept, code.typed) << "a refused code stays in the input";
      continue;
    }
    // Exactly one more command, carrying the code without the blanks around it. The error left by
    // the refused codes before it must be gone.
    ASSERT_EQ(after.size(), before + 1);
    EXPECT_EQ(after.back().code, *code.sent);
    EXPECT_EQ(panel().error, std::nullopt);
  }

  act([](Ai& ai, fendrel::Window&, Cx& cx) { ai.cancel_sign_in(cx); });
  EXPECT_EQ(sent<protocol::command::AccountCancel>().size(), 1u);
  EXPECT_FALSE(panel().sign_in);
  EXPECT_EQ(registry().find(protocol::Provider::Claude, dir), nullptr);
  EXPECT_FALSE(fs::exists(dir)) << "the folder made for the sign-in is deleted";
}

TEST_F(FlowPanel, RemovalIsRefusedWhileATurnRunsOnTheAccount) {
  // The path has the form the panel gives to folders it makes itself: below the data folder's
  // accounts, by provider, with 32 hexadecimal digits.
  const fs::path dir = state.data() / "accounts" / "claude" / "0123456789abcdef0123456789abcdef";
  h.cx.update([&](fendrel::App& app) {
    app.global_mut<Accounts>().list.push_back(folder_account(protocol::Provider::Claude, dir.string(), "Work"));
  });
  // The thread is marked busy by hand, without a real turn. Removing the account now would take
  // the folder away from a running agent.
  act([&](Ai& ai, fendrel::Window&, Cx&) {
    ai.threads[0].provider = protocol::Provider::Claude;
    ai.threads[0].options.account = dir;
    ai.threads[0].busy = true;
  });
  act([&](Ai& ai, fendrel::Window&, Cx& cx) { ai.remove_account(protocol::Provider::Claude, dir, cx); });
  EXPECT_EQ(panel().error,
            std::optional<std::string>("A turn is running on this account. Stop it, then remove the account."));
  EXPECT_NE(registry().find(protocol::Provider::Claude, dir), nullptr);

  // The same removal once the thread is idle. The old error must be cleared, and the thread that
  // used the account goes back to the provider's login.
  act([&](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.threads[0].busy = false;
    ai.remove_account(protocol::Provider::Claude, dir, cx);
  });
  EXPECT_EQ(panel().error, std::nullopt);
  EXPECT_EQ(registry().find(protocol::Provider::Claude, dir), nullptr);
  h.read([](const Ai& ai, const fendrel::App&) { EXPECT_EQ(ai.threads[0].options.account, std::nullopt); });
}

TEST_F(FlowPanel, AFolderThatWillNotGoIsReportedAfterFiveTriesWithTheAccountAlreadyGone) {
  // Not below the data folder's accounts: the library refuses it each time.
  engine::test::TempFolder outside;
  const fs::path dir = outside.path() / "work";
  // The folder really exists, so finding it at the end shows that it was left alone and not that
  // it was missing from the start.
  fs::create_directories(dir);
  h.cx.update([&](fendrel::App& app) {
    app.global_mut<Accounts>().list.push_back(folder_account(protocol::Provider::Claude, dir.string(), "Work"));
  });
  // Makes the first of the five tries at once; the others each wait 400 ms on the harness's clock.
  act([&](Ai& ai, fendrel::Window&, Cx& cx) { ai.discard_account(protocol::Provider::Claude, dir, cx); });
  EXPECT_EQ(registry().find(protocol::Provider::Claude, dir), nullptr);
  EXPECT_EQ(Accounts::load(state.data() / "accounts.json").find(protocol::Provider::Claude, dir), nullptr)
      << "the registry is saved before any folder is touched";
  EXPECT_EQ(panel().error, std::nullopt) << "four tries are still to come";
  // Three more tries, the second to the fourth. The error stays empty so that a folder briefly in
  // use does not alarm the user.
  for (int pause = 0; pause < 3; ++pause) {
    h.cx.advance_clock(std::chrono::milliseconds(400));
    h.cx.run_until_parked();
    EXPECT_EQ(panel().error, std::nullopt) << pause;
  }
  // The fifth try is the last, and its error is shown. The account does not come back into the
  // registry because its folder remained.
  h.cx.advance_clock(std::chrono::milliseconds(400));
  h.cx.run_until_parked();
  EXPECT_EQ(panel().error, std::optional<std::string>("Tavrolith only deletes account folders it made itself."));
  EXPECT_TRUE(fs::exists(dir));
  EXPECT_EQ(registry().find(protocol::Provider::Claude, dir), nullptr);
}

TEST_F(FlowPanel, LosingTheEngineEndsASignInAndDropsTheAccountMadeForIt) {
  act([](Ai& ai, fendrel::Window&, Cx& cx) { ai.add_account(protocol::Provider::Claude, cx); });
  ASSERT_TRUE(panel().sign_in);
  // A copy, since the sign-in is reset when the connection ends and its folder could not be asked
  // for afterwards.
  const fs::path dir = panel().sign_in->dir;
  // Sent to everyone and tied to no turn or folder. The engine ran the sign-in, so it cannot
  // finish; the panel must end it and clean up just as a cancellation would.
  h.engine->broadcast(event::Connection{protocol::EngineState::Disconnected, "engine exited", std::nullopt});
  h.cx.run_until_parked();
  EXPECT_FALSE(panel().sign_in);
  EXPECT_EQ(panel().error,
            std::optional<std::string>("The sign-in stopped when the engine connection ended. Try again."));
  EXPECT_EQ(registry().find(protocol::Provider::Claude, dir), nullptr);
  EXPECT_FALSE(fs::exists(dir));
}

// A part's share of the context window, with one decimal.
TEST(UsageShare, OneDecimalOfTheTotal) {
  // The expected text has one decimal even when that is 0, so shares keep the same form when
  // listed below each other.
  struct Case {
    std::uint64_t tokens;
    std::uint64_t total;
    const char* text;
  };
  // A total of 0 gives 0.0% instead of a division by zero. Parts larger than the total are not
  // capped, so 300 of 200 reads 150.0%.
  const Case cases[] = {
      {120'000, 200'000, "60.0%"}, {1, 3, "33.3%"}, {2, 3, "66.7%"}, {0, 100, "0.0%"}, {5, 0, "0.0%"}, {300, 200, "150.0%"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(usage::share(c.tokens, c.total), c.text) << c.tokens << " of " << c.total;
}

}  // namespace
}  // namespace desktop::ai
