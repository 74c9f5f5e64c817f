// The thread menu's operations: pins with their undo, marking unread,
// renaming, the writer's titles, archiving with its undo, deleting and
// continuing a session in a terminal; and the rows and texts the menu shows
// for them. Every operation takes thread ids and looks each up again.
#include "desktop/ai/threads/threads.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/events.h"
#include "desktop/ai/model.h"
#include "desktop/ai/setup/setup.h"
#include "fendrel/app/async_context.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/notification/notification.h"
#include "fendrel_component/root/window_state.h"

namespace desktop::ai::threads {

namespace {

namespace protocol = engine::protocol;

// The ranges are written out so that the locale plays no part. The bytes of a multi-byte UTF-8
// character match none of them, whether char is signed or not.
bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The first character must be a letter or digit, so a token can't start with a dash and be read as
// an option on a command line. The characters in extra count from the second place on: with "_-",
// "a-1" passes while "-a" and the empty text fail.
bool token_of(std::string_view text, std::string_view extra) {
  if (text.empty() || !ascii_alnum(text.front()))
    return false;
  return std::all_of(text.begin(), text.end(),
                     [&](char c) { return ascii_alnum(c) || extra.find(c) != std::string_view::npos; });
}

}  // namespace

bool plain_token(std::string_view text) { return token_of(text, "_-"); }
// Differs from plain_token by the dot alone: "x-1.5" is a plain model but not a plain token. A
// name with a slash, space or bracket fails both.
bool plain_model(std::string_view text) { return token_of(text, "-._"); }

// Gives no command when the session id is absent or not a plain token, or when the provider is not
// one of the three below. The statuses affect nothing but how the program is spelled, so main_rows
// can call this without them just to learn whether a command exists.
std::optional<std::string> fork_command(const Thread& thread,
                                        const std::vector<protocol::ProviderStatus>& statuses) {
  // The id goes into the command unquoted, so this test is what keeps it a single word with no
  // meaning to the shell.
  if (!thread.session_id || !plain_token(*thread.session_id))
    return std::nullopt;
  const std::string& session = *thread.session_id;
  std::string command;
  std::string_view model_flag;
  std::string_view effort_flag;
  // The found executable's own bytes, quoted; a control character typed
  // into a terminal would act rather than be text.
  const auto program = [&](std::string bare) {
    // The first status that matches the provider and has a path decides. If that path can't be
    // typed or quoted, the break ends the search and the bare program name is used; later statuses
    // are not tried.
    for (const protocol::ProviderStatus& status : statuses) {
      if (status.provider != thread.provider || !status.path)
        continue;
      const std::string& path = status.path->native();
      const bool typable = !path.empty() && std::none_of(path.begin(), path.end(), [](char c) {
        // Where char is signed, a UTF-8 byte of 0x80 or more is negative and would compare as
        // below 0x20, so without the cast a path with accented letters would be refused.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
      });
      if (std::optional<std::string> quoted = typable ? setup::shell_quote(path) : std::nullopt)
        return std::move(*quoted);
      break;
    }
    return bare;
  };
  switch (thread.provider) {
    case protocol::Provider::Codex:
      // With the bare name, session "ab12", model "m1" and effort "high", the result is "codex
      // fork --no-daemon ab12 -m m1 -c model_reasoning_effort=high".
      command = program("codex") + " fork --no-daemon " + session;
      model_flag = "-m";
      // Each effort flag ends in its own separator, "=" here and a space for the other two,
      // because the effort is appended straight after it. The model flags carry none and get their
      // space further down.
      effort_flag = "-c model_reasoning_effort=";
      break;
    case protocol::Provider::Claude:
      command = program("claude") + " --resume " + session + " --fork-session";
      model_flag = "--model";
      effort_flag = "--effort ";
      break;
    case protocol::Provider::Grok:
      command = program("grok") + " --resume " + session + " --fork-session";
      model_flag = "--model";
      effort_flag = "--reasoning-effort ";
      break;
    // Without a command the menu has no terminal row for the thread, and continue_in_terminal does
    // nothing.
    default:
      return std::nullopt;
  }
  // The model chosen in the composer's options wins over the one the thread
  // last ran on.
  const std::string& model = thread.options.model.value_or("").empty() ? thread.model : *thread.options.model;
  // An empty or unusual model name leaves the flag out rather than failing the whole command. The
  // effort below is treated the same way.
  if (plain_model(model))
    command += " " + std::string(model_flag) + " " + model;
  if (thread.options.effort && plain_token(*thread.options.effort))
    command += " " + std::string(effort_flag) + *thread.options.effort;
  return command;
}

// Returns the title as it will be stored, or nothing when it has to be refused. The loop judges
// the raw text first, so collapsing the blanks works on well-formed UTF-8.
std::optional<std::string> rename_text(std::string_view text) {
  // Bytes that are not UTF-8 and control characters other than white space
  // are refused rather than stored into a title.
  for (std::size_t i = 0; i < text.size();) {
    UChar32 c = 0;
    std::int32_t at = static_cast<std::int32_t>(i);
    // U8_NEXT moves the index past what it read, also when the bytes are malformed, so the loop
    // goes forward on each pass. It needs a signed 32-bit index, hence the copies to and from i.
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), at, static_cast<std::int32_t>(text.size()), c);
    i = static_cast<std::size_t>(at);
    // U8_NEXT reports an ill-formed sequence as a negative code point.
    if (c < 0)
      return std::nullopt;
    // Tab and newline are both white space and control characters. Testing for white space first
    // lets a pasted line break through, to be collapsed as a blank instead of refusing the title.
    const bool space = u_isUWhiteSpace(c);
    if (!space && (u_charType(c) == U_CONTROL_CHAR || c == 0x7f))
      return std::nullopt;
  }
  std::size_t characters = 0;
  std::string out = thread_view::collapse_blanks(
      text, [](std::int32_t c) { return c >= 0 && u_isUWhiteSpace(c); }, &characters);
  // The limit applies to the count that collapse_blanks reports for the cleaned text, not to the
  // bytes of the input: 120 is accepted, 121 is refused.
  if (out.empty() || characters > 120)
    return std::nullopt;
  return out;
}

