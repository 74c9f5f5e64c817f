// Envelopes as the engine builds them and the exact lines it writes for them:
// at least one of each event variant, each usage kind and each sign-in step.
#pragma once

#include <string>
#include <vector>

#include "engine/protocol/envelope.h"

// Cases name only the members they are about and leave the rest to their
// defaults; g++ 12 warns about exactly that in designated initializers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace engine::protocol::testing {

// Builds pairs of an Envelope and the exact JSON line expected for it, along with the sample
// values that several pairs share. golden_envelopes first sets up the larger payloads, each next
// to its JSON text, and then lists the cases: at wraps an event into an envelope, and line wraps
// the event's JSON into the matching outer object. The JSON is joined from literals and not taken
// from the engine's writer, so the two sides can really disagree. A change to a sample value
// therefore has to be repeated in its JSON twin.
struct Golden {
  // Points to a string literal in each case below, so nothing has to own it. The text of a
  // temporary string would dangle once the list is returned.
  const char* why;
  Envelope envelope;
  // The whole envelope object without a line feed, as line() stops at the closing brace.
  std::string line;
};

// Gives a value to each of the seven keys in k_limit_json, so none of them is null; bare_limit is
// the counterpart for absent values. It returns a new object on each call, so a case can move it
// into its event without touching another case.
inline usage::Limit sample_limit() {
  return {.id = "5h",
          .label = "5-hour limit",
          .used_percent = 80.0,
          .duration_mins = 300,
          .resets_at = 1767225600,
          .status = "allowed",
          .observed_at = 1767200000};
}
// The percentage is written as 80.0 although it is whole; a writer that printed 80 would not
// match. Whole-number members such as duration_mins have no decimal point. This text is pasted
// into the usage, provider, account_checked and limits_read lines, so one wrong character here
// fails all of those cases.
inline constexpr std::string_view k_limit_json =
    R"({"id":"5h","label":"5-hour limit","used_percent":80.0,"duration_mins":300,"resets_at":1767225600,"status":"allowed","observed_at":1767200000})";

// Leaves used_percent, duration_mins, resets_at and status at their defaults. Its id and its small
// observed_at differ from those of sample_limit, so an account_checked line that holds both limits
// also shows whether their order was kept.
inline usage::Limit bare_limit() { return {.id = "week", .label = "Weekly", .observed_at = 5}; }
// The four unset members appear as null and keep their places between label and observed_at. A
// writer that skipped absent keys would produce a shorter object and fail.
inline constexpr std::string_view k_bare_limit_json =
    R"({"id":"week","label":"Weekly","used_percent":null,"duration_mins":null,"resets_at":null,"status":null,"observed_at":5})";

// Takes the event by value and moves it into the envelope, so a large payload such as a change set
// is not copied again at this step. A case passes the concrete event struct, which converts to
// Event at the call.
inline Envelope at(ChatId chat, std::uint64_t turn, Event event) { return {chat, turn, std::move(event)}; }

// Pastes the three parts in as they are, with no quoting or escaping, so each must already be
// valid JSON. For example, k_chat, "3" and {"type":"woke"} give
// {"chat":{"page":4,"thread":9},"turn":3,"event":{"type":"woke"}}. The turn is text as well, so
// the expected digits do not depend on any number formatting.
inline std::string line(std::string_view chat, std::string_view turn, std::string_view event) {
  // The conversions are needed because std::string has no + for a string_view in C++20.
  return "{\"chat\":" + std::string(chat) + ",\"turn\":" + std::string(turn) + ",\"event\":" +
         std::string(event) + "}";
}

// Page 0 with thread 0 addresses the connection itself and no page or chat. The cases use it for
// connection events, with turn 0.
constexpr std::string_view k_connection = R"({"page":0,"thread":0})";
// A page with thread 0 means the page as a whole. Answers that belong to no chat, such as
// providers_checked or sessions_listed, use it with turn 0.
constexpr std::string_view k_page = R"({"page":4,"thread":0})";
// A real chat on the same page. Events of a running turn use it with turn 3, while forked and
// rewound use it with turn 0, as they belong to no turn.
constexpr std::string_view k_chat = R"({"page":4,"thread":9})";

