/*
 * Serves canned editor language features from a fixed word list: a completion menu, inline
 * suggestions and two code actions on the selection. The install function at the end hooks both
 * providers into an Lsp object, and the editor then calls them. Completion replies are built at
 * once from the text as it stands and handed over through a timer, so no reference to the text is
 * held while waiting. A code action travels as an edit inside the action and is written to the
 * editor in a later step.
 */
#include "fake_completion_sources.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/app/async_context.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/input/editor/lsp/lsp.h"

namespace fendrel_base::gallery {

namespace {

using fendrel::App;
using fendrel::ByteRange;
using fendrel::Window;
using input::EditorMode;
using input::InputBaseState;
using Editor = InputBaseState<EditorMode>;

// The cast matters because isalnum is undefined for negative values, which a plain char can hold
// for non-ASCII bytes.
bool fcs_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// The word characters that end at `offset` of `text`.
std::string fcs_prefix(const input::Rope& text, std::size_t offset) {
  // Looks back at most 64 bytes, so the cost doesn't grow with the document and a longer word
  // yields just its tail. At offset 100 it reads bytes 36 to 100.
  const std::size_t from = offset > 64 ? offset - 64 : 0;
  const std::string before = text.text_in(from, std::min(offset, text.len()));
  std::size_t start = before.size();
  // Walks back to the first non-word character: "foo.ba" gives "ba", and "foo." gives an empty
  // string.
  while (start > 0 && fcs_word_char(before[start - 1]))
    --start;
  return before.substr(start);
}

// Zero-based position of the first match, or the size of the list when the word isn't in it.
std::size_t fcs_word_index(std::string_view word) {
  std::size_t index = 0;
  while (index < std::size(k_fake_words) && k_fake_words[index] != word)
    ++index;
  return index;
}

template <class T>
fendrel::Task<base::Result<T>> fcs_after(App& app, fendrel::Duration delay, T reply) {
  // The timer is created in the capture, so the delay counts from this call and not from the
  // coroutine's first run. Timer and reply live in the closure, which must last until the
  // coroutine ends; mutable lets both be moved out.
  return app.foreground_executor().spawn(
      [timer = app.background_executor().timer(delay),
       reply = std::move(reply)]() mutable -> fendrel::Task<base::Result<T>> {
        co_await std::move(timer);
        co_return base::Result<T>(std::move(reply));
      });
}

class FakeCompletion final : public input::CompletionProvider {
 public:
  explicit FakeCompletion(FakeCompletionOptions options) : m_options(options) {}

  // "." opens the whole list; the editor's menu filters it by what follows.
  // Opened by a word character, the list holds the words the word before
  // the caret begins.
  fendrel::Task<base::Result<input::CompletionResponse>> completions(const input::Rope& text, std::size_t offset,
                                                                     input::CompletionContext, Window&,
                                                                     App& app) override {
    // An empty prefix matches every word, so with complete_words off the whole list is returned
    // whatever stands before the caret.
    const std::string prefix = m_options.complete_words ? fcs_prefix(text, offset) : std::string();
    std::vector<input::CompletionItem> items;
    for (const std::string_view word : k_fake_words) {
      // The match is case-sensitive.
      if (!word.starts_with(prefix))
        continue;
      input::CompletionItem item;
      item.label = std::string(word);
      item.detail = "word list";
      if (m_options.documentation)
        item.documentation = input::MarkupContent{"markdown", fake_word_documentation(word)};
      items.push_back(std::move(item));
    }
    return fcs_after(app, k_fake_completion_delay, input::CompletionResponse(std::move(items)));
  }
  // The rest of the first word that the two or more word characters before
  // the caret begin; nothing for a whole word or an unknown start.
  fendrel::Task<base::Result<input::InlineCompletionResponse>> inline_completion(const input::Rope& text,
                                                                                 std::size_t offset,
                                                                                 input::InlineCompletionContext,
                                                                                 Window&, App& app) override {
    const std::string prefix = fcs_prefix(text, offset);
    input::InlineCompletionList list;
    // Below two characters, or with ghost_text off, the list stays empty and still goes out as a
    // successful reply.
    if (m_options.ghost_text && prefix.size() >= 2) {
      for (const std::string_view word : k_fake_words) {
        // The strict size test keeps the inserted rest from being empty. List order decides
        // between candidates: for "pr", a first match of "print" would insert "int".
        if (word.size() > prefix.size() && word.starts_with(prefix)) {
          input::InlineCompletionItem item;
          item.insert_text = std::string(word.substr(prefix.size()));
          list.items.push_back(std::move(item));
          break;
        }
      }
    }
    // No extra delay here, since the pause before a suggestion is given by
    // inline_completion_debounce.
    return fcs_after(app, std::chrono::milliseconds(0), input::InlineCompletionResponse(std::move(list)));
  }
  fendrel::Duration inline_completion_debounce() const override { return k_fake_suggestion_pause; }
  bool is_completion_trigger(std::size_t, std::string_view text, App&) override {
    if (text == ".")
      return true;
    // all_of is true for an empty string, so the empty check is needed to keep an insertion of
    // nothing from opening the menu.
    return m_options.complete_words && !text.empty() && std::ranges::all_of(text, fcs_word_char);
  }

