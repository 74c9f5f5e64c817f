// Streaming replies and reasoning into a thread's messages, and the
// snapshot of a thread's sidebar row.
#include "desktop/ai/ai.h"

namespace desktop::ai {

void stream_message(Thread&, Role, std::string, std::string, bool) {}

void end_reasoning(Thread&, std::optional<std::string_view>) {}

SidebarRow sidebar_row(const Thread& thread) {
  SidebarRow row;
  row.activity = thread.activity;
  row.title = thread.title;
  return row;
}

}  // namespace desktop::ai
