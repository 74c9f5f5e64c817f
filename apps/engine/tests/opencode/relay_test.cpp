// The relay against our fake OpenCode server as a real child process: the
// server check, the driver's requests, the event stream with its losses and
// reconnections, back-pressure, and the server's own output.
#include <signal.h>

#include <fstream>
#include <sstream>

#include <gmock/gmock.h>

#include "engine/opencode/event_cutter.h"
#include "opencode/relay_fixture.h"
#include "support/processes.h"

namespace engine::opencode::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

json::Value request(json::Value id, std::string method, std::string path) {
  return json::Value{{"id", std::move(id)}, {"method", std::move(method)}, {"path", std::move(path)}};
}

json::Value line(std::string_view kind) { return json::Value{{"transport", kind}}; }

json::Value line(std::string_view kind, std::string_view error) {
  return json::Value{{"transport", kind}, {"error", error}};
}

std::vector<json::Value> read_log(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<json::Value> entries;
  for (std::string text; std::getline(in, text);)
    entries.push_back(MUST(json::parse(text)));
  return entries;
}

// Shrinks the event stream's waits so that losses play out quickly.
void quick_reconnects(Settings& settings) {
  settings.reconnect_delays = {50ms, 50ms, 50ms, 50ms, 50ms};
}

TEST(RelayTest, AFailedServerCheckIsTheOnlyBridgeLineThenTheStreamEnds) {
  struct Case {
    const char* info;
    std::string_view text;
  };
  const Case cases[] = {{"401", k_password_rejected}, {"404", k_too_old}, {"text", k_too_old}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    RelayHarness relay;
    relay.start({{"FAKE_OPENCODE_INFO", c.info}});
    relay.write(request(1, "GET", "/api/echo"));
    EXPECT_EQ(relay.next_bridge_line(), line("failed", c.text));
    EXPECT_FALSE(relay.next_bridge_line()) << "the waiting request is never answered; the stream ends";
    for (const std::string& seen : relay.seen())
      EXPECT_THAT(seen, Not(HasSubstr(relay.m_password)));
  }
}