namespace {

// The pointer leads into ai.threads, so it must not be kept across anything that adds, removes or
// moves threads. Keep the id and look it up again.
const Thread* find(const Ai& ai, std::uint64_t id) {
  const std::optional<std::size_t> index = ai.thread_index(id);
  return index ? &ai.threads[*index] : nullptr;
}

// Keeps the order of the ids and drops those whose thread is gone, so the result can be shorter
// than the input or empty.
std::vector<const Thread*> found(const Ai& ai, const std::vector<std::uint64_t>& ids) {
  std::vector<const Thread*> out;
  for (std::uint64_t id : ids)
    if (const Thread* thread = find(ai, id))
      out.push_back(thread);
  return out;
}

// Ai::write_title sends the first user message to the writer, so the menu offers a title only
// where one exists.
bool has_user_message(const Thread& thread) {
  return std::any_of(thread.messages->begin(), thread.messages->end(),
                     [](const Message& m) { return m.role == Role::User; });
}

MenuRow row(std::string id, std::string label, std::string icon, std::string tooltip = {}, bool disabled = false) {
  MenuRow made;
  made.id = std::move(id);
  made.label = std::move(label);
  made.icon = std::move(icon);
  made.tooltip = std::move(tooltip);
  made.disabled = disabled;
  return made;
}

MenuRow divider() {
  MenuRow made;
  made.divider = true;
  return made;
}

}  // namespace

