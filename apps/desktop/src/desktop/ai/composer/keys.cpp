// The composer input's keys: the routing of the panel's interceptor, the
// markdown list keys, the prompt recall and the slash menu.
#include <algorithm>
#include <string>

#include "desktop/ai/ai.h"
#include "desktop/ai/composer/composer.h"
#include "desktop/ai/composer/markdown_lists.h"
#include "desktop/ai/composer/slash.h"
#include "fendrel/window/window.h"
#include "tavrolith_ui/components/controls.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;

// A draft of spaces and line breaks alone counts as empty: " \n" gives false, " a" gives true. The
// test goes byte by byte, so whitespace outside these six characters counts as text.
bool keys_draft_has_text(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v'; });
}

// The first selection of the composer, ordered and within the text.
std::pair<std::size_t, std::size_t> keys_selection(const Composer& input) {
  const fendrel_base::input::CursorSelection& first = input.selections().primary();
  // Both ends are cut to the same length, which keeps their order: 4 to 9 in a text of length 6
  // becomes 4 to 6. The callers can then slice the text with them.
  const std::size_t size = input.text().len();
  return {std::min(first.start, size), std::min(first.end, size)};
}

}  // namespace

// Gathers what route_key has to know into plain flags and changes nothing. composer_keys builds it
// anew for each keystroke, so no flag outlives the state it was read from. Without a selected
// thread the default state goes back.
composer::KeyState Ai::composer_key_state(const fendrel::App& app) const {
  composer::KeyState state;
  if (selected >= threads.size())
    return state;
  const Thread& thread = threads[selected];
  state.mentions = mentions.open();
  // An open menu and a menu with rows are told apart, because a query may match nothing while the
  // menu still stands.
  if (const std::optional<std::string> query = slash_query(app)) {
    state.slash = true;
    state.slash_rows = !slash_rows(*query, app).empty();
  }
  state.stash_open = stash_open;
  state.queue_edit = thread.queue_edit.has_value();
  state.prompt_edit = thread.prompt_edit.has_value();
  state.marked = !marked.empty();
  state.busy = thread.busy;
  state.steerable = thread.can_steer();
  // Attachments or a chosen action make a draft even when the text is blank.
  state.draft = keys_draft_has_text(thread.composer.read(app).text().to_string()) || !thread.attachments.empty() ||
                thread.action.has_value();
  state.queued = !thread.queue.empty();
  return state;
}

// Asks route_key for one operation and carries it out. An event that is not stopped goes on, so
// each branch stops it only when the key was really used; slash_keys, list_keys and recall_prompt
// do that themselves.
void Ai::composer_keys(const fendrel::KeystrokeEvent& event, fendrel::Window& window, Cx& cx) {
  fendrel::App& app = cx.app();
  // Enter while an input method composes takes the composition in as typed
  // text; it never sends a half-written word.
  if (event.keystroke.key == "enter" && selected < threads.size()) {
    const fendrel::Entity<Composer> input = threads[selected].composer;
    if (input.read(app).marked_text_range()) {
      app.set_propagate_event(false);
      input.update(app, [&](Composer& state, fendrel::Context<Composer>& icx) { state.unmark_text(window, icx); });
      return;
    }
  }
  const composer::Routed routed = composer::route_key(composer_key_state(app), event.keystroke);
  const auto stop = [&app] { app.set_propagate_event(false); };
  switch (routed.operation) {
    case composer::Operation::None:
      return;
    case composer::Operation::MentionKeys:
      mention_keys(event, window, cx);
      return;
    case composer::Operation::SlashKeys:
      slash_keys(event, window, cx);
      return;
    case composer::Operation::CloseStash:
      stop();
      stash_open = false;
      cx.notify();
      return;
    case composer::Operation::CancelQueueEdit:
      stop();
      finish_queue_edit(false, window, cx);
      return;
    case composer::Operation::CancelPromptEdit:
      stop();
      cancel_prompt_edit(window, cx);
      return;
    case composer::Operation::ClearSelection:
      stop();
      marked.clear();
      cx.notify();
      return;
    case composer::Operation::Stash:
      stop();
      stash_shortcut(window, cx);
      return;
    // The key is used up only if the steering took place; otherwise it goes on as if it had not
    // been caught.
    case composer::Operation::Steer:
      if (steer_shortcut(window, cx))
        stop();
      return;
    // The two never compete: list_keys takes Tab and Shift+Enter, recall_prompt the arrows up and
    // down. A key that both refuse stays unstopped.
    case composer::Operation::ListKeys:
      if (!list_keys(event, window, cx))
        recall_prompt(event, window, cx);
      return;
  }
}

