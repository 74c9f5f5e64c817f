// Antigravity through the real engine program with the fake server: a chat in
// its own scratch folder with the repository's instructions, the refusal to
// start without the no-op browser, the setup actions, and the clean-up of
// scratch folders at the chat's end, at the engine's end and after a kill.
#include <signal.h>
#include <sys/wait.h>

#include <fstream>

#include <gtest/gtest.h>

#include "base/json/value.h"
#include "engine/antigravity/scratch.h"
#include "engine/antigravity/sign_in.h"
#include "runtime/runtime_fixture.h"
#include "support/chat_client.h"
#include "support/environment.h"
#include "support/processes.h"

namespace engine::test {
namespace {

namespace fs = std::filesystem;
using protocol::TurnStatus;
using namespace protocol::event;
using runtime::test::eventually;

// Runs the engine as a separate process with a fake Antigravity server and checks both the events
// it sends and the traces left on disk. The server logs the requests it reads and adds a JSON line
// for its start, with its pid and temporary folder; json_lines() reads both files. The chat tests
// mostly talk through ChatClient, while the setup tests write raw commands to an EngineProcess and
// read envelopes up to the closing one. Clean-up happens in another process, so it is polled for,
// except where the engine's exit already marks its end.
std::vector<json::Value> json_lines(const fs::path& file) {
  std::vector<json::Value> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    // A line that does not parse is dropped, so a last line read while the server is still writing
    // it does no harm. A missing file gives an empty list.
    if (auto value = json::parse(line))
      lines.push_back(std::move(*value));
  }
  return lines;
}

// Whether `root` holds any folder.
bool holds_folder(const fs::path& root) {
  // With an error code the iterator of a missing folder is simply at its end, so a root that was
  // never created counts as holding no folder.
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(root, error)) {
    if (entry.is_directory())
      return true;
  }
  return false;
}

class AntigravityAgentTest : public ::testing::Test {
 protected:
  AntigravityAgentTest() {
    fs::create_directories(m_home / "bin");
    // The link puts the fake under the file name that TAVROLITH_ANTIGRAVITY will point to.
    fs::create_symlink(TAVROLITH_FAKE_ANTIGRAVITY, server());
    // Opening the temporary stream is enough to create an empty file beside the server.
    std::ofstream(m_home / "bin" / "localharness_external");
  }

  fs::path server() const { return m_home / "bin" / "agy_acp_server"; }
  fs::path log() const { return m_home / "server.log"; }
  fs::path state() const { return m_home / "starts.log"; }

  std::vector<std::string> environment() const {
    std::vector<std::string> all = isolated_home(m_home.path() / "home");
    all.push_back("TAVROLITH_ANTIGRAVITY=" + server().string());
    all.push_back("TAVROLITH_FAKE_ANTIGRAVITY_LOG=" + log().string());
    all.push_back("TAVROLITH_FAKE_ANTIGRAVITY_STATE=" + state().string());
    for (std::string& entry : testing::inherited_environment()) {
      // The caller's PATH is not passed on from here; the remaining inherited entries follow the
      // ones set above.
      if (!entry.starts_with("PATH="))
        all.push_back(std::move(entry));
    }
    return all;
  }

  // The engine's requests of `method` that the server read.
  std::vector<json::Value> requests(std::string_view method) const {
    std::vector<json::Value> found;
    for (json::Value& line : json_lines(log())) {
      // A line without a method, such as an answer, gives the empty default and so matches no
      // method asked for.
      if (line.value("method", "") == method)
        found.push_back(std::move(line));
    }
    return found;
  }

  TempFolder m_home;
};

TEST_F(AntigravityAgentTest, AChatRunsInItsScratchFolderWithTheRepositorysInstructions) {
  ChatClient chat(environment(), "antigravity");
  fs::create_directories(chat.folder() / ".git");
  // Written before the first message, because the instructions travel in the session/new request.
  // The final line feed is trimmed and so missing from the text expected below.
  std::ofstream(chat.folder() / "GEMINI.md") << "Answer briefly.\n";
  chat.send(1, "hello");
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(*done, (Done{TurnStatus::Completed, std::nullopt}));
  EXPECT_TRUE(chat.has_text_containing("Hello"));

  std::vector<json::Value> opened = requests("session/new");
  // One message opens exactly one session.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]["params"]["_meta"]["antigravity"]["systemPrompt"]["append"],
            "Instructions from " + fs::canonical(chat.folder() / "GEMINI.md").native() + ":\nAnswer briefly.");

  std::vector<json::Value> starts = json_lines(state());
  ASSERT_EQ(starts.size(), 1u);
  const fs::path scratch = starts[0]["TMPDIR"].get<std::string>();
  // All three variables must name the same folder, so that temporary files land there whichever
  // one a library reads.
  EXPECT_EQ(starts[0]["TEMP"], scratch.native());
  EXPECT_EQ(starts[0]["TMP"], scratch.native());
  EXPECT_EQ(scratch.parent_path(), chat.data() / "antigravity" / "tmp");
  EXPECT_TRUE(fs::exists(scratch / "server.scratch")) << "the folder is there while the chat lives";

  chat.close_chat();
  // The engine keeps running after the chat is closed and the test waits for no message about the
  // clean-up, hence the polling.
  EXPECT_TRUE(eventually([&] { return !fs::exists(scratch); }));
  // The lock lies beside the folder, under the folder's name with ".lock" added, so removing the
  // folder does not remove it.
  EXPECT_TRUE(eventually([&] { return !fs::exists(scratch.native() + ".lock"); }));
  // The server process itself must end too, not just lose its folder.
  const pid_t pid = starts[0]["pid"].get<pid_t>();
  EXPECT_TRUE(eventually([&] { return not_running(pid); }));
}