// row_id is the thread whose row the menu belongs to, and targets are the threads its operations
// act on. Folder, session and archived state are read from the former; pin, settle, snooze and
// unread look at all of the latter.
std::vector<MenuRow> main_rows(const Ai& ai, std::uint64_t row_id, const std::vector<std::uint64_t>& targets,
                               std::int64_t now) {
  std::vector<MenuRow> rows;
  const Thread* shown = find(ai, row_id);
  const std::vector<const Thread*> chosen = found(ai, targets);
  // all_of is true for an empty list, so going on without targets would label the rows "Unpin" and
  // "Unsettle".
  if (!shown || chosen.empty())
    return rows;
  const bool single = chosen.size() == 1;
  const auto all = [&](auto test) { return std::all_of(chosen.begin(), chosen.end(), test); };
  const auto any = [&](auto test) { return std::any_of(chosen.begin(), chosen.end(), test); };
  // Matches the rule in toggle_pin: with one pinned and one unpinned target the row says "Pin to
  // top", and the toggle then pins the unpinned one.
  const bool all_pinned = all([](const Thread* t) { return t->pinned; });
  const bool any_busy = any([](const Thread* t) { return t->busy; });
  const bool all_settled = all([](const Thread* t) { return t->settled; });
  // The comparison is strict, so a thread whose snooze ends exactly now counts as awake.
  const bool all_snoozed = all([&](const Thread* t) { return t->snoozed_until > now; });
  const bool any_waiting = any([](const Thread* t) { return !t->pending.empty(); });
  // selected can lie outside the list, so the 0 below is a filler that has to be read together
  // with has_current.
  const bool has_current = ai.selected < ai.threads.size();
  const std::uint64_t current = has_current ? ai.threads[ai.selected].id : 0;
  // The same conditions as in mark_unread, so the row appears when at least one target would
  // change. Change both together.
  const bool can_unread = any([&](const Thread* t) {
    return (!has_current || t->id != current) && !t->unseen && !t->busy && t->last_outcome.has_value();
  });
  const std::string provider(protocol::display_name(shown->provider));

  if (single) {
    const Thread& t = *shown;
    // A thread without its own worktree works in the project folder.
    const std::filesystem::path folder = t.worktree ? t.worktree->cwd : ai.project;
    rows.push_back(row("ai-workspace-path", "Copy working folder", "copy", folder.string()));
    if (!t.worktree && !t.archived) {
      // Holds only after the branch has been read and nothing was found. Until then the test is
      // false and the enabled rows are shown.
      const bool no_repository = ai.project_branch_read && !ai.project_branch && ai.project_branch_info == 0;
      if (no_repository) {
        rows.push_back(row("ai-worktree-create", "New thread in worktree…", "git-fork",
                           "Worktrees need a Git repository.", true));
        rows.push_back(row("ai-issue-thread", "New thread from issue…", "chat-add", "Issues need a Git repository.",
                           true));
      } else {
        rows.push_back(row("ai-worktree-create", "New thread in worktree…", "git-fork",
                           "Start a thread in its own Git worktree, listed under this one.",
                           t.creating_worktree || ai.undoing));
        rows.push_back(row("ai-issue-thread", "New thread from issue…", "chat-add",
                           "Pick a GitHub issue. Its thread starts in a new worktree.", ai.undoing));
      }
    }
    rows.push_back(divider());
    rows.push_back(row("ai-thread-rename", "Rename", "pencil"));
    // write_title accepts the same two providers and needs a user message, so the row would do
    // nothing in other cases. While a title is being written, the row stays visible but disabled.
    if ((t.provider == protocol::Provider::Codex || t.provider == protocol::Provider::Claude) && has_user_message(t))
      rows.push_back(row("ai-thread-write-title", t.writing_title ? "Writing title…" : "Write title",
                         t.provider == protocol::Provider::Codex ? "openai-mark" : "claude-mark",
                         provider + " names the thread from its first request", t.writing_title));
    // Asks only whether a command can be made. continue_in_terminal builds the real one later,
    // with the provider statuses.
    if (fork_command(t))
      rows.push_back(row("ai-thread-terminal", "Continue in Terminal", "square-terminal",
                         t.busy ? "Available when the turn ends" : "Opens a copy of this session in " + provider,
                         t.busy));
    if (t.session_id)
      rows.push_back(row("ai-thread-copy-session", "Copy session ID", "copy", *t.session_id));
  }
  rows.push_back(row("ai-thread-pin", all_pinned ? "Unpin" : "Pin to top", all_pinned ? "pin-off" : "pin", {},
                     shown->archived));
  if (can_unread)
    rows.push_back(row("ai-thread-unread", "Mark unread", "circle-alert"));
  // Settling and snoozing are offered only when the list is grouped as an inbox, and not for
  // archived threads.
  if (ai.thread_view.group == thread_view::GroupBy::Inbox && !shown->archived) {
    rows.push_back(row("ai-thread-settle", all_settled ? "Unsettle" : "Settle", "circle-check"));
    // A mix of snoozed and awake targets gets "Snooze…"; waking is offered when all of them sleep.
    if (all_snoozed)
      rows.push_back(row("ai-thread-wake", "Wake now", "sun"));
    else
      rows.push_back(row("ai-thread-snooze", "Snooze…", "moon",
                         any_waiting ? "Answer the waiting request first" : std::string(), any_waiting));
  }
  rows.push_back(row("ai-thread-move",
                     single && shown->group ? "Group: " + std::string(shown->group->view()) + "…" : "Move to group…",
                     "folder"));
  rows.push_back(divider());
  MenuRow archive = row("ai-thread-archive", shown->archived ? "Restore" : "Archive",
                        shown->archived ? "archive-restore" : "archive");
  if (single) {
    archive.disabled = shown->busy || shown->creating_worktree;
    archive.tooltip = shown->busy ? "Stop the running turn before archiving" : "Move between threads and archive";
  } else {
    // archive_thread skips threads that are busy or creating a worktree, so the row is disabled
    // only if nothing would be left. With three targets and one running, it stays enabled and two
    // are archived.
    archive.disabled = !any([](const Thread* t) { return !t->busy && !t->creating_worktree; });
    archive.tooltip = any_busy ? "Running threads stay; stop them to archive" : "Move between threads and archive";
  }
  rows.push_back(std::move(archive));
  // Disabled while the worktree is being made, because delete_thread refuses the thread for that
  // time.
  MenuRow remove = row("ai-thread-delete", "Delete…", "delete", {}, shown->creating_worktree);
  remove.danger = true;
  rows.push_back(std::move(remove));
  return rows;
}

