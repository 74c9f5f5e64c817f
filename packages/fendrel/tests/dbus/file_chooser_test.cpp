// The system's file chooser: the platform's prompt without a service, with
// one and on the test platform, the file URIs a chooser answers with, and
// the portal's proxy against a fake portal on a private bus (what the call
// carries, every kind of answer, an answer that beats the call's reply, a
// missing portal, a portal that goes away unanswering and an impostor's
// signal). Then the file manager that shows a file in its folder: the
// platform's forwarding and the proxy against a fake file manager, with and
// without one on the bus.
#include "fendrel/dbus/file_chooser.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/dbus/connection.h"
#include "fendrel/dbus/file_manager.h"
#include "fendrel/executor/executor.h"
#include "fendrel/testing/dbus/fake_file_chooser.h"
#include "fendrel/testing/dbus/fake_file_manager.h"
#include "fendrel/testing/dbus_session.h"
#include "fendrel/testing/test_dispatcher.h"
#include "fendrel/testing/test_platform.h"

namespace fendrel::dbus {
namespace {

using namespace std::chrono_literals;
using fendrel::testing::DbusSession;
using fendrel::testing::FakeFileChooser;
using fendrel::testing::TestDispatcher;
using Paths = std::vector<std::filesystem::path>;

// What a receiver yielded: nothing yet, closed without a value, or an
// answer.
struct ChooserOutcome {
  // Needed beside the answer, which is empty both while waiting and after a close without a value.
  bool done = false;
  // Three layers: whether a value came, whether it is an error, and whether paths were chosen. The
  // tests peel them one at a time, which explains the triple dereferences.
  std::optional<PathPromptAnswer> answer;
};

// Returns at once. The detached coroutine shares the outcome, so a test can look at it between
// dispatcher runs and see that a prompt is still open.
std::shared_ptr<ChooserOutcome> chooser_await(ForegroundExecutor& foreground, OneshotReceiver<PathPromptAnswer> receiver) {
  auto outcome = std::make_shared<ChooserOutcome>();
  foreground
      .spawn([receiver = std::move(receiver), outcome]() mutable -> Task<void> {
        // Awaiting the receiver gives an empty optional if the sender went away without sending.
        outcome->answer = co_await receiver;
        // Set after the answer, so a test that sees done can rely on the answer being final.
        outcome->done = true;
      })
      .detach();
  return outcome;
}

// A service that hands every prompt the same answer and counts them.
class ChooserStub final : public PathPromptService {
 public:
  // The value is sent before the receiver is handed out, so this also covers an answer that is
  // there before anyone waits for it.
  OneshotReceiver<PathPromptAnswer> prompt_for_paths(PathPromptOptions options) override {
    asked.push_back(std::move(options));
    auto [sender, receiver] = oneshot<PathPromptAnswer>();
    sender.send(Paths{"/srv/stub"});
    return std::move(receiver);
  }
  std::vector<PathPromptOptions> asked;
};

TEST(PathPrompt, WithoutAServiceThePlatformAnswersAnErrorAndWithOneItForwards) {
  auto dispatcher = std::make_shared<TestDispatcher>();
  ForegroundExecutor foreground{dispatcher};
  fendrel::testing::TestPlatform platform(dispatcher);
  // Just the second flag is set; the proxy's test below sees it on the bus as "directory".
  const PathPromptOptions folders{false, true, false, std::string("Open project")};

  // The test platform holds a prompt for the test; the base platform's
  // default answers at once.
  std::shared_ptr<ChooserOutcome> held = chooser_await(foreground, platform.prompt_for_paths(folders));
  dispatcher->run_until_parked();
  EXPECT_FALSE(held->done);
  EXPECT_EQ(platform.path_prompts(), std::vector<PathPromptOptions>{folders});
  EXPECT_EQ(platform.waiting_path_prompts(), 1u);
  // The qualified name bypasses the test platform's override and runs the base class's code, so
  // this prompt is neither recorded nor held.
  std::shared_ptr<ChooserOutcome> plain =
      chooser_await(foreground, platform.Platform::prompt_for_paths(folders));
  dispatcher->run_until_parked();
  ASSERT_TRUE(plain->done && plain->answer);
  ASSERT_FALSE(*plain->answer);
  EXPECT_EQ(plain->answer->error().message, k_no_path_prompt);

  // The test answers, then closes the next one unanswered.
  EXPECT_TRUE(platform.answer_path_prompt(Paths{"/home/ann/web"}));
  dispatcher->run_until_parked();
  // Each layer is tested before the next is dereferenced, and the && stops at the first one that
  // is empty.
  ASSERT_TRUE(held->done && held->answer && *held->answer && **held->answer);
  EXPECT_EQ(***held->answer, Paths{"/home/ann/web"});
  std::shared_ptr<ChooserOutcome> dropped = chooser_await(foreground, platform.prompt_for_paths(folders));
  EXPECT_TRUE(platform.close_path_prompt());
  dispatcher->run_until_parked();
  EXPECT_TRUE(dropped->done);
  EXPECT_FALSE(dropped->answer) << "closed without a value";
  // With no prompt waiting, both ways of ending one report false and change nothing.
  EXPECT_FALSE(platform.answer_path_prompt(Paths{}));
  EXPECT_FALSE(platform.close_path_prompt());

  // An installed service gets the prompt; the platform still records it.
  auto stub = std::make_shared<ChooserStub>();
  platform.set_path_prompt_service(stub);
  std::shared_ptr<ChooserOutcome> served = chooser_await(foreground, platform.prompt_for_paths(folders));
  dispatcher->run_until_parked();
  ASSERT_TRUE(served->done && served->answer && *served->answer && **served->answer);
  EXPECT_EQ(***served->answer, Paths{"/srv/stub"});
  EXPECT_EQ(stub->asked, std::vector<PathPromptOptions>{folders});
  // Three prompts went through the override: the held one, the dropped one and the served one. The
  // plain one went straight to the base class.
  EXPECT_EQ(platform.path_prompts().size(), 3u);
  // A prompt given to the service is recorded but never put among those the test has to answer.
  EXPECT_EQ(platform.waiting_path_prompts(), 0u);
}

TEST(PathPrompt, FileUrisBecomeLocalPathsAndEverythingElseIsDropped) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;
  };
  // Escapes are decoded to bytes and not to characters: %C3%A9 becomes two bytes, and %FF is kept
  // although it is no UTF-8, since file names on the platform are plain bytes. The exception is
  // NUL, which can't be part of a path. A trailing slash stays.
  const Case cases[] = {
      {"file:///home/ann/web", "/home/ann/web"},
      {"file:///home/ann/my%20project/", "/home/ann/my project/"},
      {"FILE:///srv/Docs", "/srv/Docs"},                                   // the scheme in capitals
      {"file://localhost/srv/app", "/srv/app"},                            // the local host by name
      {"file:///tmp/caf%C3%A9", "/tmp/caf\xC3\xA9"},                       // UTF-8 as escapes
      {"file:///tmp/%FFraw%fe", "/tmp/\xFFraw\xFE"},                       // bytes that are no UTF-8 kept
      {"file:///tmp/line%0Abreak", "/tmp/line\nbreak"},                    // a control character kept as a byte
      {"file://server.example/share", std::nullopt},                       // another host
      {"https://example.com/a", std::nullopt},                             // another scheme
      {"trash:///x", std::nullopt},
      {"file:relative/path", std::nullopt},                                // relative
      {"relative/path", std::nullopt},
      {"", std::nullopt},                                                   // empty
      {"file://", std::nullopt},
      {"file:///bad%zzescape", std::nullopt},                              // a broken escape
      {"file:///cut%4", std::nullopt},                                     // an escape cut short
      {"file:///nul%00byte", std::nullopt},                                // an escaped NUL
      {"file:///a?query", std::nullopt},                                   // a query
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    const std::optional<std::filesystem::path> path = path_of_file_uri(c.uri);
    // Stops at a mismatch, so that inside the if below both optionals are known to hold a value.
    ASSERT_EQ(path.has_value(), c.path.has_value());
    if (path) {
      // The native form compares byte for byte, without the path class's splitting into
      // components.
      EXPECT_EQ(path->native(), *c.path);
    }
  }
}