TEST(RelayTest, RequestLinesAreCheckedThenAnsweredInOrder) {
  RelayHarness relay;
  relay.m_settings->request_limit = 1s;
  relay.start();
  const json::Value not_found = json::Value{{"message", "no route for /api/"}};
  const json::Value wrapped = json::Value{{"data", json::Value::array({1, 2})}};
  struct Case {
    std::string request;
    json::Value answer;
    const char* why;
  };
  const Case cases[] = {
      {R"({"id":1,"method":"get","path":"/api/echo"})",
       json::Value{{"transport", "http"}, {"id", 1}, {"error", k_unknown_method}}, "a lower-case method"},
      {R"({"id":2,"method":"PUT","path":"/api/echo"})",
       json::Value{{"transport", "http"}, {"id", 2}, {"error", k_unknown_method}}, "PUT"},
      {R"({"id":3,"method":"PUT","path":"/elsewhere"})",
       json::Value{{"transport", "http"}, {"id", 3}, {"error", k_unknown_method}}, "the method is checked first"},
      {R"({"id":4,"method":"GET","path":"/api"})",
       json::Value{{"transport", "http"}, {"id", 4}, {"error", k_outside_api}}, "the path before the slash"},
      {R"({"id":5,"method":"GET","path":"/apix/echo"})",
       json::Value{{"transport", "http"}, {"id", 5}, {"error", k_outside_api}}, "another letter after api"},
      {R"({"id":6,"method":"GET","path":"api/echo"})",
       json::Value{{"transport", "http"}, {"id", 6}, {"error", k_outside_api}}, "no leading slash"},
      {R"({"id":"crlf","method":"GET","path":"/api/echo HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET /api/echo"})",
       json::Value{{"transport", "http"}, {"id", "crlf"}, {"error", k_outside_api}},
       "a path that would add headers"},
      {R"({"id":7,"method":"GET","path":"/api/"})",
       json::Value{{"transport", "http"}, {"id", 7}, {"status", 404}, {"body", not_found}}, "/api/ alone is sent"},
      {R"({"method":"GET","path":"/api","id":null})",
       json::Value{{"transport", "http"}, {"id", nullptr}, {"error", k_outside_api}}, "a null id"},
      {R"({"method":"GET","path":"/api"})",
       json::Value{{"transport", "http"}, {"id", nullptr}, {"error", k_outside_api}}, "no id"},
      {R"({"id":"s","method":"GET","path":"/api"})",
       json::Value{{"transport", "http"}, {"id", "s"}, {"error", k_outside_api}}, "a string id is echoed"},
      {R"([1,2])", json::Value{{"transport", "http"}, {"id", nullptr}, {"error", k_unknown_method}},
       "not an object"},
      {R"({"id":8,"method":"POST","path":"/api/echo","body":null})",
       json::Value{{"transport", "http"},
                   {"id", 8},
                   {"status", 200},
                   {"body", {{"method", "POST"}, {"url", "/api/echo"}, {"contentType", nullptr}, {"body", nullptr}}}},
       "a null body sends nothing"},
      {R"({"id":9,"method":"PATCH","path":"/api/echo/a%2Fb?x=1","body":{}})",
       json::Value{{"transport", "http"},
                   {"id", 9},
                   {"status", 200},
                   {"body",
                    {{"method", "PATCH"},
                     {"url", "/api/echo/a%2Fb?x=1"},
                     {"contentType", "application/json"},
                     {"body", json::Value::object()}}}},
       "an empty object is sent, the target unchanged"},
      {R"({"id":10,"method":"GET","path":"/api/fake/slow?ms=10","timeout":0})",
       json::Value{{"transport", "http"}, {"id", 10}, {"error", k_no_answer_in_time}}, "a timeout of 0"},
      {R"({"id":11,"method":"GET","path":"/api/fake/slow?ms=1500","timeout":2.5})",
       json::Value{{"transport", "http"}, {"id", 11}, {"error", k_no_answer_in_time}}, "a fraction: the default"},
      {R"({"id":12,"method":"GET","path":"/api/fake/slow?ms=1500","timeout":"5"})",
       json::Value{{"transport", "http"}, {"id", 12}, {"error", k_no_answer_in_time}}, "digits: the default"},
      {R"({"id":13,"method":"GET","path":"/api/fake/slow?ms=1500","timeout":-1})",
       json::Value{{"transport", "http"}, {"id", 13}, {"error", k_no_answer_in_time}}, "negative: the default"},
      {R"({"id":14,"method":"GET","path":"/api/fake/slow?ms=1500","timeout":3})",
       json::Value{{"transport", "http"}, {"id", 14}, {"status", 200}, {"body", {{"slept", 1500}}}},
       "its own limit"},
      {R"({"id":15,"method":"DELETE","path":"/api/fake/status?code=404"})",
       json::Value{{"transport", "http"}, {"id", 15}, {"status", 404}, {"body", nullptr}}, "404, empty body"},
      {R"({"id":16,"method":"GET","path":"/api/fake/status?code=204"})",
       json::Value{{"transport", "http"}, {"id", 16}, {"status", 204}, {"body", nullptr}}, "204"},
      {R"({"id":17,"method":"GET","path":"/api/fake/status?code=200&text=%7B%22data%22%3A%5B1%2C2%5D%7D"})",
       json::Value{{"transport", "http"}, {"id", 17}, {"status", 200}, {"body", json::Value::array({1, 2})}},
       "data unwrapped"},
      {R"({"id":18,"method":"GET","path":"/api/fake/status?code=404&text=%7B%22data%22%3A%5B1%2C2%5D%7D"})",
       json::Value{{"transport", "http"}, {"id", 18}, {"status", 404}, {"body", wrapped}}, "data kept on 404"},
      {R"({"id":19,"method":"GET","path":"/api/fake/status?code=200&text=just%20words"})",
       json::Value{{"transport", "http"}, {"id", 19}, {"status", 200}, {"body", "just words"}}, "plain text"},
      {R"({"id":20,"method":"GET","path":"/api/fake/big?bytes=16777216","timeout":120})",
       json::Value{{"transport", "http"}, {"id", 20}, {"status", 200}, {"body", std::string(16777214, 'a')}},
       "exactly 16 MiB"},
  };
  // Not JSON at all: no answer, and the next line is still handled.
  relay.write_raw("\nnot json\n{\"id\":\n");
  for (const Case& c : cases)
    relay.write_raw(c.request + "\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::optional<json::Value> answer = relay.next_of("http");
    ASSERT_TRUE(answer);
    EXPECT_TRUE(*answer == c.answer) << json::dump(*answer).substr(0, 400) << "\nexpected "
                                     << json::dump(c.answer).substr(0, 400);
  }
  relay.write_raw(R"({"id":21,"method":"GET","path":"/api/fake/big?bytes=16777217"})" "\n");
  std::optional<json::Value> too_big = relay.next_of("http");
  ASSERT_TRUE(too_big);
  EXPECT_TRUE((*too_big).contains("error")) << "a body of 16 MiB and one byte fails";
  EXPECT_FALSE((*too_big).contains("status"));

  // Every request carried the same headers, in order, and the password.
  bool any = false;
  for (const json::Value& entry : read_log(relay.log())) {
    EXPECT_TRUE(entry["authorized"].get<bool>());
    const std::string& url = entry["url"].get_ref<const std::string&>();
    if (!url.starts_with("/api/echo"))
      continue;
    any = true;
    json::Value expected = json::Value::array({"Host", "Authorization", "Connection"});
    if (entry["body"] != "")
      expected = json::Value::array({"Host", "Authorization", "Connection", "Content-Type", "Content-Length"});
    EXPECT_EQ(entry["headers"], expected) << url;
  }
  EXPECT_TRUE(any);
}