// Counts the threads that still exist, not the ids passed in. One running thread is enough for the
// stopping words: three targets with one busy give "Stop and delete 3 threads?".
DeleteTexts delete_texts(const Ai& ai, const std::vector<std::uint64_t>& targets) {
  const std::vector<const Thread*> chosen = found(ai, targets);
  const bool busy = std::any_of(chosen.begin(), chosen.end(), [](const Thread* t) { return t->busy; });
  const bool worktree = std::any_of(chosen.begin(), chosen.end(), [](const Thread* t) { return t->worktree.has_value(); });
  DeleteTexts texts;
  if (chosen.size() == 1)
    texts.question = busy ? "Stop and delete thread?" : "Delete thread?";
  else
    texts.question = (busy ? "Stop and delete " : "Delete ") + std::to_string(chosen.size()) + " threads?";
  texts.note = worktree ? "Can't be undone. The worktree and project files stay." : "Can't be undone. Project files stay.";
  texts.confirm = busy ? "Stop and delete" : "Delete";
  return texts;
}

std::string menu_header(const Ai& ai, const std::vector<std::uint64_t>& targets) {
  const std::vector<const Thread*> chosen = found(ai, targets);
  if (chosen.size() == 1)
    return std::string(chosen.front()->title.view());
  return std::to_string(chosen.size()) + " threads";
}

}  // namespace desktop::ai::threads

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;
using threads::ThreadMenuPage;
using threads::UndoOperation;
using threads::UndoRecord;

// The one identity every undo notice of the list shares, so a newer one
// replaces the older.
struct ThreadUndoNotice {};

// A replacement counts only if it holds a callable; otherwise the engine's writer runs. Both get
// the same arguments and kind, so callers needn't know which one answered.
base::Result<std::string> run_writer(const std::optional<threads::WriterOverride>& replacement,
                                     protocol::Provider provider, std::optional<std::string> model, std::string text) {
  if (replacement && replacement->write)
    return replacement->write(provider, std::move(model), engine::writer::Kind::Title, std::move(text));
  return engine::writer::write(provider, std::move(model), engine::writer::Kind::Title, std::move(text));
}

// Takes its parameters by value so that they live in the coroutine's frame; references could
// outlive the closure that started it.
fendrel::Task<base::Result<std::string>> writer_job(std::optional<threads::WriterOverride> replacement,
                                                    protocol::Provider provider, std::optional<std::string> model,
                                                    std::string text) {
  co_return run_writer(replacement, provider, std::move(model), std::move(text));
}

