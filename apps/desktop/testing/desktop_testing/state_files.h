// Small readers and writers of real files for the desktop's tests: a file's
// bytes and mode, the temporary siblings a writer may have left, snapshots
// of a whole folder to compare byte for byte, and readers of settings.json
// and projects.json. Header-only and GoogleTest-free; failures throw
// std::runtime_error.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <sys/stat.h>

#include "desktop/projects/projects.h"
#include "desktop/settings/settings.h"
#include "desktop/state_file/state_file.h"

namespace desktop::testing {

// The bytes of the file at `path`; throws when it cannot be read.
inline std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out)
    throw std::runtime_error("cannot write " + path.string());
}

// The built-in dark look with the first-run setup done.
inline constexpr std::string_view k_dark_look_settings =
    R"({"theme": "tavrolith", "dark": true, "onboarding": {"step": "done", "outcome": "completed"}})";
// The default look without motion, the first-run setup done: frames that
// come to rest at once.
inline constexpr std::string_view k_still_settings =
    R"({"reduce_motion": true, "onboarding": {"step": "done", "outcome": "completed"}})";

// A state folder whose one project tab shows `folder` in `mode` (as
// projects.json writes it, "Files" say) with the sidebar open and
// `settings` as settings.json: the real program opens straight onto that
// page.
inline void write_one_tab(const std::filesystem::path& data, const std::filesystem::path& folder,
                          std::string_view mode, std::string_view settings = k_dark_look_settings) {
  write_bytes(data / "projects.json", "{\"tabs\": [{\"path\": \"" + folder.string() + "\", \"mode\": \"" +
                                          std::string(mode) +
                                          "\", \"sidebar_open\": true}], \"active\": 0, \"recent\": []}");
  write_bytes(data / "settings.json", settings);
}

// The permission bits of `path` itself (links not followed); -1 when absent.
inline int file_mode(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0)
    return -1;
  return static_cast<int>(info.st_mode & 07777);
}

// The names in `folder` that a state-file writer uses for its temporary files.
inline std::vector<std::string> temporary_files(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".tmp"))
      found.push_back(name);
  }
  return found;
}

// Every entry under `folder` by relative path, with a file's bytes, a
// link's target or "<folder>"; to compare a folder before and after.
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& folder) {
  std::map<std::string, std::string> entries;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const std::string name = std::filesystem::relative(it->path(), folder).string();
    if (it->is_symlink())
      entries[name] = "<link> " + std::filesystem::read_symlink(it->path()).string();
    else if (it->is_directory())
      entries[name] = "<folder>";
    else if (it->is_regular_file())
      entries[name] = file_bytes(it->path());
    else
      entries[name] = "<other>";
  }
  return entries;
}

// settings.json and projects.json as the program reads them; throws when
// they do not read.
inline settings::Settings read_settings(const std::filesystem::path& data) {
  auto settings = settings::Settings::load(data / "settings.json");
  if (!settings)
    throw std::runtime_error(settings.error().message);
  return *settings;
}

inline projects::Projects read_projects_file(const std::filesystem::path& data) {
  auto projects = projects::Projects::parse(file_bytes(data / "projects.json"));
  if (!projects)
    throw std::runtime_error(projects.error().message);
  return *projects;
}

// The mode of projects.json's first tab; none while the file is missing,
// half written or holds no tab, so that a wait can poll it.
inline std::optional<projects::Mode> first_tab_mode(const std::filesystem::path& data) {
  std::ifstream in(data / "projects.json", std::ios::binary);
  if (!in)
    return std::nullopt;
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  base::Result<projects::Projects> read = projects::Projects::parse(bytes);
  if (!read || read->tabs.empty())
    return std::nullopt;
  return read->tabs[0].mode;
}

}  // namespace desktop::testing
