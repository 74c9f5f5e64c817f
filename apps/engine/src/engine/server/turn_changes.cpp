/*
 * Guards the start of a turn's work with a folder check and closes the turn with a report of its
 * changes. Both coroutines keep slow file work off the calling task: the check runs as a blocking
 * job, and the comparison is awaited through TurnCapture::finish. They share no state; the capture
 * slot belongs to the caller and is empty once the report begins.
 */
#include "engine/server/turn_changes.h"

#include <string>
#include <utility>

#include "base/json/writer.h"
#include "base/system.h"
#include "engine/base_names.h"
#include "engine/runtime/runtime.h"

namespace engine::server {

namespace fs = std::filesystem;

boost::asio::awaitable<Result<void>> check_directory(fs::path folder) {
  auto check = [folder = std::move(folder)]() -> Result<void> {
    const std::string& text = folder.native();
    // system::status: a folder whose text holds a NUL names no folder.
    if (!text.empty() && text.front() == '/') {
      Result<fs::file_status> found = system::status(folder);
      if (found && fs::is_directory(*found))
        return {};
    }
    return failure("The conversation's working folder is unavailable: " + json::lossy_utf8(text) +
                   ". Restore it before continuing; no other folder was used.");
  };
  runtime::JoinHandle<Result<void>> job = runtime::spawn_blocking(std::move(check));
  runtime::JoinResult<Result<void>> checked = co_await job.join();
  // Two results are nested here: the outer one fails when the job itself did not complete, the
  // inner one is the check's own answer.
  if (!checked)
    co_return failure(checked.error().message);
  co_return std::move(*checked);
}

boost::asio::awaitable<void> finish_changes(std::optional<changes::TurnCapture>& slot,
                                            runtime::Sender<protocol::Envelope>& channel, protocol::ChatId chat,
                                            std::uint64_t turn) {
  if (!slot)
    co_return;
  changes::TurnCapture capture = std::move(*slot);
  // Moving from an optional leaves it engaged, so it needs the reset. This comes before the first
  // co_await, so code that runs while the comparison is pending already sees an empty slot.
  slot.reset();
  changes::ChangeSet set = co_await changes::TurnCapture::finish(std::move(capture));
  protocol::Envelope envelope{chat, turn, protocol::event::Changes{std::move(set)}};
  auto sending = channel.send(std::move(envelope));
  (void)co_await std::move(sending);
}

}  // namespace engine::server
