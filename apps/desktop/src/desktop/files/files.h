// The Files page of one working folder: its open documents, the undo slot of
// an agent's file changes and the palette. Until the page's model arrives
// this is a stand-in: the operations the window calls record themselves in
// `log` and change only the fields below; the page draws its mode's empty
// state.
//
// Threading: main-thread-only (an entity).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "fendrel/app/context.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/focus.h"

namespace fendrel {
class Window;
}  // namespace fendrel

namespace desktop::files {

// Attach the selected code, or the whole file, to the composer.
struct AttachSelection {
  std::filesystem::path path;
  // The selected text with unsaved edits; the whole file when empty.
  std::string text;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> lines;

  friend bool operator==(const AttachSelection&, const AttachSelection&) = default;
};

// One open document as the window sees it.
struct OpenDocument {
  std::filesystem::path path;
  bool modified = false;
  bool saving = false;
};

// The refusal of a second undo of an agent's file changes.
inline constexpr std::string_view k_undo_running = "Another file undo is still running.";

class Files {
 public:
  explicit Files(std::filesystem::path folder) : m_folder(std::move(folder)) {}
  // The page of `folder` in `window`.
  static Files make(std::filesystem::path folder, fendrel::Window& window, fendrel::Context<Files>& cx);

  const std::filesystem::path& folder() const { return m_folder; }
  // Reloads the open documents of these paths.
  void reload_changed(const std::vector<std::filesystem::path>& paths);

  // True while an undo of an agent's changes runs, or a document is
  // modified or being written.
  bool has_unsaved_buffers(const fendrel::App& app) const;
  // True while an undo runs or a document is being written.
  bool busy() const;
  // Reserves the undo slot; refused while one is held or `grant_undo` is off.
  base::Result<void> begin_ai_undo();

  void open_change_file(std::filesystem::path path, std::optional<std::uint32_t> line, fendrel::Window& window,
                        fendrel::Context<Files>& cx);
  // 0 file names, 1 text in files.
  void open_palette(std::uint8_t kind, fendrel::Window& window, fendrel::Context<Files>& cx);
  void dismiss_palette(fendrel::Window& window, fendrel::Context<Files>& cx);
  void leave_sidebar(fendrel::Window& window, fendrel::Context<Files>& cx);
  void reload(fendrel::Window& window, fendrel::Context<Files>& cx);
  void save_current(fendrel::Context<Files>& cx);
  void close_document(std::filesystem::path path, fendrel::Window& window, fendrel::Context<Files>& cx);
  void watch_window(fendrel::Window& window, fendrel::Context<Files>& cx);
  // The window's sidebar flag of this frame; leaving the sidebar when it
  // turns from shown to hidden.
  void set_sidebar(bool shown, fendrel::Window& window, fendrel::Context<Files>& cx);
  // The sidebar's width when shown, else 0.
  float sidebar_width() const;

  fendrel::Div render(fendrel::Window& window, fendrel::Context<Files>& cx);

  // -- What the window reads, and what tests set.
  std::optional<fendrel::FocusHandle> focus;
  std::vector<OpenDocument> documents;
  // The current document's index in `documents`.
  std::optional<std::size_t> current;
  // The undo slot of an agent's file changes.
  bool undo_running = false;
  // Whether `begin_ai_undo` grants the slot.
  bool grant_undo = true;
  std::optional<bool> sidebar_shown;
  bool palette_open = false;
  std::uint8_t palette_kind = 0;
  // Each call of an operation above, with its arguments.
  std::vector<std::string> log;

 private:
  std::filesystem::path m_folder;
};

}  // namespace desktop::files
