// A stand-in for the desktop's file manager on a test's private bus: it
// owns org.freedesktop.FileManager1 and records the URIs of every
// "ShowItems" call.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

namespace fendrel::dbus {
class BusLoop;
}

namespace fendrel::testing {

// Threading: the test's thread drives it; it answers on a thread of its own.
class FakeFileManager {
 public:
  // Connects to the bus at `address` and, once this returns, serves
  // "ShowItems" at "/org/freedesktop/FileManager1".
  static base::Result<FakeFileManager> start(const std::string& address);

  FakeFileManager(FakeFileManager&&) noexcept;
  FakeFileManager& operator=(FakeFileManager&&) noexcept;
  ~FakeFileManager();

  // The URIs of each call, in order.
  std::vector<std::vector<std::string>> shown() const;

 private:
  struct Shared;
  FakeFileManager(std::shared_ptr<Shared> shared, std::unique_ptr<dbus::BusLoop> loop);

  std::shared_ptr<Shared> m_shared;
  std::unique_ptr<dbus::BusLoop> m_loop;
};

}  // namespace fendrel::testing