TEST(RelayTest, TheEventStreamGreetsOnceAndEventsKeepFlowingDuringASlowRequest) {
  RelayHarness relay;
  relay.start();
  relay.write(request(1, "GET", "/api/fake/slow?ms=1500"));
  std::optional<json::Value> first = relay.next_bridge_line();
  EXPECT_EQ(first, line("ready")) << "no event before the greeting";
  std::optional<json::Value> connected = relay.next_bridge_line();
  ASSERT_TRUE(connected);
  EXPECT_EQ((*connected)["event"]["type"], "server.connected");
  // The slow request holds the request loop; events still come.
  json::Value events = {{"events", json::Value::array({{{"type", "session.updated"}, {"n", 1}}})}};
  Result<Answer> emitted = relay.direct(Method::Post, "/api/fake/emit", events);
  ASSERT_TRUE(emitted) << emitted.error().message;
  std::optional<json::Value> during = relay.next_bridge_line();
  ASSERT_TRUE(during);
  EXPECT_EQ((*during)["transport"], "event") << json::dump(*during);
  EXPECT_EQ((*during)["event"]["type"], "session.updated");
  std::optional<json::Value> answer = relay.next_bridge_line();
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["id"], 1) << "the slow answer comes after the event";
}

TEST(RelayTest, EventStreamLossesAndReconnections) {
  struct Case {
    const char* plan;
    std::vector<json::Value> lines;
    const char* why;
  };
  const std::string refused = "OpenCode refused its event stream (503 Service Unavailable).";
  const Case cases[] = {
      {"503", {line("failed", refused)}, "the first stream is refused"},
      {"comment", {line("ready"), line("lost", k_stream_closed), line("reconnected")},
       "a comment counts as data"},
      {"drop", {line("ready"), line("lost", k_stream_closed), line("reconnected")}, "a lost stream reconnects"},
      {"drop,503,503,503,503,drop", {line("ready"), line("lost", k_stream_closed), line("reconnected"),
                                      line("lost", k_stream_closed), line("reconnected")},
       "four failed attempts, then a fifth that works, lost again, reconnected again"},
      {"drop,503,503,503,503,503",
       {line("ready"), line("lost", k_stream_closed), line("failed", std::string(k_stream_gone) + refused)},
       "five failed attempts give up"},
      {"silent", {line("failed", k_stream_silent)}, "the first stream sends nothing"},
      {"hang", {line("failed", k_stream_not_opened)}, "the first stream never opens"},
      {"drop,hang,silent,503,hang,503",
       {line("ready"), line("lost", k_stream_closed),
        line("failed", std::string(k_stream_gone) + refused)},
       "attempts that fail in every way count alike"},
      {"huge", {line("ready"), line("lost", k_event_too_large), line("reconnected")}, "an event past 8 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RelayHarness relay;
    quick_reconnects(*relay.m_settings);
    // Short enough for the cases that wait them out, long enough for a
    // loaded machine to deliver a stream's first event in time.
    relay.m_settings->open_limit = 3s;
    relay.m_settings->read_limit = 3s;
    relay.start({{"FAKE_OPENCODE_EVENT_PLAN", c.plan}, {"FAKE_OPENCODE_HEARTBEAT_MS", "100"}});
    for (const json::Value& expected : c.lines) {
      std::optional<json::Value> got;
      do {
        got = relay.next_bridge_line();
      } while (got && (*got)["transport"] == "event");
      ASSERT_TRUE(got) << "expected " << json::dump(expected);
      EXPECT_EQ(*got, expected);
    }
  }
}

TEST(RelayTest, ASilentStreamIsLostAndReopened) {
  RelayHarness relay;
  relay.m_settings->read_limit = 1500ms;
  quick_reconnects(*relay.m_settings);
  relay.start({{"FAKE_OPENCODE_HEARTBEAT_MS", "60000"}});
  EXPECT_EQ(relay.next_of("ready"), line("ready"));
  EXPECT_EQ(relay.next_of("lost"), line("lost", k_stream_silent));
  EXPECT_EQ(relay.next_of("reconnected"), line("reconnected"));
}

TEST(RelayTest, AReaderThatStopsHoldsTheStreamBackAndLosesNothing) {
  RelayHarness relay;
  relay.start();
  ASSERT_EQ(relay.next_of("ready"), line("ready"));
  constexpr int count = 6000;
  // About 2 MiB of lines, far more than the pipe's 1 MiB and the queue's 256
  // lines, while the test reads nothing.
  Result<Answer> burst =
      relay.direct(Method::Post, "/api/fake/burst", json::Value{{"count", count}, {"pad", 300}});
  ASSERT_TRUE(burst) << burst.error().message;
  std::this_thread::sleep_for(500ms);
  int expected = 0;
  while (expected < count) {
    std::optional<json::Value> next = relay.next_bridge_line();
    ASSERT_TRUE(next);
    if ((*next)["transport"] != "event" || (*next)["event"]["type"] != "fake.burst")
      continue;
    ASSERT_EQ((*next)["event"]["properties"]["n"], expected);
    ++expected;
  }
}

TEST(RelayTest, TheServersOutputReachesTheDriverWithoutItsPassword) {
  RelayHarness relay;
  relay.start({{"FAKE_OPENCODE_SHOW_PASSWORD", "1"}, {"FAKE_OPENCODE_NOISE", "1"}});
  relay.write(request(1, "GET", "/api/echo"));
  std::optional<json::Value> answer = relay.next_of("http");
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["status"], 200);
  std::vector<std::string> own;
  for (const std::string& seen : relay.seen()) {
    EXPECT_THAT(seen, Not(HasSubstr(relay.m_password)));
    EXPECT_THAT(seen, Not(HasSubstr("server password")));
    if (!seen.starts_with("{"))
      own.push_back(seen);
  }
  ASSERT_EQ(own.size(), 2u);
  EXPECT_EQ(own[0], "no\xef\xbf\xbd\xef\xbf\xbdise") << "output that is not UTF-8 arrives replaced";
  EXPECT_THAT(own[1], HasSubstr("server listening on http://127.0.0.1:"));
}