TEST_F(AntigravityAgentTest, TheEngineEndsOnlyAfterTheScratchFolderIsRemoved) {
  ChatClient chat(environment(), "antigravity");
  chat.send(1, "hello");
  ASSERT_TRUE(chat.read_event<Done>()) << chat.errors();
  std::vector<json::Value> starts = json_lines(state());
  ASSERT_EQ(starts.size(), 1u);
  const fs::path scratch = starts[0]["TMPDIR"].get<std::string>();
  // Without this check the test would also pass if the folder had never been there.
  ASSERT_TRUE(fs::exists(scratch));
  chat.engine().close_input();
  // This waits for the process to exit. The checks after it deliberately do not poll: a folder
  // removed later, or left to the next start, would be a failure.
  auto end = chat.engine().finish();
  EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0) << end.errors;
  EXPECT_FALSE(fs::exists(scratch)) << "gone by the time the engine has exited";
  EXPECT_FALSE(fs::exists(scratch.native() + ".lock"));
}

TEST_F(AntigravityAgentTest, AKilledEnginesFolderIsSweptAtTheNextStart) {
  ChatClient chat(environment(), "antigravity");
  chat.send(1, "hello");
  ASSERT_TRUE(chat.read_event<Done>()) << chat.errors();
  // If no start was recorded, at() throws and the test fails here instead of reading past the end.
  const fs::path scratch = json_lines(state()).at(0)["TMPDIR"].get<std::string>();
  ::kill(chat.engine().pid(), SIGKILL);
  (void)chat.engine().finish();
  ASSERT_TRUE(fs::exists(scratch)) << "a killed engine cannot clean up";

  std::vector<std::string> again = environment();
  // The second engine has to share the data folder of the killed one, since the scratch folder
  // left behind lies in there.
  again.push_back("TAVROLITH_DATA_DIR=" + chat.data().string());
  // No chat is sent to this engine, so starting it must be enough to trigger the sweep.
  testing::EngineProcess engine(again);
  EXPECT_TRUE(eventually([&] { return !fs::exists(scratch); }));
  EXPECT_TRUE(eventually([&] { return !fs::exists(scratch.native() + ".lock"); }));
}

TEST_F(AntigravityAgentTest, WithoutANoOpBrowserNothingStarts) {
  // The engine's path holds a "%", so it cannot be handed over as BROWSER.
  const fs::path odd = fs::path(TAVROLITH_ENGINE_PROGRAM).parent_path() / ("odd%place-" + std::to_string(::getpid()));
  // The process id in the name keeps parallel runs apart, and the place beside the engine program
  // makes a hard link likely to work, as it needs the same file system.
  fs::create_directories(odd);
  const fs::path program = odd / "tavrolith-engine";
  std::error_code linked;
  // A hard link is a full name of its own, whereas a symbolic link could be resolved back to the
  // usual path without the "%". If linking fails, the error code leads to a copy instead of an
  // exception.
  fs::create_hard_link(TAVROLITH_ENGINE_PROGRAM, program, linked);
  if (linked)
    fs::copy_file(TAVROLITH_ENGINE_PROGRAM, program);
  // Removes the folder even when an assertion returns early. It is declared before the engine and
  // therefore destroyed after it.
  struct Remove {
    fs::path path;
    ~Remove() { fs::remove_all(path); }
  } remove{odd};

  TempFolder data;
  TempFolder folder;
  std::vector<std::string> all = environment();
  all.push_back("TAVROLITH_DATA_DIR=" + (data.path() / "data").string());
  testing::EngineProcess engine(all, nullptr, {}, program.string());
  engine.write(R"({"type":"send","chat":{"page":1,"thread":2},"turn":1,"provider":"antigravity","cwd":")" +
               folder.path().string() + R"(","text":"hello"})" "\n");
  std::optional<protocol::Envelope> done;
  // Other events are read and passed over. If the output ends without a Done, the loop stops and
  // the assertion after it fails.
  while (auto line = engine.next_line()) {
    auto envelope = protocol::decode_envelope(*line);
    ASSERT_TRUE(envelope) << *line;
    if (std::holds_alternative<Done>(envelope->event)) {
      done = *envelope;
      break;
    }
  }
  ASSERT_TRUE(done);
  EXPECT_EQ(std::get<Done>(done->event), (Done{TurnStatus::Failed, std::string(antigravity::k_no_safe_browser)}));
  EXPECT_FALSE(fs::exists(state())) << "the server never started";
  EXPECT_FALSE(holds_folder(data.path() / "data" / "antigravity" / "tmp"));
}

