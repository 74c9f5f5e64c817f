// The D-Bus back end against a real bus daemon: values both ways, errors
// that name what failed, time limits, signals filtered by the daemon, and a
// connection that closes without waiting for what is pending.
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/dbus/connection.h"
#include "fendrel/dbus/settings_portal.h"
#include "fendrel/executor/executor.h"
#include "fendrel/testing/dbus/fake_settings_portal.h"
#include "fendrel/testing/dbus_session.h"
#include "fendrel/testing/test_dispatcher.h"

namespace fendrel::dbus {
namespace {

using namespace std::chrono_literals;
using fendrel::testing::DbusSession;
using fendrel::testing::FakeSettingsPortal;
using fendrel::testing::TestDispatcher;

// As a function with by-value parameters, this coroutine keeps the task and the slot in its own
// frame. The slot is shared, so it stays valid whichever of the coroutine and the waiting test
// ends first.
template <class T>
Task<void> store(Task<T> task, std::shared_ptr<std::optional<T>> out) {
  *out = co_await std::move(task);
}

// Every test gets a bus daemon of its own, so names owned in one test can't be seen in another.
// Portals and connections are locals of the test bodies and so are gone before the session is.
class DbusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::Result<DbusSession> started = DbusSession::start();
    // A fatal failure in SetUp makes the test framework skip the body, so the tests may use the
    // session without checking it.
    ASSERT_TRUE(started) << started.error().message;
    session.emplace(std::move(*started));
  }

  // The task's output once the bus has answered; nothing if no answer came
  // in 20 s of real time (a hang).
  template <class T>
  std::optional<T> await(Task<T> task) {
    auto out = std::make_shared<std::optional<T>>();
    // The lambda is mutable because it moves the captured task out. The handle stays in a local
    // until the wait is over.
    Task<void> running =
        foreground.spawn([task = std::move(task), out]() mutable { return store(std::move(task), out); });
    // The outcome of the wait is not looked at: if time runs out the slot is still empty, and the
    // caller sees that as a missing answer.
    dispatcher->run_until([&] { return out->has_value(); });
    return std::move(*out);
  }

  // Without the well-known name the fake can still send signals, which is how a test gets an
  // impostor. The check is EXPECT because ASSERT can't be used in a function that returns a value.
  FakeSettingsPortal start_portal(bool own_name = true) {
    base::Result<FakeSettingsPortal> portal = FakeSettingsPortal::start(session->address(), own_name);
    EXPECT_TRUE(portal) << portal.error().message;
    return std::move(*portal);
  }

  // The default limit of 5 s is shorter than the 20 s of await, so a call that gets no reply shows
  // up as an error with a message and not as a hang.
  ConnectionThread connect(Duration timeout = 5s) { return ConnectionThread({session->address(), timeout}); }

  // The executor below is initialised from this member, so the dispatcher must be declared first.
  std::shared_ptr<TestDispatcher> dispatcher = std::make_shared<TestDispatcher>();
  ForegroundExecutor foreground{dispatcher};
  std::optional<DbusSession> session;
};

constexpr const char* k_ns = "org.freedesktop.appearance";
constexpr const char* k_key = "reduced-motion";

TEST_F(DbusTest, ThePortalsValuesArriveAsSentWithOneExtraVariantUnwrapped) {
  FakeSettingsPortal portal = start_portal();
  ConnectionThread bus = connect();
  const SettingsPortal settings(bus.connection());
  struct Case {
    const char* what;
    Value sent;
    Value read;
  };
  // Exactly one surplus variant is peeled off: with one more the number itself arrives, with two
  // more one variant is left around it. The other rows show that width and sign survive; 1 << 40
  // would not fit in 32 bits.
  const Case cases[] = {
      {"a number", Value(std::uint32_t{1}), Value(std::uint32_t{1})},
      {"a number in one variant more", Value::variant(Value(std::uint32_t{0})), Value(std::uint32_t{0})},
      {"two variants more keep one", Value::variant(Value::variant(Value(std::uint32_t{1}))),
       Value::variant(Value(std::uint32_t{1}))},
      {"a string", Value("on"), Value("on")},
      {"a signed number", Value(std::int32_t{-3}), Value(std::int32_t{-3})},
      {"a boolean", Value(true), Value(true)},
      {"a double", Value(0.5), Value(0.5)},
      {"a 64-bit number", Value(std::uint64_t{1} << 40), Value(std::uint64_t{1} << 40)},
  };
  for (const Case& c : cases) {
    portal.set(k_ns, k_key, c.sent);
    std::optional<base::Result<Value>> read = await(settings.read(k_ns, k_key));
    // There are two layers to check: the outer optional is empty if nothing came in time, the
    // result inside is false if the call failed.
    ASSERT_TRUE(read) << c.what;
    ASSERT_TRUE(*read) << c.what << ": " << read->error().message;
    EXPECT_EQ(**read, c.read) << c.what << ": got " << (*read)->signature();
  }
}

