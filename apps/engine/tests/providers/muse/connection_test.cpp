// The Muse Code driver's connection: identifiers, the start sequence for a
// new and a resumed session, the chat's access profile, the answers that end
// the chat, and the routing of every kind of incoming message.
#include <chrono>
#include <set>

#include <gtest/gtest.h>

#include "providers/muse/muse_support.h"
#include "support/temp_folder.h"

namespace engine::test {
namespace {

using protocol::Mode;
using protocol::Permission;
using protocol::TurnStatus;
namespace event = protocol::event;
namespace muse = providers::muse;

// Drives the Muse driver by hand: each test feeds it parsed JSON messages and compares the effects
// it returns. The order of calls matters throughout. `initialize` sends request 1 and holds the
// prompt, answer 1 releases `initialized` and the open request 2, and answer 2 names the session.
// After that `turn/start` goes out as request 3, or as request 4 when a resumed session first has
// to set its access. The tests write these ids as plain numbers, so a driver that sends one more
// request shifts them all.
TEST(MuseConnectionTest, IdentifiersAreFreshVersion7UuidsStampedWithTheClock) {
  std::set<std::string> seen;
  // Taken once before the loop, so it is a lower bound for every id; an id made within the same
  // millisecond is equal to it and still passes.
  auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  for (int i = 0; i < 200; ++i) {
    std::string id = muse::uuid();
    ASSERT_TRUE(is_uuid_v7(id)) << id;
    seen.insert(id);
    // A version 7 UUID begins with 48 bits of Unix time in milliseconds. Characters 0 to 7 and 9
    // to 12 are those twelve hex digits, with the hyphen at 8 skipped: "0190aaaa-0000-7..." gives
    // 0190aaaa0000.
    std::string hex = id.substr(0, 8) + id.substr(9, 4);
    long long stamp = std::stoll(hex, nullptr, 16);
    EXPECT_GE(stamp, before) << id;
    // A minute of slack keeps a slow machine from failing the test, while a stamp in microseconds
    // would still be far above the bound and one in seconds far below the lower one.
    EXPECT_LE(stamp, before + 60000) << id;
  }
  EXPECT_EQ(seen.size(), 200u) << "the random bits make every id distinct";
}

TEST(MuseConnectionTest, ANewSessionIsStartedAndTheFirstMessageBegins) {
  MuseFixture f;
  ASSERT_TRUE(is_uuid_v7(f.session()));
  Effects init = f.driver->initialize(prompt("hello"));
  // The prompt causes no effect of its own yet. It is held until the session is open, so the
  // handshake request is all that is sent.
  ASSERT_EQ(kinds(init).size(), 1u);
  EXPECT_EQ(json::dump(writes(init)[0]),
            R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"clientInfo":{"name":"tavrolith",)"
            R"("title":"Tavrolith","version":"0.1.0"},"capabilities":{"requestedCapabilities":[],)"
            R"("experimentalApi":true}}})");

  // `initialized` is a notification without an id and uses up no number, which is why the open
  // request that follows it has id 2.
  Effects ready = f.feed(MuseFixture::result(1, R"({"schema":{"version":1}})"));
  ASSERT_EQ(writes(ready).size(), 2u);
  EXPECT_EQ(json::dump(writes(ready)[0]), R"({"jsonrpc":"2.0","method":"initialized"})");
  EXPECT_EQ(shape(writes(ready)[1], f.session()),
            R"({"jsonrpc":"2.0","id":2,"method":"session/start","params":{"workspaceRoot":"/project",)"
            R"("provider":"meta","approvalMode":"promptUnmatched","permissionProfile":":ask-me",)"
            R"("sessionId":"S","commandId":"C"}})");

  Effects begun = f.feed(f.session_answer(2, "muse-alpha"));
  ASSERT_EQ(kinds(begun).size(), 3u);
  // 4660 is the number the fixture passes to the driver's constructor; the session event carries
  // it back unchanged.
  EXPECT_EQ(events<event::Session>(begun), (std::vector<event::Session>{{f.session(), "muse-alpha", 4660}}));
  EXPECT_EQ(kinds(begun)[1], "status:Working");
  json::Value turn = writes(begun)[0];
  // Read from the raw request, because `shape` replaces the command id with "C" in its copy and
  // the comparison with `turn()` below needs the real one.
  std::string command = turn["params"]["commandId"].get<std::string>();
  EXPECT_EQ(shape(turn, f.session()),
            R"({"jsonrpc":"2.0","id":3,"method":"turn/start","params":{"input":[{"type":"text","text":"hello"}],)"
            R"("displayText":"hello","workspaceRoots":["/project"],"ifBusy":"queue","commandId":"C",)"
            R"("sessionId":"S"}})");
  EXPECT_EQ(f.driver->turn(), command) << "the turn is known by its command id until Muse names it";
}

// One combination of chat settings with the two strings Muse must receive for it.
struct AccessCase {
  Mode mode;
  Permission permission;
  std::string_view approval, profile;
};

TEST(MuseConnectionTest, TheChatsAccessChoosesTheApprovalModeAndProfile) {
  // Full access is passed on only in agent mode. In the last row plan mode overrides it, and Muse
  // gets the same restrictive pair as for standard permission.
  const AccessCase cases[] = {
      {Mode::Agent, Permission::FullAccess, "allowAll", ":unrestricted"},
      {Mode::Agent, Permission::Standard, "promptUnmatched", ":ask-me"},
      {Mode::Plan, Permission::FullAccess, "promptUnmatched", ":ask-me"},
  };
  for (const AccessCase& c : cases) {
    SCOPED_TRACE(std::string(c.approval) + " " + std::string(c.profile));
    protocol::SessionOptions options;
    options.mode = c.mode;
    options.permission = c.permission;
    // Both ways of opening are tried because the approval mode travels differently: a new session
    // has it inside `session/start`, a resumed one gets it in a request of its own after the
    // session answer. The permission profile is in the open request either way.
    for (bool resume : {false, true}) {
      MuseFixture f(options, resume ? std::optional<std::string>("s-1") : std::nullopt);
      f.driver->initialize(prompt("x"));
      Effects ready = f.feed(MuseFixture::result(1, R"({"schema":{"version":1}})"));
      json::Value open = writes(ready)[1];
      EXPECT_EQ(open["params"]["permissionProfile"], c.profile);
      if (!resume) {
        EXPECT_EQ(open["params"]["approvalMode"], c.approval);
        continue;
      }
      // Only after answer 2 does the resumed session send its approval mode, so this step cannot
      // be folded into the check of the open request.
      Effects access = f.feed(f.session_answer(2));
      const json::Value* mode = last_request(access, "session/setApprovalMode");
      ASSERT_TRUE(mode);
      EXPECT_EQ(json::dump((*mode)["params"]["mode"]), "\"" + std::string(c.approval) + "\"");
    }
  }
}

TEST(MuseConnectionTest, TheStartCarriesTheModelOnlyWhenTheChatNamesOne) {
  protocol::SessionOptions options;
  options.model = "muse-beta";
  options.effort = "high";
  MuseFixture named(options);
  named.driver->initialize(prompt("x"));
  Effects ready = named.feed(MuseFixture::result(1, R"({"schema":{"version":1}})"));
  // Naming a model adds a parameter to the open request, not another effect: there are still just
  // the two writes.
  EXPECT_EQ(ready.size(), 2u);
  EXPECT_EQ(writes(ready)[1]["params"]["modelId"], "muse-beta");
  // The answer reports the same model as the chat asks for, so no model switch comes between and
  // `turn/start` follows at once. The effort is not part of the start; it travels with the turn.
  Effects begun = named.feed(named.session_answer(2, "muse-beta"));
  const json::Value* turn = last_request(begun, "turn/start");
  ASSERT_TRUE(turn) << "the session already runs the chat's model";
  EXPECT_EQ((*turn)["params"]["reasoningEffort"], "high");

  MuseFixture plain;
  plain.driver->initialize(prompt("x"));
  ready = plain.feed(MuseFixture::result(1, R"({"schema":{"version":1}})"));
  // Without a choice the key is left out altogether, not sent as null or as an empty string. The
  // same holds for the effort below.
  EXPECT_FALSE(writes(ready)[1]["params"].contains("modelId"));
  begun = plain.feed(plain.session_answer(2));
  EXPECT_FALSE((*last_request(begun, "turn/start"))["params"].contains("reasoningEffort"));
}

TEST(MuseConnectionTest, AResumedSessionSetsItsAccessBeforeItReportsTheSession) {
  // An id given to the constructor is used as the session id; without one the driver makes a fresh
  // UUID.
  MuseFixture f({}, "0190aaaa-0000-7000-8000-000000000001");
  EXPECT_EQ(f.session(), "0190aaaa-0000-7000-8000-000000000001");
  f.driver->initialize(prompt("again"));
  Effects ready = f.feed(MuseFixture::result(1, R"({"schema":{"version":1}})"));
  EXPECT_EQ(shape(writes(ready)[1], f.session()),
            R"({"jsonrpc":"2.0","id":2,"method":"session/resume","params":{"excludeItems":true,)"
            R"("permissionProfile":":ask-me","sessionId":"S","commandId":"C"}})");
  // Answer 2 alone does not open a resumed session. The session event and the held message wait
  // for the answer to the access request, so no turn can start under an access that Muse has not
  // confirmed.
  Effects access = f.feed(f.session_answer(2));
  EXPECT_EQ(muse_methods(access), std::vector<std::string>{"session/setApprovalMode"});
  EXPECT_TRUE(events<event::Session>(access).empty());
  Effects opened = f.feed(MuseFixture::result(3));
  ASSERT_EQ(kinds(opened).size(), 3u);
  EXPECT_EQ(kinds(opened)[0], "session");
  EXPECT_EQ(kinds(opened)[1], "status:Working");
  EXPECT_EQ(muse_methods(opened), std::vector<std::string>{"turn/start"});
  // The count so far is 1 initialize, 2 resume, 3 access, which leaves 4 for the turn.
  EXPECT_EQ(writes(opened)[0]["id"], 4);
}

TEST(MuseConnectionTest, OnlySchemaOneIsAccepted) {
  // The version must be the integer 1. A string "1", the floating-point 1.0, a negative number, a
  // missing version and a null result are all refused, as is version 2.
  const std::pair<std::string_view, bool> cases[] = {
      {R"({"schema":{"version":1}})", true},   {R"({"schema":{"version":2}})", false},
      {R"({"schema":{"version":"1"}})", false}, {R"({"schema":{"version":1.0}})", false},
      {R"({"schema":{}})", false},              {R"({"schema":{"version":-1}})", false},
      {"null", false},
  };
  for (const auto& [answer, accepted] : cases) {
    SCOPED_TRACE(answer);
    MuseFixture f;
    f.driver->initialize(prompt("x"));
    if (accepted) {
      EXPECT_EQ(muse_methods(f.feed(MuseFixture::result(1, answer))),
                (std::vector<std::string>{"initialized", "session/start"}));
    } else {
      // The refusal is an error of the reading itself, so neither `initialized` nor an open
      // request goes out.
      EXPECT_EQ(f.fail(MuseFixture::result(1, answer)),
                "This Muse Code does not offer MSP schema 1. Update Muse, then send again.");
    }
  }
}

// One failing answer of the start sequence. `resume` selects a resumed session, and `error` is the
// exact text the user sees.
struct FailureCase {
  bool resume;
  // The request that fails: 1 initialize, 2 the open request, 3 the access.
  std::uint64_t request;
  // The answer without its id, which the loop fills in. The word SESSION in it stands for the
  // driver's own session id.
  std::string_view answer;
  std::string_view error;
};

TEST(MuseConnectionTest, FailedStartAnswersEndTheChatWithTheirText) {
  // An `error` key makes the answer a failure even when its value is null and a valid result
  // stands beside it. An error without a message is shown as its JSON text. "sessionNotFound" gets
  // the wording about a lost session only when resuming; for a new session the plain message is
  // used.
  const FailureCase cases[] = {
      {false, 1, R"({"error":{"code":1,"message":"boom"}})", "Muse Code did not start: boom"},
      {false, 1, R"({"error":{"code":5}})", R"(Muse Code did not start: {"code":5})"},
      {false, 1, R"({"result":{"schema":{"version":1}},"error":null})", "Muse Code did not start: null"},
      {false, 2, R"({"result":{"session":{"sessionId":"someone-else"}}})",
       "Muse Code opened a different session than the one requested."},
      {false, 2, R"({"result":{"session":{"modelId":"m"}}})",
       "Muse Code opened a different session than the one requested."},
      {true, 2, R"({"result":{"session":{"sessionId":"SESSION"},"history":{"noneReason":"projectionUnavailable"}}})",
       "Muse Code could not open this conversation's live view. Send again to resume it."},
      {true, 2, R"({"error":{"message":"gone","data":{"kind":"sessionNotFound"}}})",
       "Muse Code could not resume this conversation's native session: it no longer exists."},
      {true, 2, R"({"error":{"message":"gone","data":{"kind":"notFound"}}})",
       "Muse Code could not resume this conversation's native session: it no longer exists."},
      {false, 2, R"({"error":{"message":"gone","data":{"kind":"sessionNotFound"}}})",
       "Muse Code did not open a session: gone"},
      {true, 3, R"({"error":{"message":"read only"}})", "Muse Code did not apply this chat's access: read only"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.answer);
    MuseFixture f({}, c.resume ? std::optional<std::string>("s-1") : std::nullopt);
    f.driver->initialize(prompt("x"));
    // The earlier requests are answered properly first, so that the failing answer meets the
    // request it is meant for. An answer with an id that is not in flight would be ignored and no
    // error would come.
    if (c.request > 1)
      f.feed(MuseFixture::result(1, R"({"schema":{"version":1}})"));
    if (c.request > 2)
      f.feed(f.session_answer(2));
    std::string answer(c.answer);
    // With the real id filled in, the answer passes the check for a different session and the
    // failure comes from its `history` part instead.
    if (auto at = answer.find("SESSION"); at != std::string::npos)
      answer.replace(at, 7, f.session());
    json::Value message = parse(answer);
    message["id"] = c.request;
    EXPECT_EQ(f.fail(message), c.error);
    EXPECT_FALSE(f.driver->is_open());
  }
}

TEST(MuseConnectionTest, RequestsOfMuseAreAcknowledgedOrRefusedAtOnce) {
  MuseFixture f;
  // Sent before `initialize`, which shows that answering Muse's requests does not depend on the
  // start sequence. The empty result only acknowledges the request; it decides nothing.
  Effects acknowledged = f.feed(R"({"jsonrpc":"2.0","id":7,"method":"approval/request","params":{}})");
  EXPECT_EQ(kinds(acknowledged), std::vector<std::string>{R"(write:{"jsonrpc":"2.0","id":7,"result":{}})"});
  EXPECT_EQ(kinds(f.feed(R"({"id":"q","method":"userInput/request"})")),
            std::vector<std::string>{R"(write:{"jsonrpc":"2.0","id":"q","result":{}})"});
  // An id that is present but null still marks a request and gets a reply. The id is copied back
  // as it came, whether number, string, null or array.
  EXPECT_EQ(kinds(f.feed(R"({"id":null,"method":"approval/request","params":{}})")),
            std::vector<std::string>{R"(write:{"jsonrpc":"2.0","id":null,"result":{}})"});
  // A method the driver does not know is answered with -32601, the JSON-RPC code for "method not
  // found", so that Muse is not left waiting.
  EXPECT_EQ(kinds(f.feed(R"({"id":[1],"method":"fs/readFile","params":{"sessionId":"x"}})")),
            std::vector<std::string>{R"(write:{"jsonrpc":"2.0","id":[1],"error":{"code":-32601,)"
                                     R"("message":"Tavrolith does not handle fs/readFile."}})"});
  EXPECT_EQ(f.driver->calls_in_flight(), 0u) << "acknowledging is no request of the driver's own";
}

TEST(MuseConnectionTest, MessagesThatAreNotForTheDriverChangeNothing) {
  MuseFixture f;
  // Leaves `turn/start`, request 3, unanswered. That makes the wrongly typed ids below meaningful:
  // 3.0 and "3" must not be taken for the integer 3.
  f.open();
  // Besides values that are not objects and ids that match no request, the list has notifications
  // with no session id, with that of another session, with one of the wrong type, and with an
  // unknown method.
  const std::string_view ignored[] = {
      "[1,2]",
      "null",
      R"("text")",
      R"({"id":4,"result":{}})",
      R"({"id":3.0,"result":{"turnId":"x"}})",
      R"({"id":-1,"result":{}})",
      R"({"id":"3","result":{}})",
      R"({"result":{}})",
      R"({"method":"item/delta","params":{"itemId":"m","delta":"x"}})",
      R"({"method":"turn/completed","params":{"sessionId":"another","turnId":"x","terminal":"completed"}})",
      R"({"method":"turn/completed","params":{"sessionId":7,"terminal":"completed"}})",
      R"({"method":"some/thing","params":{}})",
  };
  for (std::string_view line : ignored) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(f.feed(line).empty());
  }
  EXPECT_TRUE(f.driver->busy());
  EXPECT_FALSE(f.driver->started()) << "the answers with a wrong id were not taken as turn/start's";
  EXPECT_EQ(f.driver->calls_in_flight(), 1u);
}

TEST(MuseConnectionTest, PlanUsageOfAnySessionIsReportedAndKept) {
  MuseFixture f;
  // Plan usage is accepted from another session's id and even before the handshake, unlike turn
  // notifications. The window and the weekly part give one usage event each.
  Effects limits = f.feed(
      R"({"method":"usage/changed","params":{"sessionId":"another","window":{"usedPercent":100,)"
      R"("windowDurationMins":300,"resetsAtMs":1767229200000},"weekly":{"usedPercent":20}}})");
  EXPECT_EQ(events<event::Usage>(limits).size(), 2u);
  f.start();
  // The kept snapshot names the reset time of a later usage limit.
  Effects failed = f.notify("turn/completed", R"({"turnId":"turn-1","terminal":"failed",)"
                                              R"("error":{"code":-32050,"message":"Limit"}})");
  ASSERT_EQ(events<event::Limited>(failed).size(), 1u);
  // The snapshot's 1767229200000 milliseconds become 1767229200 seconds, one hour after the
  // fixture's clock. The failing turn itself named no reset time.
  EXPECT_EQ(events<event::Limited>(failed)[0].resets_at, 1767229200u);
}

TEST(MuseConnectionTest, StoppingWhileTheSessionOpensEndsTheHeldMessage) {
  MuseFixture early;
  early.driver->initialize(prompt("x"));
  // Stopping sends nothing here, since no turn exists that Muse could interrupt. The driver
  // remembers it and ends the held message at the next answer.
  EXPECT_TRUE(early.driver->stop().empty());
  Effects ended = early.feed(MuseFixture::result(1, R"({"schema":{"version":1}})"));
  // The handshake is still completed, but no `session/start` follows.
  EXPECT_EQ(kinds(ended), (std::vector<std::string>{R"(write:{"jsonrpc":"2.0","method":"initialized"})", "done"}));
  EXPECT_EQ(events<event::Done>(ended)[0], (event::Done{TurnStatus::Interrupted, std::nullopt}));

  MuseFixture late;
  late.driver->initialize(prompt("x"));
  late.feed(MuseFixture::result(1, R"({"schema":{"version":1}})"));
  EXPECT_TRUE(late.driver->stop().empty());
  Effects opened = late.feed(late.session_answer(2));
  // The open request was already sent, so the session that comes back is reported first. The
  // message then ends as interrupted without a `turn/start`.
  EXPECT_EQ(kinds(opened), (std::vector<std::string>{"session", "done"}));
  EXPECT_EQ(events<event::Done>(opened)[0].status, TurnStatus::Interrupted);
  EXPECT_FALSE(late.driver->holds_prompt());
}

TEST(MuseConnectionTest, TheWorkspaceRootIsTheResolvedFolder) {
  TempFolder temp;
  std::filesystem::create_directory(temp / "real");
  std::filesystem::create_directory_symlink(temp / "real", temp / "link");
  Muse through_link(temp / "link", std::nullopt, 1, {});
  through_link.initialize(prompt("x"));
  Effects ready = MUST(through_link.receive(MuseFixture::result(1, R"({"schema":{"version":1}})"))).value();
  // Resolving the expected path as well keeps the comparison valid when the temporary folder is
  // itself reached through a link.
  std::string resolved = std::filesystem::canonical(temp / "real").string();
  EXPECT_EQ(writes(ready)[1]["params"]["workspaceRoot"], resolved);

  // A folder that does not exist cannot be resolved; its path is then sent as given instead of
  // failing the start.
  Muse missing(temp / "missing", std::nullopt, 1, {});
  missing.initialize(prompt("x"));
  ready = MUST(missing.receive(MuseFixture::result(1, R"({"schema":{"version":1}})"))).value();
  EXPECT_EQ(writes(ready)[1]["params"]["workspaceRoot"], (temp / "missing").string());
}

TEST(MuseConnectionTest, TheDriverIsRegisteredForMuseChats) {
  EXPECT_TRUE(providers::has_driver(protocol::Provider::Muse));
  providers::DriverStart start{protocol::Provider::Muse, "/project", std::string("s-9"), 3, {}};
  std::unique_ptr<providers::Driver> driver = providers::make_driver(start);
  // The cast proves that the factory built the Muse driver and not just some driver; the assertion
  // also guards the dereference below.
  ASSERT_TRUE(dynamic_cast<Muse*>(driver.get()));
  EXPECT_EQ(dynamic_cast<Muse*>(driver.get())->session_id(), "s-9");
}

}  // namespace
}  // namespace engine::test