// The proxy is tested on a private bus, where a fake portal is present only if the test starts
// one. The portals are locals of the tests and go before TearDown runs.
class FileChooserProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::Result<DbusSession> started = DbusSession::start();
    ASSERT_TRUE(started) << started.error().message;
    session.emplace(std::move(*started));
    bus.emplace(BusOptions{session->address(), 10s});
    proxy = std::make_shared<DesktopFileChooser>(bus->connection(), foreground);
  }
  // Taken down in the reverse of the order of SetUp: the proxy uses the connection, so it goes
  // first. The last run lets tasks woken by the closing finish while the dispatcher and the
  // session still exist.
  void TearDown() override {
    proxy.reset();
    bus.reset();
    dispatcher->run_until_parked();
  }
  // With false the fake does not take the portal's name and can only act as a stranger on the bus.
  FakeFileChooser start_portal(bool own_name = true) {
    base::Result<FakeFileChooser> portal = FakeFileChooser::start(session->address(), own_name);
    EXPECT_TRUE(portal) << portal.error().message;
    return std::move(*portal);
  }
  std::shared_ptr<ChooserOutcome> ask() {
    return chooser_await(foreground, proxy->prompt_for_paths(PathPromptOptions{false, true, false, "Open project"}));
  }
  // Waits longer than the connection's 10 s limit, so a call that times out still reaches the
  // prompt as an answer before the test gives up.
  bool wait_for(const std::function<bool()>& done) { return dispatcher->run_until(done, 20s); }

  // Declared before the executor, which is initialised from it.
  std::shared_ptr<TestDispatcher> dispatcher = std::make_shared<TestDispatcher>();
  ForegroundExecutor foreground{dispatcher};
  std::optional<DbusSession> session;
  std::optional<ConnectionThread> bus;
  std::shared_ptr<DesktopFileChooser> proxy;
};

