// The model probe against our fake OpenCode server: a stable list, every way
// the probe fails, and the server gone afterwards.
#include "engine/opencode/models.h"

#include <fstream>

#include <gmock/gmock.h>

#include "engine/catalog/readers.h"
#include "engine/opencode/http.h"
#include "engine/providers/launch.h"
#include "runtime/runtime_fixture.h"
#include "support/environment.h"
#include "support/fake_model_server.h"
#include "support/processes.h"
#include "support/temp_folder.h"

namespace engine::opencode {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class ModelsTest : public ::testing::Test {
 protected:
  // Shortens the waits so that a probe that has to sit out the settle limit costs about 600 ms.
  // The probe gets this same settings object, so a test changes a limit by writing to m_settings
  // before it calls probe().
  ModelsTest() {
    m_settings->settle_limit = 600ms;
    m_settings->probe_pause = 50ms;
  }

  // Builds the command for the fake server. The request log and the pid file go into the test's
  // own folder, where the tests look for them afterwards; the switches are passed as further
  // environment variables.
  process::Command fake(std::vector<std::pair<std::string, std::string>> switches = {}) {
    process::Command command = providers::probe_at(protocol::Provider::Opencode, TAVROLITH_FAKE_OPENCODE,
                                                   m_temp.path(), providers::Probe::Check);
    command.set_env("FAKE_OPENCODE_LOG", (m_temp / "requests.log").string());
    command.set_env("FAKE_OPENCODE_PID_FILE", (m_temp / "pid").string());
    for (auto& [name, value] : switches)
      command.set_env(name, value);
    return command;
  }

  // Blocks the test's thread until the probe has finished, so the log and the pid file can be read
  // as soon as this returns.
  Result<json::Value> probe(process::Command command) {
    return m_runtime.block_on(models(std::move(command), m_temp.path(), m_settings));
  }

  // Gives 0 when the file is missing or holds no number. Callers assert that the pid is above 0
  // first, so a server that never started is not mistaken for one that has ended.
  pid_t server_pid() {
    std::ifstream in(m_temp / "pid");
    pid_t pid = 0;
    in >> pid;
    return pid;
  }

  runtime::Runtime m_runtime;
  engine::test::TempFolder m_temp;
  std::shared_ptr<Settings> m_settings = std::make_shared<Settings>();
};

TEST_F(ModelsTest, AStableListIsReturnedAndTheServerIsEndedAfterwards) {
  Result<json::Value> listed = probe(fake());
  ASSERT_TRUE(listed) << listed.error().message;
  ASSERT_TRUE(listed->is_array());
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0]["id"], "fake-model");
  std::ifstream log(m_temp / "requests.log");
  std::size_t listings = 0;
  for (std::string text; std::getline(log, text);) {
    json::Value entry = MUST(json::parse(text));
    // Other requests in the log are not counted, only those for the model list.
    if (entry["url"].get<std::string>().starts_with("/api/model")) {
      ++listings;
      EXPECT_EQ(entry["url"], "/api/model?" + query(m_temp.path()));
    }
  }
  // One answer is not enough for the probe: it asks again and returns the list once two answers
  // match.
  EXPECT_EQ(listings, 2u) << "two listings in a row that agree";
  pid_t pid = server_pid();
  ASSERT_GT(pid, 0);
  // The process may still be on its way out when the probe returns, so its end is awaited and not
  // checked just once.
  EXPECT_TRUE(runtime::test::eventually([&] { return engine::test::not_running(pid); }));
}

TEST_F(ModelsTest, AnEmptyListIsTakenOnlyAfterTheSettleLimit) {
  // Taken before the server starts, so the time measured covers the whole probe. Only a lower
  // bound is checked, which keeps a slow machine from failing the test.
  auto started = std::chrono::steady_clock::now();
  Result<json::Value> listed = probe(fake({{"FAKE_OPENCODE_MODELS", "[]"}}));
  ASSERT_TRUE(listed) << listed.error().message;
  EXPECT_EQ(*listed, json::Value::array());
  // Two equal empty answers, 50 ms apart, would otherwise be accepted like any stable list; an
  // empty one has to wait out the full 600 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - started, m_settings->settle_limit);
}

TEST_F(ModelsTest, FailuresTable) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> switches;
    std::chrono::seconds limit;
    std::string text;
    bool prefix;
    const char* why;
  };
  // The 45 s rows must fail for their own reason well before the limit, while the 2 s row runs
  // into it and shows the number in its message. The second row compares only the start of the
  // text, because the port at its end differs from run to run.
  const Case cases[] = {
      {{{"FAKE_OPENCODE_MODELS", R"({"a":1})"}}, 45s, "OpenCode did not list its models (200): no details", false,
       "an object is not a list"},
      {{{"FAKE_OPENCODE_INFO", "401"}}, 45s, "opencode server listening on http://127.0.0.1:", true,
       "a refused password: the last output line"},
      {{{"FAKE_OPENCODE_ANNOUNCE", "none"}}, 2s, "OpenCode's server did not answer within 2 seconds.", false,
       "no port ever"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    m_settings->probe_limit = c.limit;
    // Without this, a server that failed to write its pid would leave the previous row's pid in
    // place, and that process is already gone, so the check below would pass wrongly.
    std::filesystem::remove(m_temp / "pid");
    Result<json::Value> listed = probe(fake(c.switches));
    ASSERT_FALSE(listed) << json::dump(*listed);
    if (c.prefix)
      EXPECT_THAT(listed.error().message, StartsWith(c.text));
    else
      EXPECT_EQ(listed.error().message, c.text);
    pid_t pid = server_pid();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(runtime::test::eventually([&] { return engine::test::not_running(pid); }))
        << "the server is ended whatever the outcome";
  }
}

