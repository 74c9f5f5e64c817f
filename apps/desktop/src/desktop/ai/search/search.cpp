// The palette's rows and status line. The thread and action tests are plain
// lower-cased substring tests over the threads in recency order.
#include "desktop/ai/search/search.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <numeric>
#include <utility>

#include "base/text.h"
#include "desktop/ai/model.h"
#include "desktop/ai/search/snippet.h"
#include "desktop/files/fs/text.h"
#include "engine/protocol/options.h"

namespace desktop::ai::search {

namespace {

// Has to equal the lower-cased title of the NewThread action: rows() relies on this to list that
// action once and not twice.
constexpr std::string_view k_new_thread = "new thread";

// Words may stand in any order and match inside longer ones; a query without words matches
// everything. Both texts must be lower-cased already.
bool all_words_in(std::string_view query, std::string_view haystack) {
  return std::ranges::all_of(words(query), [&](std::string_view word) { return haystack.find(word) != std::string_view::npos; });
}

bool can_archive(const Sources& sources) {
  if (!sources.current || *sources.current >= sources.threads.size())
    return false;
  const Thread& thread = sources.threads[*sources.current];
  return !thread.archived && !thread.busy && !thread.creating_worktree;
}

// Appends in the order of k_actions. With a light theme "dark theme" finds "Switch to dark theme";
// with a dark one that title says "light", so the same query misses it.
void add_actions(const Sources& sources, std::string_view query, std::vector<SearchRow>& out) {
  const bool archive = can_archive(sources);
  for (const SearchAction action : k_actions) {
    if (action == SearchAction::Archive && !archive)
      continue;
    // Matched by the title the row shows: the theme action's follows the
    // current theme.
    const std::string title = files::fs::lower(action_text(action, sources.dark, {}).title);
    if (all_words_in(query, title))
      out.push_back(SearchRow{SearchRow::Action{action}});
  }
}

// The threads in recency order: the later of creation and activity, newest
// first, the higher id first on equal times.
std::vector<std::size_t> recency(const std::vector<Thread>& threads) {
  // Indices are sorted instead of threads, because a row refers to its thread by its place in the
  // panel's own list.
  std::vector<std::size_t> order(threads.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
    // A thread created at 100 with activity 0 counts as 100, so it comes after one whose last
    // activity was at 120.
    const std::int64_t ta = std::max(threads[a].created, threads[a].activity);
    const std::int64_t tb = std::max(threads[b].created, threads[b].activity);
    if (ta != tb)
      return ta > tb;
    return threads[a].id > threads[b].id;
  });
  return order;
}

// Whether `text` lower-cased holds `needle`, which is lower-cased already.
// ASCII text is compared in place, without the copy lower-casing makes.
bool holds(std::string_view text, std::string_view needle) {
  // One byte outside ASCII sends the whole text through the full lower-casing, since the fold
  // below knows only A to Z.
  if (std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    return files::fs::lower(text).find(needle) != std::string::npos;
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // The fold applies to the text alone. The needle must not be empty, because an empty match is
  // indistinguishable from no match here; rows() calls this only for a query with text.
  return !std::ranges::search(text, needle, {}, fold).empty();
}

std::size_t thread_rows(const std::vector<SearchRow>& rows) {
  return static_cast<std::size_t>(std::ranges::count_if(
      rows, [](const SearchRow& row) { return std::holds_alternative<SearchRow::Thread>(row.row); }));
}

}  // namespace

// The kept title is compared with the current one, so a renamed thread is noticed without any
// notice from the panel. The returned reference stays valid while other titles are added, but not
// after trim clears the map.
const std::string& LowerTitles::of(const Thread& thread) {
  Entry& entry = by_thread[thread.id];
  if (entry.title.view() != thread.title.view()) {
    entry.title = thread.title;
    entry.lower = files::fs::lower(thread.title.view());
  }
  return entry.lower;
}

// Clears the whole map, live threads included, and their titles are lower-cased again at the next
// lookup. With 10 threads this happens above 2 * 10 + 64 = 84 entries.
void LowerTitles::trim(std::size_t threads) {
  if (by_thread.size() > 2 * threads + 64)
    by_thread.clear();
}

// Runs of white space give no empty words: "  new  thread " yields "new" and "thread". The views
// are valid only as long as the text behind them.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < text.size()) {
    at = text.find_first_not_of(" \t\r\n\v\f", at);
    if (at == std::string_view::npos)
      break;
    // The last word may have no white space after it; min then turns npos into the end of the
    // text.
    const std::size_t end = std::min(text.find_first_of(" \t\r\n\v\f", at), text.size());
    out.push_back(text.substr(at, end - at));
    at = end;
  }
  return out;
}

