// An environment variable set, or unset, for one scope, with what it held
// put back at the end.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace fendrel::test {

class ScopedVariable {
 public:
  // Sets `name` to `value`, or unsets it when `value` is null.
  ScopedVariable(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name))
      m_old = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable() {
    if (m_old)
      ::setenv(m_name, m_old->c_str(), 1);
    else
      ::unsetenv(m_name);
  }

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

}  // namespace fendrel::test
