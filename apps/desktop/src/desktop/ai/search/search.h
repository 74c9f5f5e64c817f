// The rows of the thread search palette: the query's modes, the threads,
// saved-message matches, quick actions, file and issue rows it lists and the
// status line over them. Rows are derived from the panel's state whenever
// they are needed and never stored.
//
// Threading: pure functions over the values handed in; the panel calls them
// on the interface thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "desktop/ai/issues/issues.h"
#include "desktop/ai/search/file_search.h"
#include "desktop/ai/storage/persistence.h"
#include "fendrel/color/hsla.h"
#include "fendrel/shared_string/shared_string.h"

namespace fendrel {
class App;
}

namespace desktop::ai {
struct Thread;
}

namespace desktop::ai::search {

// The quick actions, in the order they are listed.
enum class SearchAction : std::uint8_t {
  NewThread,
  Archive,
  OpenSession,
  Theme,
  Settings,
  AiSettings,
  OpenProject,
  NewTerminal,
};

inline constexpr std::array<SearchAction, 8> k_actions{
    SearchAction::NewThread, SearchAction::Archive,    SearchAction::OpenSession, SearchAction::Theme,
    SearchAction::Settings,  SearchAction::AiSettings, SearchAction::OpenProject, SearchAction::NewTerminal,
};

// What an action row shows. `hint` names the window action whose key
// binding the row shows; empty when none.
struct ActionText {
  std::string title;
  std::string detail;
  std::string_view icon;
  std::string_view id;
  std::string_view hint;
};

// The texts of `action`; the theme action's follow `dark`, the archive
// action's detail is `current_title`.
ActionText action_text(SearchAction action, bool dark, std::string_view current_title);

// One row of the palette.
struct SearchRow {
  struct Thread {
    // Index into the panel's thread list.
    std::size_t index = 0;
    std::optional<fendrel::SharedString> snippet;
  };
  struct Action {
    SearchAction action = SearchAction::NewThread;
  };
  struct File {
    std::filesystem::path path;
  };
  struct Issue {
    std::uint64_t number = 0;
  };
  std::variant<Thread, Action, File, Issue> row;
};

// The white-space-separated words of `text`, as views into it.
std::vector<std::string_view> words(std::string_view text);

// The palette's modes, read from the query.
enum class Mode : std::uint8_t { Threads, Actions, Issues };

// The query as the rows read it: the input trimmed and lower-cased.
std::string query(std::string_view input);
Mode mode(std::string_view query);
// The text marked in the rows: the query without its leading ">" and "#"
// characters, trimmed again.
std::string needle(std::string_view query);

// The threads' titles lower-cased, kept from one search to the next: the
// palette searches every title on each key, and a title is lower-cased again
// only once it changed.
struct LowerTitles {
  struct Entry {
    fendrel::SharedString title;
    std::string lower;
  };
  std::unordered_map<std::uint64_t, Entry> by_thread;

  const std::string& of(const Thread& thread);
  // Forgets the threads that are gone once they outnumber the rest.
  void trim(std::size_t threads);
};

// What the rows are built from: the panel's threads and the index of the
// current one, the input's text, the finished searches and the issue list;
// `titles` keeps the lower-cased titles between calls (none: made afresh);
// `dark` tells which title the theme action shows, and so matches by.
struct Sources {
  const std::vector<Thread>& threads;
  std::optional<std::size_t> current;
  std::string_view input;
  const HistorySearch& history;
  const FileSearch& files;
  const Issues& issues;
  LowerTitles* titles = nullptr;
  bool dark = false;
};

// The rows for the current input: in issue mode the issue rows alone; with
// ">" the matching actions alone; else the matching threads (title or agent
// matches first, then message and saved-message matches, each in recency
// order), the matching actions, the file rows of a finished search for this
// very query and, when some word is not in "new thread", "New thread" last.
std::vector<SearchRow> rows(const Sources& sources);

// The palette's status line for those rows.
std::string status(const Sources& sources, const std::vector<SearchRow>& rows);

// The colour the result list fades into: the kit's floating surface under
// the glass preset, else the palette's card over a wallpaper and its raised
// surface without one (the palette's own rule, which the floating surfaces'
// hover fade does not follow).
fendrel::Hsla fade_color(const fendrel::App& app);

}  // namespace desktop::ai::search

namespace desktop::ai {
using search::SearchAction;
using search::SearchRow;
}  // namespace desktop::ai