// `hint` is also the name Ai::open_search_row dispatches for actions it has no case for, so a new
// action needs either a hint here or a case there. Icon, id and hint are views of literals and
// outlive the result.
ActionText action_text(SearchAction action, bool dark, std::string_view current_title) {
  switch (action) {
    case SearchAction::NewThread:
      return {"New thread", "Start a conversation in this project", "plus", "ai-search-new-thread",
              "tavrolith::NewThread"};
    case SearchAction::Archive:
      return {"Archive thread", std::string(current_title), "archive", "ai-search-archive", {}};
    case SearchAction::OpenSession:
      return {"Open a CLI session", "Continue a Codex or Claude Code chat started outside Tavrolith", "git-fork",
              "ai-search-open-session", {}};
    case SearchAction::Theme:
      return {dark ? "Switch to light theme" : "Switch to dark theme", "Change the app's appearance",
              dark ? "sun" : "moon", "ai-search-theme", "tavrolith::ToggleDarkMode"};
    case SearchAction::Settings:
      return {"Open settings", "App preferences", "settings", "ai-search-settings", "tavrolith::ShowSettings"};
    case SearchAction::AiSettings:
      return {"Open AI settings", "Agents and their defaults", "settings-2", "ai-search-ai-settings",
              "tavrolith::ShowAiSettings"};
    case SearchAction::OpenProject:
      return {"Open project", "Open another folder", "folder-open", "ai-search-open-project",
              "tavrolith::OpenProject"};
    case SearchAction::NewTerminal:
      return {"New terminal", "Open a shell in this project", "square-terminal", "ai-search-new-terminal",
              "tavrolith::NewTerminal"};
  }
  return {};
}

// Finished file and history searches are matched to the input by comparing this exact form, so
// every side has to build its query here.
std::string query(std::string_view input) { return files::fs::lower(base::unicode::trim(input)); }

// Only the first character decides, so the query must be trimmed already. An empty one means
// threads.
Mode mode(std::string_view query) {
  if (query.starts_with('#'))
    return Mode::Issues;
  if (query.starts_with('>'))
    return Mode::Actions;
  return Mode::Threads;
}

// Any mix of leading marks is removed: "#> 42" gives "42", and "##" gives an empty string.
std::string needle(std::string_view query) {
  const std::size_t start = query.find_first_not_of("#>");
  if (start == std::string_view::npos)
    return {};
  return std::string(base::unicode::trim(query.substr(start)));
}