TEST_F(FileChooserProxyTest, OpenFileAsksForOneFolderModallyWithTheTitle) {
  FakeFileChooser portal = start_portal();
  // Code 1 ends a prompt as cancelled. This test is about the call alone, so the quickest answer
  // will do.
  portal.set_answer({FakeFileChooser::Answer::Kind::Respond, 1, std::nullopt});
  std::shared_ptr<ChooserOutcome> first = ask();
  ASSERT_TRUE(wait_for([&] { return first->done; }));
  std::shared_ptr<ChooserOutcome> second = ask();
  // The second prompt is made after the first has ended, which fixes the order of the two recorded
  // calls.
  ASSERT_TRUE(wait_for([&] { return second->done; }));
  const std::vector<FakeFileChooser::Call> calls = portal.calls();
  ASSERT_EQ(calls.size(), 2u);
  const FakeFileChooser::Call& call = calls[0];
  EXPECT_EQ(call.title, "Open project");
  EXPECT_EQ(call.parent_window, "");
  // The options travel as a dictionary of variants, so each value has to be taken out of its
  // variant before its type can be asked for.
  for (const auto& [key, expected] : {std::pair{"directory", true}, {"multiple", false}, {"modal", true}}) {
    const Value* found = call.options.find(key);
    ASSERT_TRUE(found && found->variant_inner()) << key;
    ASSERT_TRUE(found->variant_inner()->get_if<bool>()) << key;
    EXPECT_EQ(*found->variant_inner()->get_if<bool>(), expected) << key;
  }
  // The token is only checked to be present and a string; its text is left open.
  const Value* token = call.options.find("handle_token");
  ASSERT_TRUE(token && token->variant_inner() && token->variant_inner()->get_if<std::string>());
  // If two prompts shared a request, the answer to one could be taken for the answer to the other.
  EXPECT_NE(calls[0].request, calls[1].request) << "each prompt names a request of its own";
}

TEST_F(FileChooserProxyTest, EachKindOfAnswerBecomesPathsNothingOrAnError) {
  using Kind = FakeFileChooser::Answer::Kind;
  struct Case {
    const char* what;
    FakeFileChooser::Answer answer;
    // Some paths, nothing chosen (no value), or an error (`error` set).
    std::optional<Paths> paths;
    bool error = false;
  };
  // Of these five, the first and the last survive: the other three are a foreign scheme, a
  // relative path and an empty string. The %20 in the last one must come out as a space.
  const std::vector<std::string> mixed = {"file:///home/ann/web", "https://example.com/x", "relative/dir", "",
                                          "file:///srv/two%20words"};
  // Code 0 is a choice, 1 a cancellation, and 2 an error. A cancellation wins over any URIs sent
  // with it. A choice whose URIs are all dropped is an empty list, while a choice without URIs is
  // no value, and the two must not be mixed up. In the last row the signal comes before the call's
  // reply, so the proxy has to be listening before it knows the reply.
  const Case cases[] = {
      {"chosen", {Kind::Respond, 0, std::vector<std::string>{"file:///home/ann/web"}}, Paths{"/home/ann/web"}},
      {"foreign schemes, relative and empty URIs dropped", {Kind::Respond, 0, mixed},
       Paths{"/home/ann/web", "/srv/two words"}},
      {"only a foreign scheme", {Kind::Respond, 0, std::vector<std::string>{"sftp://host/x"}}, Paths{}},
      {"no uris", {Kind::Respond, 0, std::nullopt}, std::nullopt},
      {"cancelled", {Kind::Respond, 1, std::vector<std::string>{"file:///ignored"}}, std::nullopt},
      {"ended otherwise", {Kind::Respond, 2, std::nullopt}, std::nullopt, true},
      {"the call failed", {Kind::FailCall, 0, std::nullopt}, std::nullopt, true},
      {"answered before the reply", {Kind::RespondFirst, 0, std::vector<std::string>{"file:///quick"}},
       Paths{"/quick"}},
  };
  // One portal serves all rows, so each prompt also shows that the one before left nothing behind,
  // not even after a failed call.
  FakeFileChooser portal = start_portal();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    portal.set_answer(c.answer);
    std::shared_ptr<ChooserOutcome> outcome = ask();
    ASSERT_TRUE(wait_for([&] { return outcome->done; }));
    ASSERT_TRUE(outcome->answer) << "the proxy always answers";
    // Only the fact of an error is checked for these rows; the wording is left open.
    if (c.error) {
      EXPECT_FALSE(*outcome->answer);
      continue;
    }
    ASSERT_TRUE(*outcome->answer) << outcome->answer->error().message;
    // Compares optionals, so an empty list and no value count as different.
    EXPECT_EQ(**outcome->answer, c.paths);
  }
}

