// Runs a piece of a test as a user whom file permissions bind. Under the
// superuser, whom no permission stops, the piece runs in a forked child that
// has dropped to the user "nobody" (group "nogroup", no other groups), and
// every GoogleTest failure it meets is reported in the parent; under any
// other user it runs in the test's own process. The piece makes what it
// needs itself (a temporary folder, its files): the test's own folders
// belong to the superuser and stay closed to the child.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/result.h"
#include "base/system.h"

namespace base::test {

namespace unprivileged_detail {

// Writes each failed assertion of the child to the parent, one text ended
// by a NUL byte each.
class FailureForwarder final : public ::testing::EmptyTestEventListener {
 public:
  explicit FailureForwarder(int fd) : m_fd(fd) {}
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (!result.failed())
      return;
    std::string text = std::string(result.file_name() ? result.file_name() : "(unknown file)") + ":" +
                       std::to_string(result.line_number()) + ": " + result.message();
    text.push_back('\0');
    static_cast<void>(system::write_all(m_fd, text));
  }

 private:
  int m_fd;
};

}  // namespace unprivileged_detail

inline void as_unprivileged(const std::function<void()>& body) {
  if (::geteuid() != 0) {
    body();
    return;
  }
  const passwd* user = ::getpwnam("nobody");
  ASSERT_NE(user, nullptr) << "this system has no user nobody to run the case as";
  const uid_t uid = user->pw_uid;
  gid_t gid = user->pw_gid;
  if (const group* found = ::getgrnam("nogroup"))
    gid = found->gr_gid;
  system::Pipe report = MUST(system::pipe2());
  const pid_t pid = MUST(system::fork());
  if (pid == 0) {
    report.read.reset();
    // Groups first: once the user is dropped, they cannot be changed.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
      std::_Exit(126);
    // Changing the user makes the process undumpable, which closes its own
    // /proc files to it; the sanitizers read them.
    static_cast<void>(::prctl(PR_SET_DUMPABLE, 1));
    if (::geteuid() == 0)
      std::_Exit(126);
    const char* temporary = std::getenv("TMPDIR");
    if (temporary == nullptr || ::access(temporary, W_OK | X_OK) != 0)
      ::setenv("TMPDIR", "/tmp", 1);
    ::testing::UnitTest::GetInstance()->listeners().Append(
        new unprivileged_detail::FailureForwarder(report.write.get()));
    try {
      body();
    } catch (...) {
      std::_Exit(125);
    }
    // _Exit skips the parent's copies of GoogleTest's buffers and handlers.
    std::_Exit(0);
  }
  report.write.reset();
  const std::string failures = MUST(system::read_all(report.read.get()));
  const int status = MUST(system::waitpid(pid)).status;
  std::string_view rest = failures;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\0');
    ADD_FAILURE() << "as nobody: " << rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the case run as nobody ended with status " << status
      << (WIFEXITED(status) && WEXITSTATUS(status) == 126 ? " (the user could not be dropped)" : "");
}

}  // namespace base::test
