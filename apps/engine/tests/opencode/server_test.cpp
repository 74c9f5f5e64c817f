// The launch of an OpenCode server: its password, its announced port and the
// lines that would show its password.
#include "engine/opencode/server.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace engine::opencode {
namespace {

TEST(ServerTest, ListeningFindsOnlyALoopbackPortAfterTheFirstMarker) {
  struct Case {
    std::string line;
    std::optional<std::uint16_t> port;
    const char* why;
  };
  const Case cases[] = {
      {"server listening on http://127.0.0.1:4096", 4096, "the plain announcement"},
      {"opencode server listening on http://127.0.0.1:4096\n", 4096, "text before it, a line end after it"},
      {"SERVER LISTENING ON HTTP://LOCALHOST:4096/", 4096, "letter case does not matter"},
      {"server listening on      http://127.0.0.1:4096", 4096, "several blanks"},
      {"server listening onhttp://127.0.0.1:4096", 4096, "no blank at all"},
      {"server listening on \t http://127.0.0.1:4096 (press ctrl-c)", 4096, "a note after the address"},
      {"server listening on http://127.0.0.1:4096abc", 4096, "characters after the digits"},
      {"server listening on http://127.0.0.1:4096/api", 4096, "a path after the port"},
      {"server listening on http://localhost:65535", 65535, "the largest port"},
      {"server listening on http://127.0.0.1:1", 1, "the smallest port"},
      {"server listening on http://127.0.0.1:abc", std::nullopt, "no digits"},
      {"server listening on http://127.0.0.1:0", std::nullopt, "port 0"},
      {"server listening on http://127.0.0.1:65536", std::nullopt, "past the largest port"},
      {"server listening on http://127.0.0.1:99999999999999999999", std::nullopt, "a run that overflows"},
      {"server listening on http://127.0.0.1:", std::nullopt, "an empty port"},
      {"server listening on http://127.0.0.1", std::nullopt, "no port part"},
      {"server listening on http://0.0.0.0:4096", std::nullopt, "a wildcard host"},
      {"server listening on http://[::1]:4096", std::nullopt, "an IPv6 host"},
      {"server listening on http://user@127.0.0.1:4096", std::nullopt, "user information"},
      {"server listening on https://127.0.0.1:4096", std::nullopt, "another scheme"},
      {"listening at http://127.0.0.1:4096", std::nullopt, "no marker"},
      {"server listening on soon; server listening on http://127.0.0.1:4096", std::nullopt,
       "only the first marker counts"},
      {"", std::nullopt, "an empty line"},
      {"server listening on \xff\xfe", std::nullopt, "bytes that are not UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(listening(c.line), c.port) << c.line;
  }
}

TEST(ServerTest, PasswordLinesAreRecognisedAfterLeadingWhiteSpaceOnly) {
  struct Case {
    std::string line;
    bool shows;
  };
  const Case cases[] = {
      {"server password: abc", true},      {"   \tserver password abc", true}, {"server password", true},
      {"Server password: abc", false},     {"the server password is", false}, {"", false},
      {"server passwor", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shows_password(c.line), c.shows) << c.line;
}

TEST(ServerTest, PrepareAddsThePortAndOneFreshPasswordInBothVariables) {
  std::set<std::string> passwords;
  for (int i = 0; i < 20; ++i) {
    process::Command command;
    command.program = "opencode";
    command.arg("serve").arg("--hostname=127.0.0.1");
    Result<Server> server = prepare(command);
    ASSERT_TRUE(server) << server.error().message;
    const std::string& password = server->password();
    EXPECT_EQ(password.size(), k_password_length);
    EXPECT_EQ(password.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos)
        << password;
    EXPECT_EQ(command.arguments, (std::vector<std::string>{"serve", "--hostname=127.0.0.1", "--port=0"}));
    EXPECT_EQ(command.environment["OPENCODE_PASSWORD"], password);
    EXPECT_EQ(command.environment["OPENCODE_SERVER_PASSWORD"], password);
    passwords.insert(password);
  }
  EXPECT_EQ(passwords.size(), 20u) << "no two launches share a password";
}

TEST(ServerTest, ListenersSendEveryAnnouncedPortInOrderAndOutliveTheServer) {
  process::Command command;
  Result<Server> prepared = prepare(command);
  ASSERT_TRUE(prepared);
  std::optional<Server> server(std::move(*prepared));
  runtime::Receiver<std::uint16_t> ports = server->take_ports();
  Listener from_output = server->listener();
  Listener from_errors = server->listener();
  from_output("starting up");
  from_errors("server listening on http://127.0.0.1:5000");
  from_output("server listening on http://localhost:6000");
  server.reset();
  from_errors("server listening on http://127.0.0.1:7000");
  EXPECT_EQ(ports.try_recv(), 5000);
  EXPECT_EQ(ports.try_recv(), 6000);
  EXPECT_EQ(ports.try_recv(), 7000);
  EXPECT_FALSE(ports.try_recv());
}

}  // namespace
}  // namespace engine::opencode