TEST_F(DbusTest, RepliesOfOtherTypesAreReadAsFarAsTheyGo) {
  ConnectionThread bus = connect();
  // The bus daemon answers this call itself, so no fake portal is needed. Its id is 128 bits
  // written as hex digits, which makes 32 characters.
  const MethodCall get_id{"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", {}};
  std::optional<base::Result<ValueList>> id = await(bus.connection().call(get_id));
  ASSERT_TRUE(id && *id) << (id ? id->error().message : "no answer");
  ASSERT_EQ((*id)->size(), 1u);
  ASSERT_NE((**id)[0].get_if<std::string>(), nullptr);
  EXPECT_EQ((**id)[0].get_if<std::string>()->size(), 32u);

  // An array of strings is read item by item.
  MethodCall list_names = get_id;
  list_names.member = "ListNames";
  std::optional<base::Result<ValueList>> names = await(bus.connection().call(list_names));
  ASSERT_TRUE(names && *names);
  ASSERT_EQ((*names)->size(), 1u);
  EXPECT_EQ((**names)[0].signature(), "as");
  std::optional<std::vector<std::string>> listed = (**names)[0].string_items();
  ASSERT_TRUE(listed);
  // The daemon lists its own name among the others. The order of the names is not relied on, hence
  // the search.
  EXPECT_NE(std::ranges::find(*listed, "org.freedesktop.DBus"), listed->end());

  // A dictionary of variants is read entry by entry.
  MethodCall credentials = get_id;
  credentials.member = "GetConnectionCredentials";
  // Asking about the daemon itself spares the test a second peer on the bus.
  credentials.arguments = {Value("org.freedesktop.DBus")};
  std::optional<base::Result<ValueList>> read = await(bus.connection().call(credentials));
  ASSERT_TRUE(read && *read) << (read && !*read ? read->error().message : "no answer");
  ASSERT_EQ((*read)->size(), 1u);
  EXPECT_EQ((**read)[0].signature(), "a{sv}");

  // A value this layer cannot send is refused before anything is sent.
  MethodCall unsendable = get_id;
  unsendable.arguments = {Value(Value::Other{"a{sv}"})};
  std::optional<base::Result<ValueList>> refused = await(bus.connection().call(unsendable));
  ASSERT_TRUE(refused);
  ASSERT_FALSE(*refused);
  EXPECT_NE(refused->error().message.find("\"a{sv}\" can't be sent"), std::string::npos) << refused->error().message;
}

TEST_F(DbusTest, FailedCallsSayWhichCallFailedAndWhy) {
  struct Case {
    const char* what;
    std::string address;  // empty: the test's bus
    bool portal;
    bool silent;
    const char* expected;
  };
  // Each expected text is looked for inside the message together with the full method name. The
  // last row needs no bus at all: making the connection object does not fail there, and the error
  // comes out of the call.
  const Case cases[] = {
      {"no portal on the bus", "", false, false, "org.freedesktop.DBus.Error.ServiceUnknown"},
      {"a setting the portal lacks", "", true, false, "org.freedesktop.portal.Error.NotFound"},
      {"a portal that never answers", "", true, true, "org.freedesktop.DBus.Error.NoReply"},
      {"a bus address that points nowhere", "unix:path=/nonexistent/fendrel/bus", false, false,
       "no D-Bus session bus"},
  };
  for (const Case& c : cases) {
    // The portal lives for one row, so each row begins without the state the last one set.
    std::optional<FakeSettingsPortal> portal;
    if (c.portal) {
      portal.emplace(start_portal());
      portal->set_silent(c.silent);
    }
    // The limit is short so that the silent portal's row ends soon, in the bus's NoReply error,
    // long before await gives up.
    ConnectionThread bus({c.address.empty() ? session->address() : c.address, 300ms});
    std::optional<base::Result<Value>> read = await(SettingsPortal(bus.connection()).read(k_ns, k_key));
    ASSERT_TRUE(read) << c.what << ": no answer";
    ASSERT_FALSE(*read) << c.what;
    const std::string& message = read->error().message;
    EXPECT_NE(message.find("org.freedesktop.portal.Settings.Read"), std::string::npos) << c.what << ": " << message;
    EXPECT_NE(message.find(c.expected), std::string::npos) << c.what << ": " << message;
  }
}