// Every return of false comes before the first change, so the caller may hand the key on. True
// means that the text was edited and the event stopped.
bool Ai::list_keys(const fendrel::KeystrokeEvent& event, fendrel::Window& window, Cx& cx) {
  const fendrel::Keystroke& key = event.keystroke;
  // Shift is left out of the refused modifiers because it has a meaning here: it is passed to
  // indent_edit for Tab and is required for Enter.
  if (key.modifiers.control || key.modifiers.alt || key.modifiers.platform || selected >= threads.size())
    return false;
  if (key.key != "tab" && !(key.key == "enter" && key.modifiers.shift))
    return false;
  const fendrel::Entity<Composer> input = threads[selected].composer;
  const Composer& state = input.read(cx.app());
  const std::string text = state.text().to_string();
  const auto [start, end] = keys_selection(state);
  // The range from..to is what gets replaced, in offsets of the old text; "after" is the selection
  // to leave behind, in offsets of the new one.
  std::size_t from = 0;
  std::size_t to = 0;
  std::string replacement;
  fendrel::ByteRange after;
  if (key.key == "tab") {
    std::optional<markdown_lists::IndentEdit> edit = markdown_lists::indent_edit(text, start, end, key.modifiers.shift);
    if (!edit)
      return false;
    from = edit->start;
    to = edit->end;
    replacement = std::move(edit->text);
    after = {edit->selection_start, edit->selection_end};
  } else {
    // A new list line needs a bare caret; with a selection the key is left alone.
    if (start != end)
      return false;
    std::optional<markdown_lists::ListEdit> edit = markdown_lists::newline_edit(text, start);
    if (!edit)
      return false;
    from = edit->start;
    to = edit->end;
    replacement = std::move(edit->text);
    // The caret lands behind the inserted text: a replacement of 3 bytes at offset 10 puts it at
    // 13.
    after = {from + replacement.size(), from + replacement.size()};
  }
  cx.app().set_propagate_event(false);
  input.update(cx.app(), [&](Composer& composer, fendrel::Context<Composer>& icx) {
    // The order matters: replace takes no range of its own, so the range is selected first, and
    // the final selection fits only the changed text.
    composer.set_selected_range({from, to}, icx);
    composer.replace(replacement, window, icx);
    composer.set_selected_range(after, icx);
  });
  return true;
}

bool Ai::recall_prompt(const fendrel::KeystrokeEvent& event, fendrel::Window& window, Cx& cx) {
  const fendrel::Keystroke& key = event.keystroke;
  if ((key.key != "up" && key.key != "down") || key.modifiers.modified() || selected >= threads.size())
    return false;
  Thread& thread = threads[selected];
  // Replacing the text under attachments or a queued prompt being edited would mix two drafts, so
  // the arrows keep their usual work there.
  if (!thread.attachments.empty() || thread.queue_edit)
    return false;
  const Composer& state = thread.composer.read(cx.app());
  const std::string text = state.text().to_string();
  const auto [start, end] = keys_selection(state);
  // The step is worked out from the thread's messages, the present text and selection, and the
  // place where the last recall left off. Up is passed as true, Down as false.
  const std::vector<composer::Recalled> history = composer::recall_history(*thread.messages, thread.history_start);
  std::optional<composer::RecallStep> step =
      composer::recall_step(history, {text, start, end, thread.recall}, key.key == "up");
  if (!step)
    return false;
  cx.app().set_propagate_event(false);
  // Kept on the thread, so the next press goes on from here and each thread has its own place.
  thread.recall = step->recall;
  // Put in as a value, not typed: the change event would open the menus
  // again for a prompt brought back.
  const std::size_t length = step->text.size();
  thread.composer.update(cx.app(), [&](Composer& composer, fendrel::Context<Composer>& icx) {
    composer.set_value(step->text, window, icx);
    composer.set_selected_range({length, length}, icx);
  });
  // A recalled prompt may start with "/". With this flag slash_query reports no menu, so the next
  // arrow key is not claimed by it.
  slash_dismissed = true;
  mentions.close();
  cx.notify();
  return true;
}

// Decides whether the slash menu is open: nullopt means closed. The key state, slash_keys and
// update_slash all ask here, so they agree.
std::optional<std::string> Ai::slash_query(const fendrel::App& app) const {
  if (slash_dismissed || selected >= threads.size())
    return std::nullopt;
  const Thread& thread = threads[selected];
  if (thread.creating_worktree || !slash::offered(thread.provider))
    return std::nullopt;
  const Composer& input = thread.composer.read(app);
  const std::size_t size = input.text().len();
  // Only a draft that starts with "/" is read whole.
  if (size == 0 || input.text().char_at(0) != U'/')
    return std::nullopt;
  std::size_t cursor = std::min(input.selections().primary().end, size);
  // The text is cut at the cursor next, which must not split a character of several bytes.
  if (!input.text().is_char_boundary(cursor))
    return std::nullopt;
  // Only the part before the cursor is the query: with the cursor at 3 in "/help", typed gets
  // "/he".
  return slash::typed(input.text().text_in(0, cursor), cursor);
}

