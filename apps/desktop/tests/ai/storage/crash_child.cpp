// storage-crash-child: saves a growing thread again and again and reports,
// one line per save on standard output, the number of messages that each
// returned save holds. The crash test ends it with SIGKILL at chosen moments.
//
//   storage-crash-child save DATABASE     keep saving until killed
//   storage-crash-child open DATABASE     open (and so upgrade) once, then
//                                         print "opened"
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/ai/storage/database.h"

namespace {

using namespace desktop::ai;

storage::SavedMessage crash_message(std::size_t index) {
  storage::SavedMessage message;
  message.role = index % 2 == 0 ? Role::User : Role::Assistant;
  message.body = fendrel::SharedString("Message " + std::to_string(index) + " " + std::string(index % 97, 'x'));
  message.time = static_cast<std::int64_t>(index);
  return message;
}

int crash_keep_saving(const std::filesystem::path& path) {
  storage::SavedThread thread;
  thread.id = 1;
  thread.title = "Crash";
  storage::Snapshot snapshot;
  snapshot.active = 1;
  snapshot.next_id = 2;
  snapshot.imports_settled = true;
  std::vector<storage::SavedMessage> messages;
  std::optional<storage::Snapshot> previous;
  std::int64_t revision = 0;
  for (;;) {
    // Each save adds a few messages and rewrites the last one.
    for (int i = 0; i < 3; ++i)
      messages.push_back(crash_message(messages.size()));
    thread.messages = storage::Shared<storage::SavedMessage>(messages);
    snapshot.threads = {thread};
    auto saved = storage::database::save(path, "/crash/project", revision, snapshot, previous);
    if (!saved) {
      std::fprintf(stderr, "save failed: %s\n", saved.error().message.c_str());
      return 1;
    }
    revision = *saved;
    previous = snapshot;
    std::printf("%zu\n", messages.size());
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: storage-crash-child save|open DATABASE\n");
    return 2;
  }
  const std::string_view mode = argv[1];
  const std::filesystem::path path = argv[2];
  if (mode == "save")
    return crash_keep_saving(path);
  if (mode == "open") {
    auto connection = storage::database::connection(path);
    if (!connection) {
      std::fprintf(stderr, "open failed: %s\n", connection.error().message.c_str());
      return 1;
    }
    std::printf("opened\n");
    return 0;
  }
  return 2;
}
