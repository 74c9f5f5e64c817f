// The thread menu's operations and what decides them: the command that
// continues a thread's session in the agent's own program, the rows of the
// menu's main page with their conditions, the texts of the rename field and
// of the delete page, and the undo notice's record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <functional>

#include "base/result.h"
#include "engine/protocol/options.h"
#include "engine/protocol/setup.h"
#include "engine/writer/write.h"

namespace desktop::ai {
struct Thread;
class Ai;
}  // namespace desktop::ai

namespace desktop::ai::threads {

// The pages of the thread menu; kept in `Ai::thread_menu_page` as its
// number.
enum class ThreadMenuPage : std::uint8_t { Main = 0, Rename = 1, Group = 2, Snooze = 3, Delete = 4 };

// The shell command that continues a copy of the thread's native session in
// the agent's program (Codex, Claude Code, Grok Build), or none. The values
// come from agents and saved data and are never quoted: each must pass its
// allow-list, a model or effort that does not is left out, and a session id
// that does not gives no command. The program is the executable the engine
// found for the agent (the first of `statuses` with a path), shell-quoted:
// the login shell the command is typed into may not have the PATH it was
// found through. A path that cannot be typed, or none, leaves the
// program's bare name.
std::optional<std::string> fork_command(const Thread& thread,
                                        const std::vector<engine::protocol::ProviderStatus>& statuses = {});

// Whether `text` is a plain token: ASCII letters, digits, "_" and "-", the
// first a letter or digit. A plain model name also allows ".".
bool plain_token(std::string_view text);
bool plain_model(std::string_view text);

// The rename field's text as a title: white-space runs (line breaks
// included) made one space and the ends trimmed; none when that is empty,
// longer than 120 characters or holds another control character.
std::optional<std::string> rename_text(std::string_view text);

// The writer of titles and other texts: `engine::writer::write` unless the
// application holds this global, whose function is asked instead (tests
// install one that needs no agent program).
struct WriterOverride {
  std::function<base::Result<std::string>(engine::protocol::Provider, std::optional<std::string>,
                                          engine::writer::Kind, std::string)>
      write;
};

// The operation an undo notice runs again.
enum class UndoOperation : std::uint8_t { Pin, Archive };

// What the shown undo notice would do: its text, ids and operation.
struct UndoRecord {
  std::string message;
  std::vector<std::uint64_t> ids;
  UndoOperation operation = UndoOperation::Pin;
};

// One row of the menu's main page as the menu draws it.
struct MenuRow {
  std::string id;
  std::string label;
  std::string icon;
  std::string tooltip;
  bool disabled = false;
  // A divider: no other field counts.
  bool divider = false;
  // Destructive rows take the danger colour.
  bool danger = false;
  friend bool operator==(const MenuRow&, const MenuRow&) = default;
};

// The main page's rows for the menu of thread `row` acting on `targets`
// (ids), read at `now`.
std::vector<MenuRow> main_rows(const Ai& ai, std::uint64_t row, const std::vector<std::uint64_t>& targets,
                               std::int64_t now);

// The delete page's question, note and button label.
struct DeleteTexts {
  std::string question;
  std::string note;
  std::string confirm;
};
DeleteTexts delete_texts(const Ai& ai, const std::vector<std::uint64_t>& targets);

// The header of the main, group and snooze pages.
std::string menu_header(const Ai& ai, const std::vector<std::uint64_t>& targets);

}  // namespace desktop::ai::threads
