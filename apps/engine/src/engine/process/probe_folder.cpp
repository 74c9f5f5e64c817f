#include "engine/process/probe_folder.h"

#include <system_error>
#include <utility>

#include "base/private_folders.h"
#include "base/system.h"
#include "engine/data_dir.h"

namespace engine::process {

namespace fs = std::filesystem;

Result<ProbeFolder> ProbeFolder::make() {
  if (Result<fs::path> data = data_dir()) {
    fs::path root = *data / "probes";
    if (system::create_private_directories(root)) {
      // A relative data folder would name another folder once the child
      // has changed into it.
      std::error_code error;
      fs::path absolute = fs::absolute(root, error);
      if (!error) {
        if (Result<fs::path> made = system::mkdtemp(absolute / "run-XXXXXX"))
          return ProbeFolder(std::move(*made));
      }
    }
  }
  std::error_code error;
  const fs::path temporary = fs::temp_directory_path(error);
  if (error)
    return failure(error.message());
  Result<fs::path> made = system::mkdtemp(temporary / "tavrolith-probe-XXXXXX");
  if (!made)
    return std::unexpected(std::move(made).error());
  return ProbeFolder(std::move(*made));
}

ProbeFolder::ProbeFolder(ProbeFolder&& other) noexcept : m_path(std::exchange(other.m_path, fs::path())) {}

ProbeFolder& ProbeFolder::operator=(ProbeFolder&& other) noexcept {
  if (this != &other) {
    remove();
    m_path = std::exchange(other.m_path, fs::path());
  }
  return *this;
}

ProbeFolder::~ProbeFolder() { remove(); }

void ProbeFolder::remove() {
  if (m_path.empty())
    return;
  // remove_all takes links away without following them, so a link a run
  // left here never reaches what it points to.
  std::error_code ignored;
  fs::remove_all(m_path, ignored);
  m_path.clear();
}

}  // namespace engine::process