TEST_F(FileChooserProxyTest, WithoutAPortalTheAnswerIsAnError) {
  // Nobody owns the portal's name on this bus. The failed call must end the prompt, or the caller
  // would wait for ever.
  std::shared_ptr<ChooserOutcome> outcome = ask();
  ASSERT_TRUE(wait_for([&] { return outcome->done; }));
  ASSERT_TRUE(outcome->answer);
  EXPECT_FALSE(*outcome->answer);
}

TEST_F(FileChooserProxyTest, AResponseFromAnotherSenderIsIgnored) {
  FakeFileChooser portal = start_portal();
  FakeFileChooser impostor = start_portal(false);
  // The portal takes the call and stays quiet, so the test decides when each signal goes out.
  portal.set_answer({FakeFileChooser::Answer::Kind::Silent, 0, std::nullopt});
  std::shared_ptr<ChooserOutcome> outcome = ask();
  // The request's path is known once the call has arrived, and the signals below need it.
  ASSERT_TRUE(wait_for([&] { return portal.calls().size() == 1; }));
  const std::string request = portal.calls()[0].request;
  // The path and the code are right here, and the sender alone is wrong, so nothing but a check of
  // the sender can stop this one.
  ASSERT_TRUE(impostor.emit_response(request, 0, std::vector<std::string>{"file:///evil"}));
  // A signal for another request of the portal's is not this prompt's.
  ASSERT_TRUE(portal.emit_response(request + "x", 0, std::vector<std::string>{"file:///other"}));
  // The condition is never true, so this runs for the full 200 ms and gives the two wrong signals
  // time to arrive and be ignored.
  dispatcher->run_until([] { return false; }, 200ms);
  EXPECT_FALSE(outcome->done);
  // The same prompt must still be open for the real answer. The path it yields shows that neither
  // earlier list was taken.
  ASSERT_TRUE(portal.emit_response(request, 0, std::vector<std::string>{"file:///srv/real"}));
  ASSERT_TRUE(wait_for([&] { return outcome->done; }));
  ASSERT_TRUE(outcome->answer && *outcome->answer && **outcome->answer);
  EXPECT_EQ(***outcome->answer, Paths{"/srv/real"});
}

TEST_F(FileChooserProxyTest, APortalThatGoesAwayWithoutAnsweringEndsThePromptWithAnError) {
  // Held in an optional so that the portal can be destroyed while the prompt is open.
  std::optional<FakeFileChooser> portal(start_portal());
  portal->set_answer({FakeFileChooser::Answer::Kind::Silent, 0, std::nullopt});
  std::shared_ptr<ChooserOutcome> outcome = ask();
  // If the portal went before it had the call, the prompt would end because the call failed, and
  // the loss of the name during the wait would go untested.
  ASSERT_TRUE(wait_for([&] { return portal->calls().size() == 1; }));
  EXPECT_FALSE(outcome->done);
  // The portal's connection closes, and its name goes with it.
  portal.reset();
  ASSERT_TRUE(wait_for([&] { return outcome->done; })) << "the prompt still waits";
  ASSERT_TRUE(outcome->answer);
  ASSERT_FALSE(*outcome->answer);
  // The exact text tells this ending apart from a failed call or a timeout, which are errors too.
  EXPECT_EQ(outcome->answer->error().message, "The file chooser went away before it answered.");
}