 private:
  FakeCompletionOptions m_options;
};

// Replaces `range` of the editor's text with `text` once the update that
// asked is over; an editor gone by then is left alone.
fendrel::Task<base::Result<void>> fcs_apply(fendrel::AsyncApp async, fendrel::WeakEntity<Editor> editor,
                                            input::TextEdit change) {
  // Even a zero timer puts the write off to a later turn. The parameters are taken by value so
  // that they survive this suspension.
  co_await async.background_executor().timer(std::chrono::milliseconds(0));
  base::Result<void> applied =
      async.update_in(editor, [&](Editor& state, Window& window, fendrel::Context<Editor>& cx) {
        // Positions become byte offsets here, against the text at the time of writing.
        state.replace_text_in_ranges({{input::byte_range_in(state.text(), change.range), change.new_text}}, window,
                                     cx);
      });
  co_return applied;
}

// Two actions for the selection: upper-casing it and quoting it. Each
// carries its edit; carrying it out writes that edit.
class FakeCodeActions final : public input::CodeActionProvider {
 public:
  fendrel::SharedString id() const override { return fendrel::SharedString::from_static("gallery-actions"); }
  fendrel::Task<base::Result<std::vector<input::CodeAction>>> code_actions(fendrel::Entity<Editor> editor,
                                                                           ByteRange range, Window&,
                                                                           App& app) override {
    const input::Rope& text = editor.read(app).text();
    const std::string selected = text.text_in(range.start, range.end);
    std::string upper = selected;
    // Works byte by byte, so the length never changes. The unsigned char parameter keeps toupper
    // within its defined range.
    std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const input::LspRange where{input::offset_to_position(text, range.start),
                                input::offset_to_position(text, range.end)};
    std::vector<input::CodeAction> actions;
    // Selecting ab offers AB and "ab" in quotes; an empty selection offers an empty text and a
    // pair of quotes.
    for (auto [title, replacement] : {std::pair<const char*, std::string>{"Upper-case the selection", upper},
                                      std::pair<const char*, std::string>{"Quote the selection",
                                                                          "\"" + selected + "\""}}) {
      input::CodeAction action;
      action.title = title;
      action.kind = "refactor.rewrite";
      input::WorkspaceEdit edit;
      // perform_code_action looks the edit up under this same key, so the two must change
      // together.
      edit.changes["gallery:editor"] = {input::TextEdit{where, replacement}};
      action.edit = std::move(edit);
      actions.push_back(std::move(action));
    }
    return fendrel::Task<base::Result<std::vector<input::CodeAction>>>::ready(std::move(actions));
  }
  // Called while the editor is being updated: the edit is written once
  // that update is over.
  fendrel::Task<base::Result<void>> perform_code_action(fendrel::Entity<Editor> editor, input::CodeAction action,
                                                        bool, Window&, App& app) override {
    // Indexing a missing key inserts an empty list, so an action without an edit for this key also
    // ends in the failure. The action is a by-value copy, so the caller's isn't touched.
    if (!action.edit || action.edit->changes["gallery:editor"].empty())
      return fendrel::Task<base::Result<void>>::ready(base::failure("the action carries no edit"));
    // Holding the editor weakly keeps a pending action from prolonging its life. Just the first
    // edit is taken, which matches the single one code_actions stores.
    return app.spawn([weak = editor.downgrade(), change = action.edit->changes["gallery:editor"].front()](
                         fendrel::AsyncApp& async) { return fcs_apply(async, weak, change); });
  }
};

}  // namespace

std::string fake_word_documentation(std::string_view word) {
  // Adds one so that numbering starts at 1: the word at index 0 reads as "word 1".
  return "**" + std::string(word) + "**, word " + std::to_string(fcs_word_index(word) + 1) +
         " of the gallery's list.\n\nPicked, it replaces the word before the caret.";
}

// Replaces the current completion provider but appends to the code action providers, so a second
// call swaps the options and adds another set of the same actions.
void install_fake_completion_sources(input::Lsp& lsp, FakeCompletionOptions options) {
  lsp.completion_provider = std::make_shared<FakeCompletion>(options);
  lsp.code_action_providers.push_back(std::make_shared<FakeCodeActions>());
}

}  // namespace fendrel_base::gallery