// Builds a new list on each call and hands it to the caller, who may change it freely. To add a
// case, give at and line the same address and turn: at(chat, 3, ...) goes with line(k_chat, "3",
// ...). If they differ, the case fails on the outer object even when the event itself is written
// correctly.
inline std::vector<Golden> golden_envelopes() {
  // These three ids have to hold the same numbers as k_connection, k_page and k_chat, which spell
  // them out as JSON. Nothing ties the two sets together except the comparison in a test.
  const ChatId connection{0, 0};
  const ChatId page{4, 0};
  const ChatId chat{4, 9};
  // Copied into strings because the cases join them to literals with +, which a string_view does
  // not offer.
  std::string limit(k_limit_json);
  std::string bare(k_bare_limit_json);

  // Sets each of the seven members that the JSON shows, including the optional fast tier, so the
  // nested object is written out instead of null. default_effort names one of the entries in
  // efforts.
  ModelOption opus{.id = "opus",
                   .label = "Opus",
                   .description = "Most capable",
                   .efforts = {"low", "high"},
                   .default_effort = "high",
                   .is_default = true,
                   .fast = FastTier{.id = "fast", .description = "Faster output"}};
  // Covers the passed, failed and unknown check states in one value. An account carries its own
  // models and catalog error apart from those of the provider: here the provider has one model and
  // a null error, while its account has no models and the error "Sign in first." A writer that
  // mixed up the two levels would be caught.
  ProviderStatus claude{
      .provider = Provider::Claude,
      .path = "/usr/bin/claude",
      .version = "2.1.0",
      .installation = {CheckState::Passed, "Installed"},
      .login = {CheckState::Failed, "Sign in with claude auth login, then refresh"},
      .compatibility = {CheckState::Passed, ""},
      .connection = {CheckState::Unknown, ""},
      .models = {opus},
      .catalog_error = std::nullopt,
      .limits = {sample_limit()},
      .accounts = {{.dir = "/data/accounts/claude-work", .models = {}, .catalog_error = "Sign in first."}}};
  // Sets only the provider and the catalog error, so the rest shows the defaults. The error comes
  // from the engine's constant, whereas unchecked_json spells out its text; rewording the constant
  // fails this case until the JSON is changed too.
  ProviderStatus unchecked{.provider = Provider::Pi, .catalog_error = std::string(k_catalog_unavailable_error)};
  // The first piece ends right after the opening bracket of limits and the last one starts with
  // the closing bracket, so the pasted limit becomes the only element of the array. A second limit
  // would need a comma between the two, as in the account_checked case.
  std::string claude_json =
      R"({"provider":"claude","path":"/usr/bin/claude","version":"2.1.0","installation":{"state":"passed","detail":"Installed"},"login":{"state":"failed","detail":"Sign in with claude auth login, then refresh"},"compatibility":{"state":"passed","detail":""},"connection":{"state":"unknown","detail":""},"models":[{"id":"opus","label":"Opus","description":"Most capable","efforts":["low","high"],"default_effort":"high","is_default":true,"fast":{"id":"fast","description":"Faster output"}}],"catalog_error":null,"limits":[)" +
      limit +
      R"(],"accounts":[{"dir":"/data/accounts/claude-work","models":[],"catalog_error":"Sign in first."}]})";
  // A provider that was not checked still has all its keys: path and version are null, each of the
  // four checks is a full object with state unknown and an empty detail, and the lists are [] and
  // not null.
  std::string unchecked_json =
      R"({"provider":"pi","path":null,"version":null,"installation":{"state":"unknown","detail":""},"login":{"state":"unknown","detail":""},"compatibility":{"state":"unknown","detail":""},"connection":{"state":"unknown","detail":""},"models":[],"catalog_error":"The model catalog is not available. Refresh provider setup.","limits":[],"accounts":[]})";

  // The first question sets all of its members, while the second leaves header, multi_select and
  // choices_only to their defaults, which are written as "", false and false. The summary and the
  // rule's detail contain real line feeds, and the detail also contains quotes, so escaping inside
  // nested objects is tested as well.
  UserRequest question{
      .id = "req_1",
      .title = "Codex needs your answer",
      .detail = "Which database?",
      .questions = {{.id = "db",
                     .text = "Which database?",
                     .options = {{"Postgres", "Relational"}, {"SQLite", ""}},
                     .secret = false,
                     .header = "Storage",
                     .multi_select = true,
                     .choices_only = false},
                    {.id = "token", .text = "API token?", .options = {}, .secret = true}},
      .summary = "The agent wants to set up storage.\nIn /srv/app",
      .session_approval = "Allow this tool for the rest of this Codex session.",
      .deny_stops_turn = true,
      .rules = {{"Save command rule", "{\n  \"prefix\": [\"npm\", \"test\"]\n}"}}};
  // In a raw literal a backslash stays a backslash, so \n here is the two-character JSON escape
  // for the single line feed byte in the value above. The same goes for \" around prefix, npm and
  // test. Turning this into an ordinary literal would require doubling each backslash.
  std::string question_json =
      R"({"id":"req_1","title":"Codex needs your answer","detail":"Which database?","questions":[{"id":"db","text":"Which database?","options":[{"label":"Postgres","description":"Relational"},{"label":"SQLite","description":""}],"secret":false,"header":"Storage","multi_select":true,"choices_only":false},{"id":"token","text":"API token?","options":[],"secret":true,"header":"","multi_select":false,"choices_only":false}],"summary":"The agent wants to set up storage.\nIn /srv/app","session_approval":"Allow this tool for the rest of this Codex session.","deny_stops_turn":true,"rules":[{"label":"Save command rule","detail":"{\n  \"prefix\": [\"npm\", \"test\"]\n}"}]})";

  // One file is modified and one deleted, which gives both forms of the optional members: the
  // deleted file has no after text and no after_mode. Within each entry undoable and undone have
  // opposite values, so a writer that swapped the two would not match. The counts of the first
  // file agree with its patch, which has one removed and one added line.
  changes::ChangeSet change_set{
      .files = {{.path = "src/a.cpp",
                 .kind = changes::ChangeKind::Modified,
                 .before = "old",
                 .after = "new",
                 .before_mode = 33188,
                 .after_mode = 33261,
                 .patch = "@@ -1 +1 @@\n-old\n+new\n",
                 .additions = 1,
                 .deletions = 1,
                 .undoable = true,
                 .undone = false},
                {.path = "gone.txt",
                 .kind = changes::ChangeKind::Deleted,
                 .before = "x",
                 .after = std::nullopt,
                 .before_mode = 420,
                 .patch = "",
                 .additions = 0,
                 .deletions = 1,
                 .undoable = false,
                 .undone = true}},
      .notice = "",
      .overlapping = true};
  // Absent and empty are kept apart: after and after_mode of the deleted file are null, while its
  // patch and the notice, which are set to "", stay "". The modes are written as plain decimal
  // numbers, and a missing mode is null and not 0.
  std::string change_set_json =
      R"({"files":[{"path":"src/a.cpp","kind":"modified","before":"old","after":"new","before_mode":33188,"after_mode":33261,"patch":"@@ -1 +1 @@\n-old\n+new\n","additions":1,"deletions":1,"undoable":true,"undone":false},{"path":"gone.txt","kind":"deleted","before":"x","after":null,"before_mode":420,"after_mode":null,"patch":"","additions":0,"deletions":1,"undoable":false,"undone":true}],"notice":"","overlapping":true})";

  // Has all three members set. The form without a plan is built inside its own account_checked
  // case, where plan is written as null.
  accounts::Identity identity{.key = "claude:org-1:user-2", .email = "ada@example.com", .plan = "max"};
  // Goes straight after "identity": in the done step and in account_checked. It is an object, so
  // no quotes may be put around it there.
  std::string identity_json = R"({"key":"claude:org-1:user-2","email":"ada@example.com","plan":"max"})";

  return {
      // Connection and setup.
      {"the handshake answer", at(connection, 0, event::Connection{EngineState::Connected, std::nullopt, 4242}),
       line(k_connection, "0",
            R"({"type":"connection","state":"connected","error":null,"pid":4242})")},
      {"a connection without process id writes both keys as null",
       at(connection, 0, event::Connection{EngineState::Disconnected, "The engine stopped.", std::nullopt}),
       line(k_connection, "0",
            R"({"type":"connection","state":"disconnected","error":"The engine stopped.","pid":null})")},
      {"usage: context", at(chat, 3, event::Usage{usage::update::Context{{1200, true}, 200000}}),
       line(k_chat, "3",
            R"({"type":"usage","update":{"kind":"context","context":{"tokens":1200,"input_only":true},"window":200000}})")},
      {"usage: totals",
       at(chat, 3,
          event::Usage{usage::update::Totals{
              {.input = 10, .output = 20, .total = 30, .scope = "Last turn, main agent"}, 0.25, std::nullopt}}),
       line(k_chat, "3",
            R"({"type":"usage","update":{"kind":"totals","totals":{"input":10,"output":20,"cached":null,"cache_write":null,"total":30,"scope":"Last turn, main agent"},"cost_usd":0.25,"window":null}})")},
      {"usage: limit", at(chat, 3, event::Usage{usage::update::Limit{sample_limit()}}),
       line(k_chat, "3", R"({"type":"usage","update":{"kind":"limit","limit":)" + limit + "}}")},
      {"usage: compaction",
       at(chat, 3, event::Usage{usage::update::Compaction{{"Compacting", 150000, std::nullopt}}}),
       line(k_chat, "3",
            R"({"type":"usage","update":{"kind":"compaction","compaction":{"state":"Compacting","before":150000,"after":null}}})")},
      {"usage: breakdown",
       at(chat, 3,
          event::Usage{usage::update::Breakdown{{{{"System prompt", 3000}, {"Messages", 42000}}, 160000}}}),
       line(k_chat, "3",
            R"({"type":"usage","update":{"kind":"breakdown","breakdown":{"categories":[["System prompt",3000],["Messages",42000]],"compact_at":160000}}})")},
      {"capabilities_checked",
       at(page, 0,
          event::CapabilitiesChecked{
              7,
              {{{CapabilityKind::Skill, "review", "Reviews a change.", "/home/u/.claude/skills/review/SKILL.md", true},
                {CapabilityKind::Mcp, "github", "", std::nullopt, false}},
               {"Codex did not return a skill catalog."}}}),
       line(k_page, "0",
            R"({"type":"capabilities_checked","check":7,"catalog":{"entries":[{"kind":"skill","name":"review","description":"Reviews a change.","path":"/home/u/.claude/skills/review/SKILL.md","enabled":true},{"kind":"mcp","name":"github","description":"","path":null,"enabled":false}],"notes":["Codex did not return a skill catalog."]}})")},
      {"providers_checked: a checked and an unchecked agent",
       at(page, 0, event::ProvidersChecked{8, {claude, unchecked}}),
       line(k_page, "0",
            R"({"type":"providers_checked","check":8,"providers":[)" + claude_json + "," + unchecked_json + "]}")},
      {"provider_check_failed", at(page, 0, event::ProviderCheckFailed{9, "The folder is gone."}),
       line(k_page, "0", R"({"type":"provider_check_failed","check":9,"error":"The folder is gone."})")},
      {"provider_action_done without error",
       at(page, 0, event::ProviderActionDone{ProviderAction::SignIn, std::nullopt}),
       line(k_page, "0", R"({"type":"provider_action_done","action":"sign_in","error":null})")},
      {"provider_action_done refused",
       at(page, 0, event::ProviderActionDone{ProviderAction::Install, "Codex is set up from its own CLI."}),
       line(k_page, "0",
            R"({"type":"provider_action_done","action":"install","error":"Codex is set up from its own CLI."})")},
      {"sign_in_url", at(page, 0, event::SignInUrl{"https://example.com/device?code=AB-12"}),
       line(k_page, "0", R"({"type":"sign_in_url","url":"https://example.com/device?code=AB-12"})")},
      {"account_sign_in: link",
       at(page, 0, event::AccountSignIn{"/data/accounts/codex-2", sign_in::Link{"https://example.com/a", true}}),
       line(k_page, "0",
            R"({"type":"account_sign_in","dir":"/data/accounts/codex-2","step":{"step":"link","url":"https://example.com/a","open":true}})")},
      {"account_sign_in: needs_code is the tag alone",
       at(page, 0, event::AccountSignIn{"/data/accounts/codex-2", sign_in::NeedsCode{}}),
       line(k_page, "0",
            R"({"type":"account_sign_in","dir":"/data/accounts/codex-2","step":{"step":"needs_code"}})")},
      {"account_sign_in: done", at(page, 0, event::AccountSignIn{"/data/accounts/claude-2", sign_in::Done{identity}}),
       line(k_page, "0",
            R"({"type":"account_sign_in","dir":"/data/accounts/claude-2","step":{"step":"done","identity":)" +
                identity_json + "}}")},
      {"account_sign_in: failed",
       at(page, 0,
          event::AccountSignIn{"/data/accounts/claude-2",
                               sign_in::Failed{"Another sign-in is still running. Finish or cancel it, then try again."}}),
       line(k_page, "0",
            R"({"type":"account_sign_in","dir":"/data/accounts/claude-2","step":{"step":"failed","error":"Another sign-in is still running. Finish or cancel it, then try again."}})")},
      {"account_checked with folder and identity",
       at(page, 0,
          event::AccountChecked{Provider::Claude, "/data/accounts/claude-2", identity, {sample_limit(), bare_limit()}}),
       line(k_page, "0",
            R"({"type":"account_checked","provider":"claude","dir":"/data/accounts/claude-2","identity":)" +
                identity_json + R"(,"limits":[)" + limit + "," + bare + "]}")},
      {"account_checked for the default account, signed out",
       at(page, 0, event::AccountChecked{Provider::Codex, std::nullopt, std::nullopt, {}}),
       line(k_page, "0",
            R"({"type":"account_checked","provider":"codex","dir":null,"identity":null,"limits":[]})")},
      {"account_checked with an identity that has no plan",
       at(page, 0, event::AccountChecked{Provider::Opencode, std::nullopt, accounts::Identity{"k", "e@x", std::nullopt}, {}}),
       line(k_page, "0",
            R"({"type":"account_checked","provider":"opencode","dir":null,"identity":{"key":"k","email":"e@x","plan":null},"limits":[]})")},
      {"limits_read succeeded", at(page, 0, event::LimitsRead{Provider::Codex, std::nullopt, {sample_limit()}, std::nullopt, 0}),
       line(k_page, "0",
            R"({"type":"limits_read","provider":"codex","dir":null,"limits":[)" + limit +
                R"(],"error":null,"retry_after":0})")},
      {"limits_read failed with a wait",
       at(page, 0, event::LimitsRead{Provider::Muse, "/data/accounts/m", {}, "Rate limited.", 120}),
       line(k_page, "0",
            R"({"type":"limits_read","provider":"muse","dir":"/data/accounts/m","limits":[],"error":"Rate limited.","retry_after":120})")},

      // Streaming.
      {"status with raw non-ASCII text", at(chat, 3, event::Status{"Restoring the archived thread\u2026"}),
       line(k_chat, "3", "{\"type\":\"status\",\"text\":\"Restoring the archived thread\u2026\"}")},
      {"woke is the tag alone", at(chat, 3, event::Woke{}), line(k_chat, "3", R"({"type":"woke"})")},
      {"session", at(chat, 3, event::Session{"thr_1", "gpt-5", 31337}),
       line(k_chat, "3", R"({"type":"session","id":"thr_1","model":"gpt-5","pid":31337})")},
      {"text with escapes", at(chat, 3, event::Text{"m1", "Say \"hi\"\n\tdone \x01 \\ / \u00e9", true}),
       line(k_chat, "3",
            "{\"type\":\"text\",\"id\":\"m1\",\"text\":\"Say \\\"hi\\\"\\n\\tdone \\u0001 \\\\ / \u00e9\",\"append\":true}")},
      {"reasoning", at(chat, 3, event::Reasoning{"r1", "Thinking", false}),
       line(k_chat, "3", R"({"type":"reasoning","id":"r1","text":"Thinking","append":false})")},
      {"tasks", at(chat, 3, event::Tasks{{{"Write tests", TaskStatus::InProgress}, {"Ship", TaskStatus::Pending}, {"Plan", TaskStatus::Completed}}}),
       line(k_chat, "3",
            R"({"type":"tasks","items":[{"text":"Write tests","status":"in_progress"},{"text":"Ship","status":"pending"},{"text":"Plan","status":"completed"}]})")},
      {"an empty task list", at(chat, 3, event::Tasks{}), line(k_chat, "3", R"({"type":"tasks","items":[]})")},
      {"commands",
       at(chat, 3, event::Commands{{{CapabilityKind::Command, "/review", "Review", std::nullopt, true},
                                    {CapabilityKind::Instruction, "AGENTS.md", "", "/w/AGENTS.md", true},
                                    {CapabilityKind::Agent, "planner", "", std::nullopt, false}}}),
       line(k_chat, "3",
            R"({"type":"commands","entries":[{"kind":"command","name":"/review","description":"Review","path":null,"enabled":true},{"kind":"instruction","name":"AGENTS.md","description":"","path":"/w/AGENTS.md","enabled":true},{"kind":"agent","name":"planner","description":"","path":null,"enabled":false}]})")},
      {"a new activity", at(chat, 3, event::Activity{{"call_1", ActivityKind::Command, "npm test", "npm test"}}),
       line(k_chat, "3",
            R"({"type":"activity","activity":{"id":"call_1","kind":"command","title":"npm test","input":"npm test","output":null,"state":"running","exit_code":null,"duration_ms":null}})")},
      {"a finished activity",
       at(chat, 3, event::Activity{{"call_2", ActivityKind::Test, "cargo test", "", "ok", ActivityState::Failed, -1, 1520}}),
       line(k_chat, "3",
            R"({"type":"activity","activity":{"id":"call_2","kind":"test","title":"cargo test","input":"","output":"ok","state":"failed","exit_code":-1,"duration_ms":1520}})")},
      {"activity kinds and states",
       at(chat, 3, event::Activity{{"a", ActivityKind::Subagent, "t", "i", std::nullopt, ActivityState::Waiting, 0, std::nullopt}}),
       line(k_chat, "3",
            R"({"type":"activity","activity":{"id":"a","kind":"subagent","title":"t","input":"i","output":null,"state":"waiting","exit_code":0,"duration_ms":null}})")},
      {"activity_output", at(chat, 3, event::ActivityOutput{"call_1", "PASS\n"}),
       line(k_chat, "3", R"({"type":"activity_output","id":"call_1","text":"PASS\n"})")},
      {"changes", at(chat, 3, event::Changes{change_set}),
       line(k_chat, "3", R"({"type":"changes","changes":)" + change_set_json + "}")},
      {"steer_result taken", at(chat, 3, event::SteerResult{11, std::nullopt}),
       line(k_chat, "3", R"({"type":"steer_result","request":11,"error":null})")},
      {"steer_result refused", at(chat, 3, event::SteerResult{12, "The agent stopped first."}),
       line(k_chat, "3", R"({"type":"steer_result","request":12,"error":"The agent stopped first."})")},
      {"done", at(chat, 3, event::Done{TurnStatus::Completed, std::nullopt}),
       line(k_chat, "3", R"({"type":"done","status":"completed","error":null})")},
      {"done failed", at(chat, 3, event::Done{TurnStatus::Failed, "Provider stdout was unavailable"}),
       line(k_chat, "3", R"({"type":"done","status":"failed","error":"Provider stdout was unavailable"})")},
      {"done interrupted", at(chat, 3, event::Done{TurnStatus::Interrupted, std::nullopt}),
       line(k_chat, "3", R"({"type":"done","status":"interrupted","error":null})")},
      {"turn_id", at(chat, 3, event::TurnId{"turn_77"}), line(k_chat, "3", R"({"type":"turn_id","id":"turn_77"})")},

      // Requests.
      {"a request with questions and a rule", at(chat, 3, event::Request{question}),
       line(k_chat, "3", R"({"type":"request","request":)" + question_json + "}")},
      {"a plain approval", at(chat, 3, event::Request{{.id = "req_2", .title = "Allow this command?", .detail = "rm -rf build"}}),
       line(k_chat, "3",
            R"({"type":"request","request":{"id":"req_2","title":"Allow this command?","detail":"rm -rf build","questions":[],"summary":"","session_approval":null,"deny_stops_turn":false,"rules":[]}})")},
      {"request_resolved", at(chat, 3, event::RequestResolved{"req_1"}),
       line(k_chat, "3", R"({"type":"request_resolved","id":"req_1"})")},
      {"request_failed", at(chat, 3, event::RequestFailed{"req_1", "The request is no longer active."}),
       line(k_chat, "3", R"({"type":"request_failed","id":"req_1","error":"The request is no longer active."})")},

      // History.
      {"forked", at(chat, 0, event::Forked{"ses_2", std::nullopt}),
       line(k_chat, "0", R"({"type":"forked","session":"ses_2","error":null})")},
      {"fork failed", at(chat, 0, event::Forked{std::nullopt, "No such message."}),
       line(k_chat, "0", R"({"type":"forked","session":null,"error":"No such message."})")},
      {"rewound", at(chat, 0, event::Rewound{}), line(k_chat, "0", R"({"type":"rewound","error":null})")},
      {"rewind failed", at(chat, 0, event::Rewound{"The session is busy."}),
       line(k_chat, "0", R"({"type":"rewound","error":"The session is busy."})")},
      {"sessions_listed",
       at(page, 0, event::SessionsListed{13, {{"ses_1", "Fix the build", 1767000000}, {"ses_0", "", 0}}, std::nullopt}),
       line(k_page, "0",
            R"({"type":"sessions_listed","check":13,"sessions":[{"id":"ses_1","title":"Fix the build","updated":1767000000},{"id":"ses_0","title":"","updated":0}],"error":null})")},
      {"sessions_listed failed", at(page, 0, event::SessionsListed{14, {}, "Codex is not installed."}),
       line(k_page, "0", R"({"type":"sessions_listed","check":14,"sessions":[],"error":"Codex is not installed."})")},
      {"folders_listed",
       at(page, 0, event::FoldersListed{15, {{"/home/u/app", 5, 1767000000, {Provider::Claude, Provider::Codex}},
                                             {"/srv/x", 1, -5, {Provider::Cursor, Provider::Grok, Provider::Antigravity, Provider::Omp}}}}),
       line(k_page, "0",
            R"({"type":"folders_listed","check":15,"folders":[{"path":"/home/u/app","chats":5,"updated":1767000000,"providers":["claude","codex"]},{"path":"/srv/x","chats":1,"updated":-5,"providers":["cursor","grok","antigravity","omp"]}]})")},
      {"session_opened",
       at(page, 0, event::SessionOpened{16, "ses_1", {{true, "Fix it", "turn_1"}, {false, "Done.\n\nAlso this.", std::nullopt}}, std::nullopt}),
       line(k_page, "0",
            R"({"type":"session_opened","check":16,"session":"ses_1","messages":[{"user":true,"text":"Fix it","turn":"turn_1"},{"user":false,"text":"Done.\n\nAlso this.","turn":null}],"error":null})")},
      {"session_opened failed still writes every key",
       at(page, 0, event::SessionOpened{17, std::nullopt, {}, "The session file is unreadable."}),
       line(k_page, "0",
            R"({"type":"session_opened","check":17,"session":null,"messages":[],"error":"The session file is unreadable."})")},

      // Account state.
      {"limited with a reset time", at(chat, 3, event::Limited{1767225600}),
       line(k_chat, "3", R"({"type":"limited","resets_at":1767225600})")},
      {"limited without a reset time", at(chat, 3, event::Limited{}),
       line(k_chat, "3", R"({"type":"limited","resets_at":null})")},
      {"signed_out is the tag alone", at(chat, 3, event::SignedOut{}), line(k_chat, "3", R"({"type":"signed_out"})")},
      {"refused is the tag alone", at(chat, 3, event::Refused{}), line(k_chat, "3", R"({"type":"refused"})")},
      {"the largest numbers",
       at({UINT64_MAX, UINT64_MAX}, UINT64_MAX, event::Session{"", "", UINT32_MAX}),
       line(R"({"page":18446744073709551615,"thread":18446744073709551615})", "18446744073709551615",
            R"({"type":"session","id":"","model":"","pid":4294967295})")},
  };
}

}  // namespace engine::protocol::testing

#pragma GCC diagnostic pop
