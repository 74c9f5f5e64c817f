// The random source on a system that lacks the getrandom call: a child
// process whose seccomp filter answers that call with ENOSYS (as an old
// kernel does) still gets its bytes, from the kernel's random device.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/system.h"

namespace base::system {
namespace {

// Makes the listed calls fail with their error number from now on, in this
// process only. False when the filter cannot be installed.
bool refuse_calls(const std::vector<std::pair<int, int>>& calls) {
  std::vector<sock_filter> program;
  program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
  program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0));
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  for (const auto& [call, error] : calls) {
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 1));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

TEST(RandomSource, FallsBackToTheRandomDeviceWithoutTheCall) {
  struct Case {
    const char* why;
    std::vector<std::pair<int, int>> refused;
    // What the child reports through its pipe: "ok" or the error text.
    std::string outcome;
  };
  const Case cases[] = {
      {"the call is there", {}, "ok"},
      {"the call is missing", {{SYS_getrandom, ENOSYS}}, "ok"},
      {"the call is missing and the device cannot be opened",
       {{SYS_getrandom, ENOSYS}, {SYS_openat, EACCES}, {SYS_open, EACCES}},
       "open /dev/urandom: Permission denied"},
      {"the call fails otherwise: no fallback hides it", {{SYS_getrandom, EPERM}},
       "getrandom: Operation not permitted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(report[0]);
      std::string said;
      if (!refuse_calls(c.refused)) {
        said = "no filter";
      } else {
        // Two draws that agree in all 64 bytes would mean no randomness.
        std::array<std::byte, 64> first{}, second{};
        Result<void> a = getrandom(first);
        Result<void> b = a ? getrandom(second) : Result<void>();
        if (!a)
          said = a.error().message;
        else if (!b)
          said = b.error().message;
        else
          said = first == second ? "the same bytes twice" : "ok";
      }
      (void)!::write(report[1], said.data(), said.size());
      ::_exit(0);
    }
    ::close(report[1]);
    std::string said;
    char buffer[256];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;)
      said.append(buffer, static_cast<std::size_t>(got));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(said, c.outcome);
  }
}

}  // namespace
}  // namespace base::system
