// A temporary HOME and data folder for one test, set in the process's
// environment while the value lives and removed with everything in them
// afterwards. GoogleTest-free.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "base/panic.h"
#include "base/system.h"

namespace desktop::testing {

// Move-less: one per test, on the test's own stack. Sets HOME,
// TAVROLITH_DATA_DIR, TMPDIR and XDG_RUNTIME_DIR (a private folder, so a forced setup's
// throw-away folder lands where the test can see it) and puts the old values
// back when dropped.
class TempState {
 public:
  TempState() {
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    m_root = base::system::mkdtemp((error ? std::filesystem::path("/tmp") : temp) / "tavrolith-desktop-XXXXXX")
                 .value_or(std::filesystem::path());
    if (m_root.empty())
      base::panic("no temporary folder for the test's state");
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(data());
    std::filesystem::create_directories(runtime());
    std::filesystem::create_directories(tmp());
    std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all);
    swap("TMPDIR", tmp().string(), m_tmp);
    swap("HOME", home().string(), m_home);
    swap("TAVROLITH_DATA_DIR", data().string(), m_data);
    swap("XDG_RUNTIME_DIR", runtime().string(), m_runtime);
  }
  TempState(const TempState&) = delete;
  TempState& operator=(const TempState&) = delete;
  ~TempState() {
    restore("HOME", m_home);
    restore("TAVROLITH_DATA_DIR", m_data);
    restore("XDG_RUNTIME_DIR", m_runtime);
    restore("TMPDIR", m_tmp);
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }

  const std::filesystem::path& root() const { return m_root; }
  std::filesystem::path home() const { return m_root / "home"; }
  std::filesystem::path data() const { return m_root / "data"; }
  std::filesystem::path runtime() const { return m_root / "runtime"; }
  std::filesystem::path tmp() const { return m_root / "tmp"; }

 private:
  static void swap(const char* name, const std::string& value, std::optional<std::string>& old) {
    if (const char* current = std::getenv(name))
      old = current;
    ::setenv(name, value.c_str(), 1);
  }
  static void restore(const char* name, const std::optional<std::string>& old) {
    if (old)
      ::setenv(name, old->c_str(), 1);
    else
      ::unsetenv(name);
  }

  std::filesystem::path m_root;
  std::optional<std::string> m_home;
  std::optional<std::string> m_data;
  std::optional<std::string> m_runtime;
  std::optional<std::string> m_tmp;
};

}  // namespace desktop::testing
