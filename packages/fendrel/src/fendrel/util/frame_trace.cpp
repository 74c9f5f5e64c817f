#include "fendrel/util/frame_trace.h"

#include <cstdlib>
#include <cstring>
#include <optional>

#include <fmt/format.h>

namespace fendrel {

namespace {

std::optional<bool>& frame_trace_override() {
  static std::optional<bool> value;
  return value;
}

}  // namespace

bool frame_trace_enabled() {
  static const bool from_environment = [] {
    const char* value = std::getenv("FENDREL_FRAME_TRACE");
    return value != nullptr && (std::strcmp(value, "1") == 0 || std::strcmp(value, "true") == 0);
  }();
  const std::optional<bool>& set = frame_trace_override();
  return set ? *set : from_environment;
}

void set_frame_trace_enabled(bool enabled) { frame_trace_override() = enabled; }

std::string frame_request_site(const std::source_location& where) {
  const std::string_view path = where.file_name();
  // The last "/src/" or "/tests/" starts the part that names the file within
  // its package; outside those the file's own name does.
  std::string_view file = path.substr(path.rfind('/') + 1);
  for (std::string_view folder : {std::string_view("/src/"), std::string_view("/tests/")}) {
    if (const std::size_t at = path.rfind(folder); at != std::string_view::npos) {
      file = path.substr(at + folder.size());
      break;
    }
  }
  return fmt::format("{}:{} ({})", file, where.line(), where.function_name());
}

}  // namespace fendrel
