// A stand-in for the desktop portal's file chooser on a test's private bus:
// it owns the portal's name, records every "OpenFile" call, names the
// request object as the real portal does, and answers on it with the
// "Response" the test chose.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "fendrel/dbus/value.h"

namespace fendrel::dbus {
class BusLoop;
}
namespace sdbus {
class MethodCall;
}

namespace fendrel::testing {

// Threading: the test's thread drives it; the portal answers on a thread
// of its own, so a test can await replies on the UI thread meanwhile.
class FakeFileChooser {
 public:
  // How the next calls are answered. Plain value.
  struct Answer {
    enum class Kind : std::uint8_t {
      // Reply with the request's path, then emit "Response".
      Respond,
      // Emit "Response" before the reply: a portal that is quick.
      RespondFirst,
      // An error reply to the call.
      FailCall,
      // Reply, and never answer on the request.
      Silent,
    };
    Kind kind = Kind::Respond;
    std::uint32_t response = 0;
    // The "uris" result; none leaves the entry out.
    std::optional<std::vector<std::string>> uris;
  };

  // One "OpenFile" call. Plain value.
  struct Call {
    std::string parent_window;
    std::string title;
    dbus::Value options;
    // The request object the reply named.
    std::string request;
  };

  // Connects to the bus at `address` and, once this returns, serves the
  // chooser at "/org/freedesktop/portal/desktop" and owns
  // "org.freedesktop.portal.Desktop" (unless `own_name` is false: an
  // impostor whose signals a careful listener ignores).
  static base::Result<FakeFileChooser> start(const std::string& address, bool own_name = true);

  FakeFileChooser(FakeFileChooser&&) noexcept;
  FakeFileChooser& operator=(FakeFileChooser&&) noexcept;
  ~FakeFileChooser();

  void set_answer(Answer answer);
  std::vector<Call> calls() const;
  // Emits "Response" on the request object at `path` from this fake's own
  // connection; returns once sent.
  base::Result<void> emit_response(const std::string& path, std::uint32_t response,
                                   std::optional<std::vector<std::string>> uris);

 private:
  struct Shared;
  FakeFileChooser(std::shared_ptr<Shared> shared, std::unique_ptr<dbus::BusLoop> loop);
  static void answer_open(Shared& shared, sdbus::MethodCall& call);

  std::shared_ptr<Shared> m_shared;
  std::unique_ptr<dbus::BusLoop> m_loop;
};

}  // namespace fendrel::testing
