// The system's file chooser as the platform hands it on: what a program asks
// for, what comes back, and the interface of the service that talks to the
// desktop. The service is installed on the platform
// (`Platform::set_path_prompt_service`), so no window shell links the
// service's transport; a platform without one answers every prompt with an
// error.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "fendrel/executor/channel.h"

namespace fendrel {

// What the chooser offers. Plain value.
struct PathPromptOptions {
  bool files = true;
  bool directories = false;
  // Several choices at once.
  bool multiple = false;
  // The chooser's title.
  std::optional<std::string> prompt;

  friend bool operator==(const PathPromptOptions&, const PathPromptOptions&) = default;
};

// The answer: the chosen paths (absolute, as the file system names them),
// nothing when the user chose nothing, or an error when the chooser could
// not be shown or broke off. The receiver of a prompt may also close
// without any answer.
using PathPromptAnswer = base::Result<std::optional<std::vector<std::filesystem::path>>>;

// The error of a platform that has no chooser.
inline constexpr const char* k_no_path_prompt = "No file chooser is available.";

// The connection to the desktop's chooser. No call waits for the desktop:
// the answer comes later, on the main thread.
//
// Threading: main-thread-only.
class PathPromptService {
 public:
  virtual ~PathPromptService();

  virtual OneshotReceiver<PathPromptAnswer> prompt_for_paths(PathPromptOptions options) = 0;
};

}  // namespace fendrel