// Adds a data folder whose place the tests know, and a consent file that stands for the user
// opening the link. A request goes through act(), which returns the events in the order they came,
// so the tests can check their number and sequence.
class SetupActionTest : public AntigravityAgentTest {
 protected:
  // Sends one provider_action for page 4 and collects what answers it, up to
  // and including its provider_action_done.
  std::vector<protocol::Envelope> act(testing::EngineProcess& engine, std::string_view action) {
    engine.write(R"({"type":"provider_action","page":4,"provider":"antigravity","action":")" + std::string(action) +
                 "\"}\n");
    std::vector<protocol::Envelope> seen;
    while (auto line = engine.next_line()) {
      auto envelope = protocol::decode_envelope(*line);
      // An assertion that returns cannot be used in a function with a result, so a bad line is
      // reported, skipped, and reading goes on.
      EXPECT_TRUE(envelope) << *line;
      if (!envelope)
        continue;
      seen.push_back(*envelope);
      // The user opens the link: only then does the server answer.
      if (std::holds_alternative<SignInUrl>(envelope->event))
        std::ofstream(consent()) << "yes\n";
      if (std::holds_alternative<ProviderActionDone>(envelope->event))
        break;
    }
    return seen;
  }

  // The data folder is fixed here so that a test can fill it before the engine starts and look
  // into it afterwards.
  std::vector<std::string> with_data() const {
    std::vector<std::string> all = environment();
    all.push_back("TAVROLITH_DATA_DIR=" + data().string());
    all.push_back("TAVROLITH_FAKE_ANTIGRAVITY_CONSENT=" + consent().string());
    return all;
  }
  fs::path data() const { return m_home / "data"; }
  // Does not exist until act() sees a sign-in link, which keeps the server waiting until the link
  // has reached the client.
  fs::path consent() const { return m_home / "consent"; }
};

TEST_F(SetupActionTest, SignInSendsEachAcceptedLinkBeforeOneDone) {
  testing::EngineProcess engine(with_data());
  std::vector<protocol::Envelope> seen = act(engine, "sign_in");
  ASSERT_EQ(seen.size(), 2u);
  // The action belongs to a page and not to a chat, so the events carry page 4 with thread 0.
  EXPECT_EQ(seen[0].chat, (protocol::ChatId{4, 0}));
  EXPECT_EQ(std::get<SignInUrl>(seen[0].event).url, "https://accounts.google.com/o/oauth2/auth?x=2");
  EXPECT_EQ(std::get<ProviderActionDone>(seen[1].event),
            (ProviderActionDone{protocol::ProviderAction::SignIn, std::nullopt}));
  // A successful sign-in also leaves the model catalogue in the cache.
  EXPECT_TRUE(fs::exists(data() / "antigravity" / "models.json"));

  seen = act(engine, "sign_out");
  ASSERT_EQ(seen.size(), 1u) << "no link reaches the desktop during a sign-out";
  const auto& signed_out = std::get<ProviderActionDone>(seen[0].event);
  EXPECT_EQ(signed_out, (ProviderActionDone{protocol::ProviderAction::SignOut, std::nullopt}))
      << "the sign-out failed: " << signed_out.error.value_or("(no message)");
  // Covers the servers of both actions: they must be gone although the engine is still running.
  for (const json::Value& start : json_lines(state())) {
    const pid_t pid = start["pid"].get<pid_t>();
    EXPECT_TRUE(eventually([&] { return not_running(pid); }));
  }
}

TEST_F(SetupActionTest, InstallConfirmsOnlyACompleteManagedInstallation) {
  const fs::path release = data() / "antigravity" / "server" / "1.4.3";
  fs::create_directories(release);
  // Only half of the installation is there at first. The environment also names a working server
  // elsewhere, and that must not count as a managed installation.
  std::ofstream(release / "agy_acp_server.par") << "server";
  testing::EngineProcess engine(with_data());
  std::vector<protocol::Envelope> seen = act(engine, "install");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(std::get<ProviderActionDone>(seen[0].event),
            (ProviderActionDone{protocol::ProviderAction::Install, std::string(antigravity::k_install_elsewhere)}));

  // The same engine process is asked again, so it has to look at the folder anew for each request
  // and not remember its first answer.
  std::ofstream(release / "localharness_external") << "harness";
  seen = act(engine, "install");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(std::get<ProviderActionDone>(seen[0].event),
            (ProviderActionDone{protocol::ProviderAction::Install, std::nullopt}));
  // The two entries are the files written by this test, so the action neither added nor removed
  // one.
  EXPECT_EQ(std::distance(fs::directory_iterator(release), fs::directory_iterator()), 2) << "nothing was changed";
}

}  // namespace
}  // namespace engine::test