// A refusal of the listing ends the probe at the first answer, whatever the
// status: the server is asked once and the check reports the status.
TEST_F(ModelsTest, AListingRefusedWithAnyStatusEndsTheProbeAtOnce) {
  for (std::string_view status : {"503", "401", "500"}) {
    SCOPED_TRACE(status);
    // The log is shared by the three rounds through the folder, so it is removed to count only
    // this round's requests.
    std::filesystem::remove(m_temp / "requests.log");
    Result<json::Value> listed = probe(fake({{"FAKE_OPENCODE_MODEL_STATUS", std::string(status)}}));
    ASSERT_FALSE(listed) << json::dump(*listed);
    EXPECT_EQ(listed.error().message, "OpenCode did not list its models (" + std::string(status) + "): models unavailable");
    std::ifstream log(m_temp / "requests.log");
    std::size_t listings = 0;
    for (std::string text; std::getline(log, text);)
      listings += MUST(json::parse(text))["url"].get<std::string>().starts_with("/api/model");
    EXPECT_EQ(listings, 1u) << "the refused listing is not asked again";
  }
}

TEST_F(ModelsTest, AServerThatEndsBeforeAnsweringIsExplainedByItsLastLine) {
  struct Case {
    std::string script;
    std::string text;
  };
  // The last output line is passed on with its leading blanks. A line that shows the password must
  // not reach the message, so the third script gets the same fixed text as the one that prints
  // nothing.
  const Case cases[] = {
      {"echo first; echo '  the last words'; exit 1", "  the last words"},
      {"exit 1", std::string(k_probe_exited)},
      {"printf 'server password: x\\n'; exit 1", std::string(k_probe_exited)},
  };
  for (const Case& c : cases) {
    process::Command command;
    command.program = "/bin/sh";
    command.arg("-c").arg(c.script);
    Result<json::Value> listed = probe(command);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().message, c.text) << c.script;
  }
  // Here the start itself fails, so there is no output to quote and the message carries the
  // system's error text instead.
  process::Command missing;
  missing.program = m_temp / "no-such-opencode";
  Result<json::Value> listed = probe(missing);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().message, "Could not start OpenCode: No such file or directory");
}

// The real OpenCode 2, pinned and installed by scripts/setup, offline against
// the fake model server: its catalogue holds the provider its configuration
// adds.
TEST_F(ModelsTest, RealOpenCodeTwoListsItsCatalogueWithTheConfiguredProvider) {
  const std::filesystem::path program =
      std::filesystem::path(TAVROLITH_AGENTS_DIR) / "opencode2/node_modules/.bin/opencode";
  TAVROLITH_NEED_PROGRAM(program);
  TAVROLITH_NEED_MODEL_SERVER();
  // Has to run before the configuration is written, since the file contains its address.
  engine::test::FakeModelServer model_server(m_temp / "model-requests.log");
  ASSERT_TRUE(model_server.running()) << model_server.failure();
  const std::filesystem::path home = m_temp / "home";
  std::filesystem::create_directories(home / "config/opencode");
  // The stream is a temporary and closes at the end of this statement, so the file is complete
  // before OpenCode is started.
  std::ofstream(home / "config/opencode/opencode.json")
      << R"({"provider":{"mock":{"npm":"@ai-sdk/openai-compatible","name":"Mock","options":{"baseURL":")"
      << model_server.base_url()
      << R"(/v1","apiKey":"mock"},"models":{"mock-model":{"name":"Mock Model"}}}},"model":"mock/mock-model",)"
      << R"("autoupdate":false,"share":"disabled"})";
  process::Command command =
      providers::probe_at(protocol::Provider::Opencode, program, m_temp.path(), providers::Probe::Check);
  for (const std::string& entry : engine::test::isolated_home(home)) {
    // Splits at the first equals sign, so a value that contains further ones stays whole.
    std::size_t equals = entry.find('=');
    command.set_env(entry.substr(0, equals), entry.substr(equals + 1));
  }
  // An empty list is accepted only after this limit, so the real program has five seconds, not 600
  // ms, to fill its catalogue.
  m_settings->settle_limit = std::chrono::seconds(5);
  Result<json::Value> listed = probe(command);
  ASSERT_TRUE(listed) << listed.error().message;
  ASSERT_TRUE(listed->is_array());
  // The list may hold other models too, so the configured one is searched for instead of expected
  // at a fixed place. Reading with a default lets entries without these members pass by.
  bool mock = false;
  for (const json::Value& model : *listed)
    mock = mock || (model.value("providerID", "") == "mock" && model.value("id", "") == "mock-model");
  EXPECT_TRUE(mock) << json::dump(*listed).substr(0, 2000);
  EXPECT_FALSE(catalog::opencode(*listed).empty()) << "the catalogue reads the list";
}

}  // namespace
}  // namespace engine::opencode
