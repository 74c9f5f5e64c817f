// The desktop portal's file chooser (org.freedesktop.portal.FileChooser) as
// the platform's `PathPromptService`: `OpenFile` shows the chooser and
// names a request object, whose `Response` signal later says what the user
// chose. Nothing waits on the UI thread: the call runs on the bus's thread
// and the answer arrives in a task of the foreground executor.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "fendrel/dbus/connection.h"
#include "fendrel/executor/executor.h"
#include "fendrel/platform/path_prompt.h"

namespace fendrel {
class App;
}

namespace fendrel::dbus {

inline constexpr const char* k_file_chooser_interface = "org.freedesktop.portal.FileChooser";
inline constexpr const char* k_request_interface = "org.freedesktop.portal.Request";

// The path a "file://" URI names: an empty host or "localhost", then an
// absolute path whose %XX escapes become the bytes they stand for. Nothing
// for any other scheme or host, a relative or empty path, a broken escape
// or an escaped NUL.
std::optional<std::filesystem::path> path_of_file_uri(std::string_view uri);

// The proxy. Every prompt subscribes to the portal's `Response` signals
// before it calls `OpenFile`, so an answer that comes before the call's
// reply is not missed; a signal is taken only from the portal's own name
// and for the request object the reply named. Response 0 gives the paths of
// the "uris" result (none chosen without it, and URIs that name no local
// path dropped), 1 nothing chosen, any other an error; so do a failed call
// and a reply that names no object.
//
// Threading: main-thread-only; answers are made on `executor`.
class DesktopFileChooser final : public PathPromptService {
 public:
  DesktopFileChooser(Connection connection, ForegroundExecutor executor);
  ~DesktopFileChooser() override;
  DesktopFileChooser(const DesktopFileChooser&) = delete;
  DesktopFileChooser& operator=(const DesktopFileChooser&) = delete;

  OneshotReceiver<PathPromptAnswer> prompt_for_paths(PathPromptOptions options) override;

 private:
  Connection m_connection;
  ForegroundExecutor m_executor;
  std::uint64_t m_prompts = 0;
};

// The proxy on the application's session bus (`session_bus`).
std::shared_ptr<DesktopFileChooser> desktop_file_chooser(App& app);

}  // namespace fendrel::dbus