TEST_F(DbusTest, ClosingTheConnectionEndsPendingCallsAndSubscriptionsWithoutWaiting) {
  FakeSettingsPortal portal = start_portal();
  portal.set_silent(true);
  // The limit of 60 s lies far beyond the 10 s allowed for closing, so a timeout can't be what
  // ends the pending call. The optional lets the test destroy the connection in the middle.
  std::optional<ConnectionThread> bus = connect(60s);
  const SettingsPortal settings(bus->connection());
  std::optional<base::Result<SettingChanges>> changes = await(settings.watch(k_ns, k_key));
  ASSERT_TRUE(changes && *changes);
  Task<base::Result<Value>> pending = settings.read(k_ns, k_key);
  // Closing before the portal has the call would test an unsent call instead of one waiting for
  // its reply. Nobody awaits the task yet, and still the call goes out.
  ASSERT_TRUE(dispatcher->run_until([&] { return portal.read_count() == 1; }));

  const auto before = std::chrono::steady_clock::now();
  bus.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 10s) << "closing waited for the pending call";
  std::optional<base::Result<Value>> read = await(std::move(pending));
  ASSERT_TRUE(read);
  ASSERT_FALSE(*read);
  EXPECT_NE(read->error().message.find("closed before the reply came"), std::string::npos) << read->error().message;
  // The outer optional says whether next() finished, the inner one whether it brought a change. An
  // empty inner value is the end of the stream.
  std::optional<std::optional<Value>> next = await((*changes)->next());
  ASSERT_TRUE(next);
  EXPECT_FALSE(*next) << "the stream of changes ended";

  // Calls made after the close fail the same way instead of hanging.
  ConnectionThread closed_later = connect();
  // The handle outlives the object it came from, so a call through it must be answered with an
  // error.
  Connection handle = closed_later.connection();
  { ConnectionThread dropped = std::move(closed_later); }
  std::optional<base::Result<Value>> late = await(SettingsPortal(handle).read(k_ns, k_key));
  ASSERT_TRUE(late);
  EXPECT_FALSE(*late);
}

TEST_F(DbusTest, OnlyThePortalsOwnSignalsForTheWatchedSettingArrive) {
  FakeSettingsPortal portal = start_portal();
  FakeSettingsPortal impostor = start_portal(/*own_name=*/false);
  ConnectionThread bus = connect();
  // The subscription has to be in place before the first signal below is sent, or the signal would
  // be lost.
  std::optional<base::Result<SettingChanges>> changes =
      await(SettingsPortal(bus.connection()).watch(k_ns, k_key));
  ASSERT_TRUE(changes && *changes) << (changes ? changes->error().message : "no answer");

  // Four things vary here: the sender, the key, the namespace, and last the type of the value,
  // which is no reason to drop a signal. The portal's unwanted 8 and 9 go out before the wanted
  // ones on the same connection, so they would be read first if they got through.
  ASSERT_TRUE(impostor.emit_changed(k_ns, k_key, Value(std::uint32_t{7})));
  ASSERT_TRUE(portal.emit_changed(k_ns, "color-scheme", Value(std::uint32_t{8})));
  ASSERT_TRUE(portal.emit_changed("org.other", k_key, Value(std::uint32_t{9})));
  ASSERT_TRUE(portal.emit_changed(k_ns, k_key, Value("text")));
  ASSERT_TRUE(portal.emit_changed(k_ns, k_key, Value(std::uint32_t{1})));

  std::vector<Value> seen;
  for (int i = 0; i < 2; ++i) {
    std::optional<std::optional<Value>> next = await((*changes)->next());
    ASSERT_TRUE(next && *next) << "change " << i;
    seen.push_back(**next);
  }
  EXPECT_EQ(seen, (std::vector<Value>{Value("text"), Value(std::uint32_t{1})}));
}

TEST(MatchRuleTest, ValuesAreQuotedSoThatNoneAddsAClause) {
  struct Case {
    MatchRule rule;
    const char* text;
  };
  // Empty fields add no clause, and arguments are numbered from 0. A quote in a value closes the
  // quoted part, is written as \' outside it, and opens a new part: it's becomes 'it'\''s'. In the
  // last row the text that looks like a sender clause therefore stays part of arg0.
  const Case cases[] = {
      {{}, "type='signal'"},
      {{"org.a", "/p", "org.i", "Changed", {"x", "y"}},
       "type='signal',sender='org.a',path='/p',interface='org.i',member='Changed',arg0='x',arg1='y'"},
      {{"", "", "", "", {"it's"}}, "type='signal',arg0='it'\\''s'"},
      {{"", "", "", "", {"x',sender='evil"}}, "type='signal',arg0='x'\\'',sender='\\''evil'"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.rule.text(), c.text);
}

}  // namespace
}  // namespace fendrel::dbus