TEST(RelayTest, APortAnnouncedOnStandardErrorIsFoundThere) {
  RelayHarness relay;
  relay.start({{"FAKE_OPENCODE_ANNOUNCE", "stderr"}, {"FAKE_OPENCODE_SHOW_PASSWORD", "1"}});
  relay.write(request(1, "GET", "/api/echo"));
  std::optional<json::Value> answer = relay.next_of("http");
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["status"], 200);
}

TEST(RelayTest, WithoutAPortTheRelayForwardsOutputUntilTheDriverLeaves) {
  RelayHarness relay;
  relay.start({{"FAKE_OPENCODE_ANNOUNCE", "none"}, {"FAKE_OPENCODE_NOISE", "1"}});
  relay.write(request(1, "GET", "/api/echo"));
  std::optional<std::string> own = relay.read_line();
  ASSERT_TRUE(own);
  EXPECT_EQ(*own, "no\xef\xbf\xbd\xef\xbf\xbdise");
  relay.close_input();
  EXPECT_FALSE(relay.read_line()) << "the driver closed its side: the relay ends, nothing answered";
}

TEST(RelayTest, AServerThatExitsEndsTheStreamAfterWhatWasQueued) {
  RelayHarness relay;
  relay.start();
  relay.write(request(1, "POST", "/api/fake/exit"));
  std::optional<json::Value> answer = relay.next_of("http");
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["status"], 200);
  while (relay.read_line()) {
  }
  SUCCEED() << "the end of the stream came after the server exited";
}

}  // namespace
}  // namespace engine::opencode::test