// Null means that nothing is stored for this provider and directory; a stored empty list is not
// null. The pointer leads into the commands map, so use it before the map changes.
const std::vector<protocol::Capability>* Ai::live_commands() const {
  if (selected >= threads.size())
    return nullptr;
  const Thread& thread = threads[selected];
  const auto found = commands.find(CommandKey{thread.provider, thread_directory(thread)});
  return found == commands.end() ? nullptr : &found->second;
}

std::vector<protocol::Capability> Ai::slash_rows(std::string_view query, const fendrel::App& app) const {
  if (selected >= threads.size())
    return {};
  return slash::rows(live_commands(), capabilities_current(app) ? &capabilities.catalog : nullptr,
                     threads[selected].provider, query);
}

// Reads the query and rows afresh and stops the event only for keys that slash_takes accepts.
void Ai::slash_keys(const fendrel::KeystrokeEvent& event, fendrel::Window& window, Cx& cx) {
  const std::optional<std::string> query = slash_query(cx.app());
  if (!query || event.keystroke.modifiers.modified())
    return;
  const std::vector<protocol::Capability> rows = slash_rows(*query, cx.app());
  const std::string& key = event.keystroke.key;
  if (!composer::slash_takes(event.keystroke, !rows.empty()))
    return;
  cx.app().set_propagate_event(false);
  if (key == "up") {
    // A cursor left over from a longer list is pulled in first: 7 with 3 rows gives 2, the last
    // row. It stops at 0 and does not wrap round.
    slash_cursor = slash_cursor == 0 ? 0 : std::min(slash_cursor, rows.size()) - 1;
  } else if (key == "down") {
    // The empty case is handled apart because rows.size() - 1 is unsigned and would wrap.
    slash_cursor = rows.empty() ? 0 : std::min(slash_cursor + 1, rows.size() - 1);
  } else if (key == "escape") {
    slash_dismissed = true;
  } else {
    // This needs at least one row, which is why slash_takes is told whether there are any.
    choose_slash(rows[std::min(slash_cursor, rows.size() - 1)], window, cx);
    return;
  }
  // The menu's list holds its caption first, then the rows.
  tavrolith_ui::components::menu_reveal_row(slash_scroll, slash_cursor, 28.0f, 0.0f);
  cx.notify();
}

// Removes the typed query first, then puts in the choice, so the insertion works on a draft
// without the half-typed name.
void Ai::choose_slash(protocol::Capability capability, fendrel::Window& window, Cx& cx) {
  if (selected >= threads.size())
    return;
  const fendrel::Entity<Composer> input = threads[selected].composer;
  {
    const Composer& state = input.read(cx.app());
    const std::string text = state.text().to_string();
    // Everything up to the cursor goes, and the blanks after it: with the cursor behind "/rev" in
    // "/rev fix it", "fix it" is kept.
    std::string_view rest = std::string_view(text).substr(std::min(state.selections().primary().end, text.size()));
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '\n' || rest.front() == '\r'))
      rest.remove_prefix(1);
    const std::string kept(rest);
    input.update(cx.app(), [&](Composer& composer, fendrel::Context<Composer>& icx) { composer.set_value(kept, window, icx); });
  }
  // Keeps the menu shut even if the inserted text starts with "/".
  slash_dismissed = true;
  if (capability.kind == protocol::CapabilityKind::Command)
    insert_command(capability.name, window, cx);
  else
    use_capability(capability, window, cx);
  input.update(cx.app(), [&](Composer& composer, fendrel::Context<Composer>& icx) {
    // The length is read only now, since the insertion above may have changed it.
    const std::size_t end = composer.text().len();
    composer.set_selected_range({end, end}, icx);
  });
  focus_thread(window, cx);
  cx.notify();
}

void Ai::update_slash(fendrel::Window&, Cx& cx) {
  // Both are reset before slash_query is asked, as it returns nullopt while the flag is set. This
  // is also what lets a menu closed by Escape open again.
  slash_cursor = 0;
  slash_dismissed = false;
  if (selected >= threads.size() || !slash_query(cx.app()))
    return;
  const protocol::Provider provider = threads[selected].provider;
  // The check is started only when neither source can fill the menu: no stored commands and no
  // current catalog.
  if ((provider == protocol::Provider::Codex || provider == protocol::Provider::Claude) && !live_commands() &&
      !capabilities_current(cx.app()))
    check_capabilities(cx);
}

}  // namespace desktop::ai