// Carries a weak panel handle and a thread id instead of references, since the panel can close and
// the thread can be deleted while the writer runs.
fendrel::Task<void> write_title_task(fendrel::WeakEntity<Ai> panel, fendrel::AsyncWindowContext async, std::uint64_t id,
                                     std::optional<threads::WriterOverride> replacement, protocol::Provider provider,
                                     std::optional<std::string> model, std::string text) {
  fendrel::Task<base::Result<std::string>> job = async.app().background_executor().spawn(
      [replacement = std::move(replacement), provider, model = std::move(model), text = std::move(text)]() mutable {
        // Moves out of the captures, so this closure is good for a single call.
        return writer_job(std::move(replacement), provider, std::move(model), std::move(text));
      });
  base::Result<std::string> title = co_await std::move(job);
  static_cast<void>(async.update([&](fendrel::AnyView&, fendrel::Window& window, fendrel::App& app) {
    // If the panel went away during the wait, the title is dropped.
    std::optional<fendrel::Entity<Ai>> alive = panel.upgrade();
    if (!alive)
      return;
    app.update_entity(*alive, [&](Ai& ai, Ai::Cx& cx) { ai.apply_title(id, std::move(title), window, cx); });
  }));
}

}  // namespace

// Resets menu_thread, so an operation that needs the menu's thread has to read it before closing,
// as rename_thread does. With clear_selection false the marked rows survive.
void Ai::close_thread_menu(bool clear_selection, fendrel::Window& window, Cx& cx) {
  // The anchor stays: only a plain click clears it.
  if (clear_selection)
    marked.clear();
  menu_thread.reset();
  thread_menu_page = static_cast<std::uint8_t>(ThreadMenuPage::Main);
  // A menu opened from the keys hands them back to its row, as a desktop
  // program's context menu does.
  if (std::exchange(menu_by_keys, false))
    window.focus(thread_rows_focus);
  else
    focus_thread(window, cx);
  cx.notify();
}

// The menu's targets, limited to threads on the side of the archive now shown. The operations
// therefore never get a mix of archived and active threads from here. Without a menu the list is
// empty.
std::vector<std::uint64_t> Ai::menu_targets() const {
  if (!menu_thread)
    return {};
  std::vector<std::uint64_t> out;
  for (std::uint64_t id : targets(*menu_thread))
    if (const std::optional<std::size_t> index = thread_index(id); index && threads[*index].archived == thread_view.archived)
      out.push_back(id);
  return out;
}

// Also tidies up: when the last target has been deleted or has left the view, it closes the menu
// and keeps the marks.
bool Ai::menu_still_open(fendrel::Window& window, Cx& cx) {
  if (!menu_thread)
    return false;
  if (!menu_targets().empty())
    return true;
  close_thread_menu(false, window, cx);
  return false;
}

// One unpinned thread among the ids is enough to pin; only when all are pinned does it unpin. The
// ids are a copy, so clearing the marks on closing can't empty them.
void Ai::toggle_pin(std::vector<std::uint64_t> ids, fendrel::Window& window, Cx& cx) {
  const std::unordered_set<std::uint64_t> wanted(ids.begin(), ids.end());
  bool pin = false;
  for (const Thread& thread : threads)
    if (wanted.contains(thread.id) && !thread.pinned)
      pin = true;
  if (pin) {
    // Pins follow the order of the ids, and threads already pinned are left out so that they keep
    // their places.
    std::vector<std::uint64_t> changed;
    for (std::uint64_t id : ids)
      if (const std::optional<std::size_t> index = thread_index(id); index && !threads[*index].pinned)
        changed.push_back(id);
    place_pins(changed, 0);
    close_thread_menu(true, window, cx);
    return;
  }
  // The notice lists the unpinned threads in the panel's order; its Undo is
  // the pin toggle again, which places them first among the pins.
  UndoRecord record;
  record.operation = UndoOperation::Pin;
  fendrel::SharedString title;
  // Walking the threads rather than the ids gives the panel's order and records a repeated id
  // once. The title kept is the last one seen, which matters only when a single thread was
  // unpinned.
  for (Thread& thread : threads) {
    if (!wanted.contains(thread.id) || !thread.pinned)
      continue;
    thread.pinned = false;
    title = thread.title;
    record.ids.push_back(thread.id);
  }
  // Comes before the empty check so that the menu closes even if none of the ids could be found.
  close_thread_menu(true, window, cx);
  if (record.ids.empty())
    return;
  record.message = record.ids.size() == 1 ? "Unpinned “" + std::string(title.view()) + "”"
                                          : "Unpinned " + std::to_string(record.ids.size()) + " threads";
  undo_notice(std::move(record), window, cx);
}

