// The desktop's notification service through its proxy, against a fake
// service on a private bus: what `Notify` carries, replacement, responses
// only for our own numbers, closes that wait for their number, every way
// a notice can fail to arrive (reported once, never a hang), and the bus's
// arrays and dictionaries both ways.
#include "fendrel/dbus/notifications.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/dbus/connection.h"
#include "fendrel/executor/executor.h"
#include "fendrel/testing/dbus/fake_notification_service.h"
#include "fendrel/testing/dbus_session.h"
#include "fendrel/testing/test_dispatcher.h"

namespace fendrel::dbus {
namespace {

using namespace std::chrono_literals;
using fendrel::testing::DbusSession;
using fendrel::testing::FakeAnswer;
using fendrel::testing::FakeNotificationService;
using fendrel::testing::FakeNotify;
using fendrel::testing::TestDispatcher;

// Records what the proxy reports.
class RecordingSink final : public SystemNotificationSink {
 public:
  void respond(SystemNotificationResponse response) override { responses.push_back(std::move(response)); }
  void undelivered(SystemNotification notification) override { lost.push_back(std::move(notification)); }

  std::vector<SystemNotificationResponse> responses;
  std::vector<SystemNotification> lost;
};

// Each test gets its own private bus session, one bus connection and a proxy reporting into sink.
// Proxy work is driven by dispatcher, so a test has to go through wait_for or settle before it
// looks at results.
class NotificationsProxyTest : public ::testing::Test {
 protected:
  // A fatal assertion here leaves SetUp before connect() and gtest then skips the test body.
  // TearDown still runs, which is fine because resetting an empty proxy or bus does nothing.
  void SetUp() override {
    base::Result<DbusSession> started = DbusSession::start();
    ASSERT_TRUE(started) << started.error().message;
    session.emplace(std::move(*started));
    // A limit that a loaded machine never reaches while the fake answers;
    // the test of calls that get no answer shortens it.
    connect(10s);
  }
  // Can be called again inside a test to change the time limit. The old proxy goes before the
  // connection it was built on, and the new pair joins the same session, so services started at
  // that address stay reachable. The sink is kept across calls.
  void connect(Duration call_timeout) {
    proxy.reset();
    bus.reset();
    bus.emplace(BusOptions{session->address(), call_timeout});
    proxy = std::make_shared<DesktopNotifications>(bus->connection(), foreground);
    proxy->connect(sink);
  }
  void TearDown() override {
    proxy.reset();
    bus.reset();
    // Calls still in flight end with the connection; their tasks finish
    // here rather than stay queued in a dispatcher that goes away.
    dispatcher->run_until_parked();
  }

  // With own_name false the fake joins the bus without taking the service's name, which gives a
  // second sender that can emit the same signals as the real one.
  FakeNotificationService start_service(bool own_name = true) {
    base::Result<FakeNotificationService> service = FakeNotificationService::start(session->address(), own_name);
    EXPECT_TRUE(service) << service.error().message;
    return std::move(*service);
  }
  // Returns false after 20 s, so an event that never comes fails an assertion and does not hang
  // the test. The bound is twice the usual 10 s call limit, which lets a call that runs into its
  // limit still be observed.
  bool wait_for(const std::function<bool()>& done) { return dispatcher->run_until(done, 20s); }
  // Gives a report that should not come the time to arrive.
  void settle() { dispatcher->run_until([] { return false; }, 150ms); }

  // The notice carries no actions; a test that needs some appends them to the returned value.
  static SystemNotification notice(const char* id, const char* summary = "Build", const char* body = "done") {
    return SystemNotification{SharedString(id), SharedString(summary), SharedString(body), {}};
  }

