// Private X servers for window tests: each picks its own display and goes
// away with its handle.
#include "fendrel/testing/xvfb_server.h"

#include <gtest/gtest.h>

#include <utility>

#include "base/system.h"
#include "fendrel/testing/x11/x_client.h"

namespace fendrel::testing {
namespace {

TEST(XvfbServer, TwoServersRunSideBySideAndStopWithTheirHandles) {
  auto first = XvfbServer::start();
  ASSERT_TRUE(first) << first.error().message;
  auto second = XvfbServer::start();
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_NE(first->display_name(), second->display_name());
  EXPECT_EQ(first->display_name().front(), ':');
  EXPECT_TRUE(XClient::connect(first->display_name()));
  EXPECT_TRUE(XClient::connect(second->display_name()));

  std::string name = second->display_name();
  pid_t pid = second->pid();
  XvfbServer moved = std::move(*second);
  EXPECT_EQ(moved.display_name(), name);
  EXPECT_EQ(moved.pid(), pid);
  { XvfbServer gone = std::move(moved); }
  // The display number may already serve a server of a parallel test, so
  // the process itself is asked: it has ended and been reaped.
  EXPECT_FALSE(base::system::kill(pid, 0)) << "the server ended with its last handle";
}

}  // namespace
}  // namespace fendrel::testing