// Records the paths it is asked to show.
class FileManagerStub final : public FileManagerService {
 public:
  void reveal_path(const std::filesystem::path& path) override { revealed.push_back(path); }
  // Kept in the order of the calls, which the test compares as a whole.
  Paths revealed;
};

TEST(RevealPath, WithoutAServiceNothingHappensAndWithOneItForwardsUntilRemoved) {
  auto dispatcher = std::make_shared<TestDispatcher>();
  fendrel::testing::TestPlatform platform(dispatcher);
  // The base platform's default: no service, nothing to do, no crash.
  platform.Platform::reveal_path("/var/log/a.log");
  auto stub = std::make_shared<FileManagerStub>();
  // From here both ways in reach the stub: b through the test platform's override, c straight
  // through the base class.
  platform.set_file_manager_service(stub);
  platform.reveal_path("/var/log/b.log");
  platform.Platform::reveal_path("/var/log/c.log");
  // A null service removes the installed one, so d must not reach the stub.
  platform.set_file_manager_service(nullptr);
  platform.reveal_path("/var/log/d.log");
  EXPECT_EQ(stub->revealed, (Paths{"/var/log/b.log", "/var/log/c.log"}));
  // The override does the recording, whether or not a service is set: c is missing because it
  // bypassed the override, and d is there although no service got it.
  EXPECT_EQ(platform.revealed_paths(), (Paths{"/var/log/b.log", "/var/log/d.log"})) << "the test platform records each";
}

TEST(RevealPath, AFileUriEscapesEveryByteOutsideTheUnreservedSet) {
  // The work is done byte by byte, with two capital hex digits each: the accented letter gives two
  // escapes and the byte 1 gives %01. The slash stays, as it separates the parts. The percent sign
  // must be escaped as %25, or a file really named "%41" would be read back as "A".
  const std::pair<const char*, const char*> cases[] = {
      {"/home/ann/crash.log", "file:///home/ann/crash.log"},
      {"/a b/c", "file:///a%20b/c"},
      {"/x/%41?#", "file:///x/%2541%3F%23"},
      {"/d\xc3\xa9j\xc3\xa0/~_-.", "file:///d%C3%A9j%C3%A0/~_-."},
      {"/\xff\x01", "file:///%FF%01"},
  };
  for (const auto& [path, uri] : cases)
    EXPECT_EQ(file_uri_of_path(path), uri) << path;
}

TEST(RevealPath, TheProxyAsksTheFileManagerOnTheBusAndCopesWithoutOne) {
  base::Result<DbusSession> session = DbusSession::start();
  ASSERT_TRUE(session) << session.error().message;
  auto dispatcher = std::make_shared<TestDispatcher>();
  ForegroundExecutor foreground{dispatcher};
  // Held in an optional so that the connection can be closed before the last dispatcher run.
  std::optional<ConnectionThread> bus(std::in_place, BusOptions{session->address(), 10s});
  auto proxy = std::make_shared<DesktopFileManager>(bus->connection(), foreground);
  // No file manager and no portal: the calls fail quietly.
  proxy->reveal_path("/srv/none.log");
  // Runs for the full 200 ms, since the proxy gives back nothing that tells when the failed calls
  // are over.
  dispatcher->run_until([] { return false; }, 200ms);
  base::Result<fendrel::testing::FakeFileManager> manager = fendrel::testing::FakeFileManager::start(session->address());
  ASSERT_TRUE(manager) << manager.error().message;
  proxy->reveal_path("/srv/logs/crash one.log");
  proxy->reveal_path("/srv/logs/second.log");
  const std::vector<std::string> last{"file:///srv/logs/second.log"};
  // Waiting for the last path is enough, as the comparison below checks what came before it. The
  // test for an empty list has to come first, because back() needs an element.
  ASSERT_TRUE(dispatcher->run_until([&] { return !manager->shown().empty() && manager->shown().back() == last; }, 20s));
  // A loaded machine may send the first call only once the manager is up.
  std::vector<std::vector<std::string>> shown = manager->shown();
  std::erase(shown, std::vector<std::string>{"file:///srv/none.log"});
  // Each call brings a list of its own with a single URI, in the order the paths were given, and
  // the space arrives escaped.
  EXPECT_EQ(shown, (std::vector<std::vector<std::string>>{{"file:///srv/logs/crash%20one.log"}, last}));
  // The proxy goes before the connection it uses, and the last run lets its remaining tasks
  // finish.
  proxy.reset();
  bus.reset();
  dispatcher->run_until_parked();
}

}  // namespace
}  // namespace fendrel::dbus
