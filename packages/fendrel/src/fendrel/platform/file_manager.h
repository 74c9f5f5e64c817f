// The desktop's file manager as a platform service: a back end, or a
// D-Bus proxy installed by the application, shows a file in its folder.
#pragma once

#include <filesystem>

namespace fendrel {

// Threading: main-thread-only.
class FileManagerService {
 public:
  virtual ~FileManagerService();

  // Shows `path` selected in its folder; failures are not reported.
  virtual void reveal_path(const std::filesystem::path& path) = 0;
};

}  // namespace fendrel