  // Declaration order matters here: foreground is initialised from dispatcher, and members are
  // destroyed in reverse, so proxy goes before bus, and bus before session.
  std::shared_ptr<TestDispatcher> dispatcher = std::make_shared<TestDispatcher>();
  ForegroundExecutor foreground{dispatcher};
  std::optional<DbusSession> session;
  std::optional<ConnectionThread> bus;
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  std::shared_ptr<DesktopNotifications> proxy;
};

TEST_F(NotificationsProxyTest, NotifyCarriesTheNoticeAndEscapesTheBodyOnlyForAMarkupService) {
  struct Case {
    const char* what;
    std::vector<std::string> capabilities;
    const char* body;
    const char* sent;
  };
  // The same special characters go through both cases. Without "body-markup" among the
  // capabilities the body must arrive byte for byte; with it, all five of < > & " ' must become
  // entities.
  const Case cases[] = {
      {"plain text service", {"body", "actions"}, "a < b & \"c\" 'd' > e", "a < b & \"c\" 'd' > e"},
      {"markup service", {"body", "body-markup"}, "<b>x</b> & \"y\" 'z'",
       "&lt;b&gt;x&lt;/b&gt; &amp; &quot;y&quot; &apos;z&apos;"},
  };
  for (const Case& c : cases) {
    // A new service for each case starts with empty records, so the indexes and counts below
    // belong to this case alone.
    FakeNotificationService service = start_service();
    service.set_capabilities(c.capabilities);
    // A proxy asks for the capabilities once and keeps the answer, so one reused from the earlier
    // case would go on treating this service as plain text. Hence a new proxy for each case.
    auto fresh = std::make_shared<DesktopNotifications>(bus->connection(), foreground);
    fresh->connect(sink);
    SystemNotification shown = notice("app/1", "Agent", c.body);
    shown.actions.push_back({SharedString("retry"), SharedString("Retry")});
    fresh->show(shown);
    // The second notice is there for the capability count below: two Notify calls must still come
    // from a single GetCapabilities call.
    fresh->show(notice("app/2"));
    ASSERT_TRUE(wait_for([&] { return service.notifies().size() == 2; })) << c.what;
    const FakeNotify sent = service.notifies()[0];
    EXPECT_EQ(sent.app_name, "Tavrolith") << c.what;
    // Zero means that no earlier notice is replaced, as expected for the first show of an id.
    EXPECT_EQ(sent.replaces_id, 0u) << c.what;
    EXPECT_EQ(sent.app_icon, "") << c.what;
    EXPECT_EQ(sent.summary, "Agent") << c.what;
    EXPECT_EQ(sent.body, c.sent) << c.what;
    // The list is flat, alternating key and label. The proxy puts its own "default"/"Open" pair
    // first, and the notice's single action follows as the next two strings.
    EXPECT_EQ(sent.actions, (std::vector<std::string>{"default", "Open", "retry", "Retry"})) << c.what;
    EXPECT_EQ(sent.hints, (std::map<std::string, std::string>{{"desktop-entry", "tavrolith"}})) << c.what;
    EXPECT_EQ(sent.expire_timeout, -1) << c.what;
    EXPECT_EQ(service.capability_calls(), 1u) << c.what << ": capabilities are asked once";
    EXPECT_EQ(fresh->tracked(), 2u);
  }
  EXPECT_TRUE(sink->lost.empty());
}

// Texts the bus would refuse or cut short arrive readable: broken bytes
// and NULs as U+FFFD, a megabyte cut at a character.
TEST_F(NotificationsProxyTest, TextsAreMadeValidAndBounded) {
  struct Case {
    std::string text;
    std::string sent;
  };
  // Each broken byte gets its own U+FFFD: the two bytes left of a three-byte character give two
  // marks, not one. The NUL case passes its length of 7 because a plain C string would end at
  // "nul". Its expected text is split into two literals because the hex escape would otherwise
  // swallow the "e" of "end".
  const Case cases[] = {
      {"ok \xc3\xa9", "ok \xc3\xa9"},
      {"bad \xff\xfe!", "bad \xef\xbf\xbd\xef\xbf\xbd!"},
      {"cut \xe2\x82", "cut \xef\xbf\xbd\xef\xbf\xbd"},
      {std::string("nul\0end", 7), "nul\xef\xbf\xbd" "end"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(notification_text(c.text), c.sent) << c.text;
  // The limit counts bytes of the original text and the ellipsis comes on top: a limit of 4 gives
  // "abcd" plus the 3 bytes of U+2026, 7 in all.
  EXPECT_EQ(notification_text("abcdef", 4), "abcd\xe2\x80\xa6");
  // The text is 4 bytes long and a limit of 3 falls between the two bytes of the last character,
  // so the cut moves back to 2 bytes before the ellipsis is added.
  EXPECT_EQ(notification_text("ab\xc3\xa9", 3), "ab\xe2\x80\xa6") << "a character is never split";

  FakeNotificationService service = start_service();
  // 1 << 20 is 1,048,576 one-byte characters, so the cut needs no moving back and lands exactly on
  // the limit.
  const std::string long_body(1 << 20, 'x');
  proxy->show(notice("app/long", "bad \xff title", long_body.c_str()));
  ASSERT_TRUE(wait_for([&] { return service.notifies().size() == 1; }));
  EXPECT_EQ(service.notifies()[0].summary, "bad \xef\xbf\xbd title");
  // The 3 extra bytes are the ellipsis in UTF-8.
  EXPECT_EQ(service.notifies()[0].body.size(), k_longest_notification_text + 3);
  EXPECT_TRUE(sink->lost.empty());
}

TEST_F(NotificationsProxyTest, ShowingAnIdAgainReplacesItsNoticeEvenBeforeTheFirstAnswer) {
  FakeNotificationService service = start_service();
  proxy->show(notice("app/1", "first"));
  ASSERT_TRUE(wait_for([&] { return proxy->tracked() == 1 && service.notifies().size() == 1; }));
  // The service having recorded the call does not mean that its reply has reached the proxy. The
  // pause lets the number arrive, so that this part tests replacement with a known number.
  settle();
  proxy->show(notice("app/1", "second"));
  ASSERT_TRUE(wait_for([&] { return service.notifies().size() == 2; }));
  const std::uint32_t first = service.notifies()[0].number;
  EXPECT_EQ(service.notifies()[1].replaces_id, first);

  // Two shows while the first answer is held: the second waits and
  // replaces what the first made; the one in between is never sent.
  service.hold_notify_replies();
  proxy->show(notice("app/2", "a"));
  // Notice "a" has now reached the service, but its number is held back, so the proxy can't yet
  // say what a further show should replace.
  ASSERT_TRUE(wait_for([&] { return service.notifies().size() == 3; }));
  proxy->show(notice("app/2", "b"));
  // Only the latest waiting notice is kept for an id, so "c" takes the place of "b".
  proxy->show(notice("app/2", "c"));
  settle();
  // The three calls are "first", "second" and "a"; neither "b" nor "c" may go out before the
  // answer to "a".
  EXPECT_EQ(service.notifies().size(), 3u);
  ASSERT_TRUE(service.release_notify_replies());
  ASSERT_TRUE(wait_for([&] { return service.notifies().size() == 4; }));
  EXPECT_EQ(service.notifies()[3].summary, "c");
  // The waiting notice takes its replaces_id from the answer just released, so the desktop shows
  // one notice for "app/2" and not two.
  EXPECT_EQ(service.notifies()[3].replaces_id, service.notifies()[2].number);
  settle();
  // A fourth call and no fifth shows that "b" was dropped and not merely delayed.
  EXPECT_EQ(service.notifies().size(), 4u);
  EXPECT_TRUE(sink->lost.empty());
}

TEST_F(NotificationsProxyTest, OnlyActivationsOfOurOwnNumbersAreResponses) {
  FakeNotificationService service = start_service();
  FakeNotificationService impostor = start_service(/*own_name=*/false);
  proxy->show(notice("app/1"));
  ASSERT_TRUE(wait_for([&] { return service.notifies().size() == 1; }));
  // The number has to reach the proxy before any signal is emitted, since activations are matched
  // by number.
  settle();
  const std::uint32_t number = service.notifies()[0].number;

  // Ignored: a number never returned to us, a signal from another sender,
  // arguments of other types or too few.
  ASSERT_TRUE(service.emit_action_invoked(number + 50, "default"));
  // The number is right here and only the sender differs, so matching on the number alone would
  // wrongly accept this signal.
  ASSERT_TRUE(impostor.emit_action_invoked(number, "default"));
  // The value is the same but its type is int32 where uint32 is expected; the proxy must ignore it
  // and not convert.
  ASSERT_TRUE(service.emit("ActionInvoked", {Value(std::int32_t(number)), Value("default")}));
  ASSERT_TRUE(service.emit("ActionInvoked", {Value(number)}));
  ASSERT_TRUE(service.emit("ActionInvoked", {Value(number), Value(std::uint32_t{1})}));
  ASSERT_TRUE(service.emit("ActionInvoked", {}));
  // Answered: the notice itself, then one of its actions.
  ASSERT_TRUE(service.emit_action_invoked(number, "default"));
  // This notice was shown without actions, yet "retry" is still passed on: the proxy does not
  // check the key against the actions it sent.
  ASSERT_TRUE(service.emit_action_invoked(number, "retry"));
  ASSERT_TRUE(wait_for([&] { return sink->responses.size() == 2; }));
  settle();
  // The bus keeps the order of one sender's signals, so a response to any of the service's
  // malformed signals would already stand ahead of these two. The pause before this gives the
  // other sender's signal its time too.
  ASSERT_EQ(sink->responses.size(), 2u);
  // The key "default" stands for the notice itself and is reported as no action; other keys are
  // passed on as they are.
  EXPECT_EQ(sink->responses[0], (SystemNotificationResponse{SharedString("app/1"), std::nullopt}));
  EXPECT_EQ(sink->responses[1], (SystemNotificationResponse{SharedString("app/1"), SharedString("retry")}));

  // Once the service says the notice closed, its number is forgotten.
  ASSERT_TRUE(service.emit_closed(number, 2));
  ASSERT_TRUE(wait_for([&] { return proxy->tracked() == 0; }));
  // The same signal was answered before the close, so silence now can only come from the forgotten
  // number.
  ASSERT_TRUE(service.emit_action_invoked(number, "default"));
  settle();
  EXPECT_EQ(sink->responses.size(), 2u);
}

// A service that never reports its notices closed: the proxy forgets the
// oldest beyond its limit, and only those.
TEST_F(NotificationsProxyTest, TheOldestNoticesBeyondTheLimitAreForgotten) {
  FakeNotificationService service = start_service();
  // Four over the limit, so the proxy has to drop four entries to get back to it.
  const std::size_t count = k_most_tracked_notifications + 4;
  // The first notice's number is known before the others go out: a notice
  // still awaiting its number is never the one forgotten, so on a busy
  // machine a late first answer would make a newer notice the oldest.
  proxy->show(notice("app/0", "app/0"));
  ASSERT_TRUE(wait_for([&] { return service.notifies().size() == 1; }));
  // Longer than settle(), to give the first answer more time to reach the proxy.
  dispatcher->run_until([] { return false; }, 500ms);
  for (std::size_t i = 1; i < count; ++i) {
    const std::string id = "app/" + std::to_string(i);
    proxy->show(notice(id.c_str(), id.c_str()));
  }
  ASSERT_TRUE(wait_for([&] { return service.notifies().size() == count; }));
  settle();
  EXPECT_EQ(proxy->tracked(), k_most_tracked_notifications);
  // The fake records no notice id, so each notice repeats its id as its summary and the numbers
  // are looked up by that.
  std::map<std::string, std::uint32_t> numbers;
  for (const FakeNotify& sent : service.notifies())
    numbers[sent.summary] = sent.number;
  const std::string newest = "app/" + std::to_string(count - 1);
  // The forgotten notice is activated first. If the proxy still knew it, its response would come
  // ahead of the newest one's and the count of one below would fail.
  ASSERT_TRUE(service.emit_action_invoked(numbers["app/0"], "default"));
  ASSERT_TRUE(service.emit_action_invoked(numbers[newest], "default"));
  ASSERT_TRUE(wait_for([&] { return !sink->responses.empty(); }));
  settle();
  ASSERT_EQ(sink->responses.size(), 1u);
  EXPECT_EQ(sink->responses[0].notification_id.view(), newest);
}

TEST_F(NotificationsProxyTest, ADismissalBeforeTheAnswerClosesOnceTheNumberIsKnown) {
  FakeNotificationService service = start_service();
  proxy->show(notice("app/1"));
  ASSERT_TRUE(wait_for([&] { return proxy->tracked() == 1 && service.notifies().size() == 1; }));
  settle();
  proxy->dismiss(SharedString("app/1"));
  // With the number already known, the dismissal leads straight to a close call, and the entry is
  // dropped without waiting for a closed signal.
  ASSERT_TRUE(wait_for([&] { return service.closes().size() == 1; }));
  EXPECT_EQ(service.closes()[0], service.notifies()[0].number);
  EXPECT_EQ(proxy->tracked(), 0u);

  service.hold_notify_replies();
  proxy->show(notice("app/2"));
  ASSERT_TRUE(wait_for([&] { return service.notifies().size() == 2; }));
  // Closing needs the number, which is still held back, so the proxy has to remember the dismissal
  // until the answer comes.
  proxy->dismiss(SharedString("app/2"));
  // An id that was never shown has nothing to close, now or later; the final count of two closes
  // covers this as well.
  proxy->dismiss(SharedString("app/never-shown"));
  settle();
  EXPECT_EQ(service.closes().size(), 1u) << "no number yet, so nothing to close";
  ASSERT_TRUE(service.release_notify_replies());
  ASSERT_TRUE(wait_for([&] { return service.closes().size() == 2; }));
  EXPECT_EQ(service.closes()[1], service.notifies()[1].number);
  ASSERT_TRUE(wait_for([&] { return proxy->tracked() == 0; }));
  settle();
  EXPECT_EQ(service.closes().size(), 2u);
  // A notice dismissed while its answer was pending was still taken by the service, so it must not
  // be reported as lost.
  EXPECT_TRUE(sink->lost.empty());
}

// Every way the desktop can fail to take a notice is reported once, within
// the call's time limit, and the proxy forgets the notice.
TEST_F(NotificationsProxyTest, ANoticeTheServiceDoesNotTakeIsReportedUndeliveredOnce) {
  struct Case {
    const char* what;
    // When false, no fake is started, so nobody on the bus owns the service's name.
    bool service;
    FakeAnswer capabilities;
    FakeAnswer notify;
  };
  // Each row breaks at most one of the two calls. The capability rows show that a failed or
  // unreadable answer there loses the notice too and is not read as a service without markup. The
  // "no number" row shows that a returned 0 counts as a failure.
  const Case cases[] = {
      {"no service on the bus", false, FakeAnswer::Normal, FakeAnswer::Normal},
      {"Notify fails", true, FakeAnswer::Normal, FakeAnswer::Error},
      {"Notify answers a string", true, FakeAnswer::Normal, FakeAnswer::WrongType},
      {"Notify answers a structure", true, FakeAnswer::Normal, FakeAnswer::Structure},
      {"Notify answers no number", true, FakeAnswer::Normal, FakeAnswer::Zero},
      {"Notify never answers", true, FakeAnswer::Normal, FakeAnswer::Silence},
      {"GetCapabilities fails", true, FakeAnswer::Error, FakeAnswer::Normal},
      {"GetCapabilities answers a string", true, FakeAnswer::WrongType, FakeAnswer::Normal},
      {"GetCapabilities answers a structure", true, FakeAnswer::Structure, FakeAnswer::Normal},
      {"GetCapabilities never answers", true, FakeAnswer::Silence, FakeAnswer::Normal},
  };
  // The silent rows have to run into the call limit, so it is cut from 10 s to 400 ms to keep them
  // short.
  connect(400ms);
  for (const Case& c : cases) {
    std::optional<FakeNotificationService> service;
    if (c.service) {
      service.emplace(start_service());
      ASSERT_TRUE(service->set_capabilities_answer(c.capabilities));
      ASSERT_TRUE(service->set_notify_answer(c.notify));
    }
    // One sink serves all rows, so the previous row's report has to go before the wait below,
    // which would otherwise end at once.
    sink->lost.clear();
    // A new proxy has no remembered capabilities, so the capability answer chosen for this row is
    // really asked for.
    auto fresh = std::make_shared<DesktopNotifications>(bus->connection(), foreground);
    fresh->connect(sink);
    const auto before = std::chrono::steady_clock::now();
    fresh->show(notice("app/1", "lost"));
    ASSERT_TRUE(wait_for([&] { return !sink->lost.empty(); })) << c.what;
    // 5 s leaves a slow machine ample room above the 400 ms limit, yet is well below the 20 s that
    // wait_for would allow.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s) << c.what;
    settle();
    // The pause before this gives a second report time to arrive, for example one from both a
    // timeout and a later failure.
    ASSERT_EQ(sink->lost.size(), 1u) << c.what;
    EXPECT_EQ(sink->lost[0].summary.view(), "lost") << c.what;
    EXPECT_EQ(fresh->tracked(), 0u) << c.what;
  }
}

// ---- Arrays and dictionaries over the bus -----------------------------------

// Signals from the fake carry any arguments: what one side writes, the
// other reads.
TEST_F(NotificationsProxyTest, ArraysAndDictionariesArriveAsSent) {
  FakeNotificationService service = start_service();
  std::optional<base::Result<Signals>> subscribed;
  {
    // The subscription has to be in place before the first "Echo" is emitted, because the bus does
    // not keep signals for later subscribers.
    Task<base::Result<Signals>> task = bus->connection().subscribe(
        MatchRule{"", k_notifications_path, k_notifications_interface, "Echo", {}});
    // Shared between the test and the coroutine: the coroutine stores the result, and the wait
    // below watches for it to be filled.
    auto out = std::make_shared<std::optional<base::Result<Signals>>>();
    // The inner lambda captures nothing and takes its data as parameters, because a coroutine
    // copies or moves parameters into its own frame, while captures live in the lambda object and
    // may be gone by the time it resumes.
    Task<void> running = foreground.spawn([task = std::move(task), out]() mutable -> Task<void> {
      return [](Task<base::Result<Signals>> task, std::shared_ptr<std::optional<base::Result<Signals>>> out)
                 -> Task<void> { *out = co_await std::move(task); }(std::move(task), out);
    });
    ASSERT_TRUE(wait_for([&] { return out->has_value(); }));
    subscribed = std::move(*out);
  }
  ASSERT_TRUE(*subscribed) << (*subscribed).error().message;
  // Refers into subscribed, which therefore must not be reassigned while signals are still being
  // read.
  Signals& echoes = **subscribed;

  // The second item is an empty array, which must keep its type "as" although it has no item to
  // show it.
  const Value nested = Value::array("as", {Value::strings({"a", "b"}), Value::strings({})});
  // Both entries have the key 1. A dictionary travels as an array of entries, so both must survive
  // in the order given.
  const Value by_number = Value::dict("u", "s", {{Value(std::uint32_t{1}), Value("one")}, {Value(std::uint32_t{1}), Value("again")}});
  struct Case {
    const char* what;
    ValueList sent;
  };
  const Case cases[] = {
      {"strings", {Value::strings({"body", "", "body-markup"})}},
      {"no strings", {Value::strings({})}},
      {"a{sv} with variants of all kinds",
       {Value::variant_dict({{"desktop-entry", Value("tavrolith")},
                             {"urgency", Value(std::uint32_t{2})},
                             {"list", Value::strings({"x"})},
                             {"inner", Value::variant(Value(true))}})}},
      {"an empty dictionary", {Value::variant_dict({})}},
      {"arrays in arrays", {nested}},
      {"a repeated key keeps both, in order", {by_number}},
      {"an array in a variant", {Value::variant(Value::array("i", {Value(std::int32_t{-1}), Value(std::int32_t{2})}))}},
      {"values around containers", {Value(std::uint32_t{7}), Value::strings({"a"}), Value("after")}},
  };
  for (const Case& c : cases) {
    // One signal is sent and read back per round, so each message read belongs to the row being
    // checked.
    ASSERT_TRUE(service.emit("Echo", c.sent)) << c.what;
    // The outer optional is empty until next() has finished; the inner one is empty if the stream
    // yields no message. The wait checks the first and the assertion after it the second.
    auto out = std::make_shared<std::optional<std::optional<SignalMessage>>>();
    Task<void> running = foreground.spawn([&echoes, out]() -> Task<void> {
      return [](Signals& echoes, std::shared_ptr<std::optional<std::optional<SignalMessage>>> out) -> Task<void> {
        *out = co_await echoes.next();
      }(echoes, out);
    });
    ASSERT_TRUE(wait_for([&] { return out->has_value(); })) << c.what;
    ASSERT_TRUE(**out) << c.what;
    EXPECT_EQ((**out)->arguments, c.sent) << c.what;
  }

  // Reading helpers: texts of an "as" only, dictionary lookups by key.
  const Value hints = Value::variant_dict({{"a", Value(std::uint32_t{1})}, {"a", Value("second")}});
  ASSERT_NE(hints.find("a"), nullptr);
  // The value comes back still wrapped in its variant, so a caller has to unwrap it before reading
  // the number.
  EXPECT_EQ(*hints.find("a"), Value::variant(Value(std::uint32_t{1}))) << "the first entry of a key";
  EXPECT_EQ(hints.find("b"), nullptr);
  EXPECT_EQ(by_number.find("1"), nullptr) << "numbers are no string keys";
  EXPECT_EQ(Value::strings({"x"}).string_items(), (std::vector<std::string>{"x"}));
  // The items of nested are arrays and not strings, so there is no list of texts to give.
  EXPECT_FALSE(nested.string_items());
  // The array claims to hold "s" but contains a number. Building it succeeds, and string_items()
  // gives nothing at all where it could have skipped the odd item.
  EXPECT_FALSE(Value::array("s", {Value(std::uint32_t{1})}).string_items());
  EXPECT_EQ(hints.signature(), "a{sv}");
  // One "a" for the outer array, followed by its item type "as".
  EXPECT_EQ(nested.signature(), "aas");
}

// A reply with a structure: the structure is stepped over as an `Other`
// with its signature, and what follows it still reads.
TEST_F(NotificationsProxyTest, AStructureIsSteppedOverAndTheRestRead) {
  FakeNotificationService service = start_service();
  ASSERT_TRUE(service.set_capabilities_answer(FakeAnswer::Structure));
  auto out = std::make_shared<std::optional<base::Result<ValueList>>>();
  // The call goes straight through the connection, not the proxy, because the proxy would only
  // report a lost notice and hide the values that were read.
  MethodCall call{k_notifications_service, k_notifications_path, k_notifications_interface, "GetCapabilities", {}};
  Task<base::Result<ValueList>> reply = bus->connection().call(std::move(call));
  Task<void> running = foreground.spawn([reply = std::move(reply), out]() mutable -> Task<void> {
    return [](Task<base::Result<ValueList>> reply, std::shared_ptr<std::optional<base::Result<ValueList>>> out)
               -> Task<void> { *out = co_await std::move(reply); }(std::move(reply), out);
  });
  ASSERT_TRUE(wait_for([&] { return out->has_value(); }));
  ASSERT_TRUE(**out) << (*out)->error().message;
  // Only the signature of the structure is kept, not its contents. Reading "after" correctly shows
  // that the reader moved past the whole structure and not just part of it.
  EXPECT_EQ(***out, (ValueList{Value(Value::Other{"(us)"}), Value("after")}));
}

// Values that cannot be sent are refused with a reason; nothing half-made
// goes out.
TEST_F(NotificationsProxyTest, ContainersThatCannotBeSentAreRefused) {
  FakeNotificationService service = start_service();
  Value deep_arrays = Value("bottom");
  Value deep_variants = Value("bottom");
  // 70 levels exceed both the 32 allowed for arrays and the 64 allowed for variants.
  for (int i = 0; i < 70; ++i) {
    // Each round declares the previous value's own signature as the item type: "s" becomes "as",
    // then "aas". The types therefore always agree, and depth is the only ground for refusal.
    deep_arrays = Value::array(deep_arrays.signature(), {deep_arrays});
    deep_variants = Value::variant(deep_variants);
  }
  struct Case {
    const char* what;
    Value value;
    const char* reason;
  };
  // Values are built without complaint and refused only when sent. The two rows with no items or
  // entries show that the declared types are checked even when there is nothing inside to compare
  // them with.
  const Case cases[] = {
      {"an item of another type", Value::array("s", {Value("a"), Value(std::uint32_t{1})}),
       "an array of \"s\" can't hold a value of type \"u\""},
      {"an unsendable item", Value::array("s", {Value(Value::Other{"s"})}), "can't be sent"},
      {"a value of another type", Value::dict("s", "v", {{Value("k"), Value("not a variant")}}),
       "a dictionary's value of \"v\" can't hold"},
      {"a key of another type", Value::dict("s", "s", {{Value(true), Value("v")}}), "a dictionary's key of \"s\""},
      {"a key that is not basic", Value::dict("v", "s", {}), "could not be written"},
      {"a signature that is not one type", Value::array("ss", {}), "could not be written"},
      {"arrays beyond the bus's 32 levels", deep_arrays, "could not be written"},
      {"variants beyond the bus's 64 levels", deep_variants, "nested too deeply"},
  };
  for (const Case& c : cases) {
    base::Result<void> sent = service.emit("Echo", {c.value});
    ASSERT_FALSE(sent) << c.what;
    // The reason is matched as a part of the message, so the surrounding wording may change
    // without breaking the test.
    EXPECT_NE(sent.error().message.find(c.reason), std::string::npos) << c.what << ": " << sent.error().message;
  }
  // The fake still works afterwards.
  EXPECT_TRUE(service.emit("Echo", {Value::strings({"fine"})}));
}

}  // namespace
}  // namespace fendrel::dbus