void Ai::mark_unread(std::vector<std::uint64_t> ids, fendrel::Window& window, Cx& cx) {
  // A flag and an id rather than an optional: g++ 12 at -O2 takes the
  // optional for uninitialised here, which fails the release build.
  const bool has_current = selected < threads.size();
  const std::uint64_t current = has_current ? threads[selected].id : 0;
  for (std::uint64_t id : ids) {
    const std::optional<std::size_t> index = thread_index(id);
    // The thread being viewed is skipped, as it is being read right now.
    if (!index || (has_current && id == current))
      continue;
    Thread& thread = threads[*index];
    // A thread can become unread only if it has an outcome to look at and no turn is running.
    if (!thread.unseen && !thread.busy && thread.last_outcome)
      thread.unseen = true;
  }
  close_thread_menu(true, window, cx);
}

void Ai::start_rename(std::uint64_t id, fendrel::Window& window, Cx& cx) {
  const std::optional<std::size_t> index = thread_index(id);
  if (!index)
    return;
  // rename_thread gets no id; it applies the title to the thread remembered here.
  menu_thread = id;
  thread_menu_page = static_cast<std::uint8_t>(ThreadMenuPage::Rename);
  const std::string title(threads[*index].title.view());
  rename_input.update(cx.app(), [&](TextInput& input, fendrel::Context<TextInput>& icx) {
    input.set_value(title, window, icx);
    input.focus(window, icx.app());
  });
  cx.notify();
}

void Ai::rename_thread(fendrel::Window& window, Cx& cx) {
  // Without this check, a late confirm from the input could rename a thread after the menu had
  // left the rename page.
  if (thread_menu_page != static_cast<std::uint8_t>(ThreadMenuPage::Rename))
    return;
  // Refused text returns without closing, so the page stays open with what was typed.
  const std::optional<std::string> title = threads::rename_text(rename_input.read(cx.app()).text().to_string());
  if (!title)
    return;
  // If the thread was deleted while the page was open, nothing is renamed and the menu still
  // closes.
  if (menu_thread)
    if (const std::optional<std::size_t> index = thread_index(*menu_thread)) {
      threads[*index].title = fendrel::SharedString(*title);
      threads[*index].named = true;
    }
  close_thread_menu(false, window, cx);
}

// Starts the work and returns. The request runs in write_title_task on the background executor,
// and its result comes back through apply_title.
void Ai::write_title(std::uint64_t id, fendrel::Window& window, Cx& cx) {
  const std::optional<std::size_t> index = thread_index(id);
  if (!index)
    return;
  Thread& thread = threads[*index];
  const auto first = std::find_if(thread.messages->begin(), thread.messages->end(),
                                  [](const Message& m) { return m.role == Role::User; });
  // The flag test keeps a second request from starting while one is running.
  if (first == thread.messages->end() || thread.writing_title)
    return;
  if (thread.provider != protocol::Provider::Codex && thread.provider != protocol::Provider::Claude)
    return;
  // Set after all the early returns, because apply_title is what clears it and runs only once a
  // job was started.
  thread.writing_title = true;
  // The model chosen in the options comes first, then the one the thread last ran on; with
  // neither, the writer is given no model.
  std::optional<std::string> model = thread.options.model;
  if (!model && !thread.model.empty())
    model = thread.model;
  // Text, provider and model are copied out here because the reference to the thread can't be
  // relied on once the task runs.
  std::string request(first->body.view());
  const protocol::Provider provider = thread.provider;
  std::optional<threads::WriterOverride> replacement;
  // Read here, with the app at hand, and handed on as a copy, so the background job needs no
  // access to the app's globals.
  if (cx.app().has_global<threads::WriterOverride>())
    replacement = cx.app().global<threads::WriterOverride>();
  close_thread_menu(false, window, cx);
  cx.spawn_in(window, [id, replacement = std::move(replacement), provider, model = std::move(model),
                       request = std::move(request)](fendrel::WeakEntity<Ai> weak,
                                                     fendrel::AsyncWindowContext async) mutable {
      return write_title_task(std::move(weak), std::move(async), id, std::move(replacement), provider,
                              std::move(model), std::move(request));
    }).detach();
}

void Ai::apply_title(std::uint64_t id, base::Result<std::string> title, fendrel::Window& window, Cx& cx) {
  // The thread may have moved or been deleted since the request, so the id is looked up afresh; a
  // missing thread drops the title.
  const std::optional<std::size_t> index = thread_index(id);
  if (!index)
    return;
  Thread& thread = threads[*index];
  // Cleared for success and failure alike, or the menu row would stay disabled after an error.
  thread.writing_title = false;
  if (title) {
    thread.title = fendrel::SharedString(std::move(*title));
    thread.named = true;
  } else {
    fendrel_component::root::WindowExt::push_notification(
        window, cx.app(),
        fendrel_component::notification::Notification::error(fendrel::SharedString(title.error().message)));
  }
  cx.notify();
}

