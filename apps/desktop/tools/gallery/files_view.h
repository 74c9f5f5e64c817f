// The gallery view "files": the Files page over a project folder (the one
// --data names, or a sample project the view writes into a folder of its
// own), brought into the state --state names by the page's own operations
// as a user would, one step after the other once the step before has
// landed.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/files/files.h"
#include "fendrel/app/app.h"
#include "fendrel/entity/entity.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace desktop::gallery {

// The states the view shows, by their --state names.
inline constexpr std::string_view k_files_states[] = {"tree",    "documents",     "ignored",      "unreadable",
                                                      "binary",  "save-error",    "palette-files", "palette-text",
                                                      "palette-error", "truncated"};

// The index time every picture names, so that pictures do not depend on
// how fast the machine walked the folder.
inline constexpr unsigned k_files_sample_index_ms = 12;

// What the view shows. Plain value.
struct FilesSample {
  std::string state = "tree";
  // The project folder; none for the sample project.
  std::optional<std::filesystem::path> data;
  // A folder of the gallery's own, where the sample project is written.
  std::filesystem::path scratch;
};

// Writes the sample project into `folder`: sources in nested folders, a
// ".gitignore" with an ignored folder and file, a picture and a folder for
// the unreadable state.
void write_files_sample(const std::filesystem::path& folder);

// Once a page has finished its work, its index footer names the fixed time
// (the window's own view shows pages it makes as it draws): `pages()` gives
// the pages to watch, for at most 20 seconds and while the application
// lasts. Answers the pages whose footer names it so far.
std::shared_ptr<const std::vector<fendrel::EntityId>> hold_index_times(
    std::function<std::vector<fendrel::Entity<files::Files>>(fendrel::App&)> pages, fendrel::App& app);

// The view and the page it shows.
struct FilesHost {
  fendrel::AnyView view;
  fendrel::Entity<files::Files> page;
  // Whether the view is still on its way to its state: a step not taken
  // yet, the page's listings, index, read, save or search not ended, or the
  // shown editor's syntax colours not in yet.
  std::function<bool(fendrel::App&)> working;
};

// The page of the sample (or --data's) project on the outer surface, with
// the window's file keys bound; its state is reached in the background
// within about a second.
FilesHost make_files_view(const FilesSample& sample, fendrel::Window& window, fendrel::App& app);

}  // namespace desktop::gallery