std::vector<SearchRow> rows(const Sources& sources) {
  std::vector<SearchRow> out;
  const std::string q = query(sources.input);

  // Issue mode is decided on the raw input by issue_query and ends the list here, so no threads or
  // actions mix in.
  if (const std::optional<std::string> issue = issues::issue_query(sources.input)) {
    for (const std::uint64_t number :
         issues::issue_rows(*issue, sources.issues.issues, sources.issues.repository.has_value()))
      out.push_back(SearchRow{SearchRow::Issue{number}});
    return out;
  }
  if (q.starts_with('>')) {
    // Only the first ">" is removed. A lone ">" leaves no words, which match every available
    // action.
    add_actions(sources, base::unicode::trim(std::string_view(q).substr(1)), out);
    return out;
  }

  const std::vector<std::size_t> order = recency(sources.threads);
  if (q.empty()) {
    for (const std::size_t index : order)
      out.push_back(SearchRow{SearchRow::Thread{index, std::nullopt}});
  } else {
    // Every matching thread in the order of its recency, whichever of its
    // title, agent or messages matched.
    const bool history = sources.history.query == q;
    // Stands in for the panel's cache when the caller passes none; it lasts for this call only.
    LowerTitles made;
    LowerTitles& titles = sources.titles ? *sources.titles : made;
    // Trimming comes before the lookups, as it may drop every entry.
    titles.trim(sources.threads.size());
    // The few agents' names, each lower-cased once.
    std::map<engine::protocol::Provider, bool> agent_matches;
    for (const std::size_t index : order) {
      const Thread& thread = sources.threads[index];
      auto agent = agent_matches.find(thread.provider);
      if (agent == agent_matches.end())
        agent = agent_matches
                    .emplace(thread.provider,
                             files::fs::lower(engine::protocol::display_name(thread.provider)).find(q) != std::string::npos)
                    .first;
      // Here the whole query must occur as one piece, unlike the word-by-word test of actions:
      // "fix bug" does not find a thread titled "Bug fix". A match on agent or title needs no
      // snippet and skips the messages.
      if (agent->second || titles.of(thread).find(q) != std::string::npos) {
        out.push_back(SearchRow{SearchRow::Thread{index, std::nullopt}});
        continue;
      }
      bool found = false;
      // The first matching message supplies the snippet and ends the scan, so a thread is listed
      // once however many messages match.
      for (const Message& message : thread.messages.get()) {
        const std::string_view body = message.body.view();
        if (holds(body, q)) {
          out.push_back(SearchRow{SearchRow::Thread{index, snippet(body, q)}});
          found = true;
          break;
        }
      }
      if (found || !history)
        continue;
      // Saved-message hits are the last resort, used for a thread where nothing in memory matched
      // and only if the finished search was for this query.
      if (const auto hit = sources.history.hits.find(thread.id); hit != sources.history.hits.end())
        out.push_back(SearchRow{SearchRow::Thread{index, hit->second}});
    }
  }

  add_actions(sources, q, out);
  // Results of another query are left out instead of being shown under the wrong text.
  if (sources.files.query == q)
    for (const std::filesystem::path& path : sources.files.files)
      out.push_back(SearchRow{SearchRow::File{path}});
  // "new" was already matched by add_actions, so nothing is added; "parser" is not part of "new
  // thread", so the action is appended. An empty query has no words and adds nothing, as all
  // actions are listed by then.
  if (std::ranges::any_of(words(q), [](std::string_view word) { return k_new_thread.find(word) == std::string_view::npos; }))
    out.push_back(SearchRow{SearchRow::Action{SearchAction::NewThread}});
  return out;
}

std::string status(const Sources& sources, const std::vector<SearchRow>& rows) {
  const std::string q = query(sources.input);
  switch (mode(q)) {
    case Mode::Actions:
      return rows.empty() ? "No matching actions" : "Actions";
    case Mode::Issues: {
      const Issues& issues = sources.issues;
      // The order sets the priority: an issue being opened hides the loading text, which hides an
      // error, which hides the empty result.
      if (issues.opening)
        return "Opening issue #" + std::to_string(*issues.opening) + "…";
      if (issues.loading)
        return "Loading issues…";
      if (issues.error) {
        // The status is a single line, so only the first line of the error is shown.
        const std::vector<std::string_view> lines = base::unicode::lines(*issues.error);
        return lines.empty() ? std::string() : std::string(lines.front());
      }
      if (rows.empty())
        return "No matching issues";
      return "Open issues in " + issues.repository.value_or(std::string());
    }
    case Mode::Threads:
      break;
  }
  // Without text the state of the saved-message search is ignored, even an error.
  if (needle(q).empty())
    return "Recent threads";
  if (sources.history.error)
    return "Saved messages could not be searched: " + *sources.history.error;
  if (sources.history.searching)
    return "Searching saved messages…";
  // Action and file rows are not counted, so "No matching threads" can stand above a list that is
  // not empty.
  const std::size_t count = thread_rows(rows);
  if (count == 0)
    return "No matching threads";
  return std::to_string(count) + " matching thread" + (count == 1 ? "" : "s");
}

}  // namespace desktop::ai::search