// Archives or restores, depending on the threads' present state. Threads that are busy or creating
// a worktree are passed over, and if none remain it returns with the menu untouched.
void Ai::archive_thread(std::vector<std::uint64_t> ids, fendrel::Window& window, Cx& cx) {
  const std::unordered_set<std::uint64_t> wanted(ids.begin(), ids.end());
  std::vector<std::size_t> collected;
  for (std::size_t i = 0; i < threads.size(); ++i)
    if (wanted.contains(threads[i].id) && !threads[i].busy && !threads[i].creating_worktree)
      collected.push_back(i);
  if (collected.empty())
    return;
  // The first collected thread in panel order sets the direction for all of them; the others are
  // set to that state, not flipped one by one.
  const bool archive = !threads[collected.front()].archived;
  UndoRecord record;
  record.operation = UndoOperation::Archive;
  for (std::size_t i : collected) {
    threads[i].archived = archive;
    record.ids.push_back(threads[i].id);
  }
  const std::uint64_t first = threads[collected.front()].id;
  // Worked out before the selection can change, because it decides below whether the panel needs
  // another thread to show.
  const bool current_archived =
      archive && std::find(collected.begin(), collected.end(), selected) != collected.end();
  close_thread_menu(true, window, cx);
  // Restoring gives no undo notice; it shows and selects the first restored thread. Undoing an
  // archive ends up here too. The thread is looked up by id because closing the menu came in
  // between.
  if (!archive) {
    if (const std::optional<std::size_t> index = thread_index(first)) {
      reveal_thread(*index, cx);
      select_thread(*index, window, cx);
    }
    cx.notify();
    return;
  }
  record.message = collected.size() == 1 ? "Archived “" + std::string(threads[collected.front()].title.view()) + "”"
                                         : "Archived " + std::to_string(collected.size()) + " threads";
  undo_notice(std::move(record), window, cx);
  // The selected thread has just left the view, so the first visible one takes its place, or a new
  // thread if none is visible.
  if (current_archived) {
    const std::vector<std::size_t> visible = visible_threads();
    if (!visible.empty())
      select_thread(visible.front(), window, cx);
    else
      new_thread(window, cx);
  }
  cx.notify();
}

void Ai::undo_notice(UndoRecord record, fendrel::Window& window, Cx& cx) {
  using fendrel_component::notification::Notification;
  // The panel remembers the latest record, while the button holds its own copy and so still acts
  // on the threads its notice names.
  thread_undo = record;
  Notification notice =
      Notification()
          .message(fendrel::SharedString(record.message))
          .id<ThreadUndoNotice>()
          .action([record, weak = cx.weak_entity()](Notification&, fendrel::Window&, Notification::Cx& ncx) {
            return fendrel_component::button::Button(fendrel::ElementId::name(fendrel::SharedString("ai-thread-undo")))
                .label("Undo")
                .accessibility_label(fendrel::SharedString("Undo"))
                .on_click([notice = ncx.weak_entity(), record, weak](const fendrel::ClickEvent&,
                                                                     fendrel::Window& window, fendrel::App& app) {
                  // The notice is dismissed first, and that happens even if the panel no longer
                  // exists. Both handles are weak, so an open notice keeps neither alive.
                  if (std::optional<fendrel::Entity<Notification>> shown = notice.upgrade())
                    shown->update(app, [](Notification&, Notification::Cx& c) {
                      c.emit(fendrel_component::notification::DismissRequest{});
                    });
                  std::optional<fendrel::Entity<Ai>> panel = weak.upgrade();
                  if (!panel)
                    return;
                  app.update_entity(*panel, [&](Ai& ai, Cx& acx) { ai.run_undo(record, window, acx); });
                });
          });
  fendrel_component::root::WindowExt::push_notification(window, cx.app(), std::move(notice));
}

// Both operations are toggles, so undoing means running them again on the recorded ids: if 3 and 7
// were unpinned, toggle_pin finds them unpinned and pins them.
void Ai::run_undo(UndoRecord record, fendrel::Window& window, Cx& cx) {
  // The ids are compared so that undoing from an older notice leaves a newer record in place.
  if (thread_undo && thread_undo->ids == record.ids)
    thread_undo.reset();
  if (record.operation == UndoOperation::Archive) {
    archive_thread(record.ids, window, cx);
    return;
  }
  toggle_pin(record.ids, window, cx);
}

// Everything that can refuse comes first, then the chat is closed, and only then is the thread
// removed. A refusal after the first check leaves the thread in place, selected, with the reason
// in its error.
void Ai::delete_thread(std::uint64_t id, fendrel::Window& window, Cx& cx) {
  const std::optional<std::size_t> found = thread_index(id);
  if (!found || threads[*found].creating_worktree)
    return;
  Thread& doomed = threads[*found];
  if (doomed.worktree) {
    // The files page of a worktree is found by its folder and held weakly. If there is no page or
    // it is gone, there are no buffers to ask about and the deletion goes on.
    const auto page_of = file_pages.find(doomed.worktree->cwd);
    if (page_of != file_pages.end())
      if (std::optional<fendrel::Entity<files::Files>> files_page = page_of->second.upgrade();
          files_page && files_page->read(cx.app()).has_unsaved_buffers(cx.app())) {
        doomed.error =
            "Save or close this worktree's unsaved file tabs before deleting its thread. Open Files to finish those "
            "edits.";
        select_thread(*found, window, cx);
        cx.notify();
        return;
      }
  }
  protocol::command::CloseChat close;
  close.chat = protocol::ChatId{page.id(), id};
  // Sent before the thread is erased, so a failed send doesn't drop a thread whose chat was never
  // told to close.
  if (base::Result<void> sent = page.send(protocol::Command{std::move(close)}); !sent) {
    doomed.error = sent.error().message;
    select_thread(*found, window, cx);
    cx.notify();
    return;
  }
  // Kept as an id because erasing shifts the indexes: with index 4 selected and index 1 deleted,
  // the same thread is then at 3. The reference doomed must not be used after the erase.
  const std::optional<std::uint64_t> current =
      selected < threads.size() ? std::optional(threads[selected].id) : std::nullopt;
  threads.erase(threads.begin() + static_cast<std::ptrdiff_t>(*found));
  if (parsed)
    parsed->forget_thread(id);
  menu_thread.reset();
  thread_menu_page = static_cast<std::uint8_t>(ThreadMenuPage::Main);
  // Marks and the selection anchor hold ids, so the deleted one has to be taken out of both.
  std::erase(marked, id);
  if (select_anchor == id)
    select_anchor.reset();
  // The list is never left empty; a fresh thread takes the place of the last one deleted.
  if (threads.empty()) {
    threads.push_back(Ai::thread(next_id, fendrel::SharedString("New thread"), {}, window, cx));
    ++next_id;
    selected = 0;
    select_thread(0, window, cx);
  } else if (const std::optional<std::size_t> kept = current && *current != id ? thread_index(*current)
                                                                              : std::nullopt) {
    // The selected thread survived and is still on show, so correcting its index is enough.
    selected = *kept;
  } else {
    const std::vector<std::size_t> visible = visible_threads();
    if (!visible.empty()) {
      // When the last thread of the list was selected and deleted, selected is one past the end.
      // Of five threads with index 4 deleted, it becomes 3 before select_thread runs.
      selected = std::min(selected, threads.size() - 1);
      select_thread(visible.front(), window, cx);
    } else {
      // Threads remain but none is visible in the present view, so selected gets a valid index
      // before new_thread runs.
      selected = 0;
      new_thread(window, cx);
    }
  }
  cx.notify();
}

void Ai::continue_in_terminal(std::uint64_t id, fendrel::Window& window, Cx& cx) {
  const std::optional<std::size_t> index = thread_index(id);
  if (!index)
    return;
  std::optional<std::string> command = threads::fork_command(threads[*index], providers);
  // Checked again although the menu disables the row, since a turn may have started after the rows
  // were made.
  if (!command || threads[*index].busy)
    return;
  select_thread(*index, window, cx);
  close_thread_menu(false, window, cx);
  // The command is only announced here; running it is up to whoever handles the event.
  cx.emit(RunInTerminal{std::move(*command), true});
}

}  // namespace desktop::ai
