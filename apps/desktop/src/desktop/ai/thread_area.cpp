// The thread area of the canvas: the thread column with the worktree
// confirmation, the transcript, the past-chats offer or progress, the
// sign-in card and the composer or archived notice, and the details panel
// beside it. It keeps no state: each frame follows from the panel.
#include <string>
#include <utility>

#include "desktop/ai/ai.h"
#include "desktop/ai/work/work.h"
#include "desktop/ai/events.h"
#include "desktop/ai/setup/setup.h"
#include "desktop/ai/thread_view/thread_view.h"
#include "desktop/projects/projects.h"
#include "fendrel/window/window.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/spinner/spinner.h"
#include "tavrolith_ui/components/controls.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;
using fendrel::AbsoluteLength;
using fendrel::DefiniteLength;
using fendrel::Length;
using fendrel::px;
using fendrel_component::button::Button;
using tavrolith_ui::components::Symbol;
using tavrolith_ui::theme::Palette;

// The gap is set for both axes, so it applies whichever direction is chosen.
fendrel::Div area_flex(fendrel::FlexDirection direction, float gap) {
  fendrel::Div made = fendrel::div();
  fendrel::StyleRefinement& s = made.style();
  s.display = fendrel::Display::Flex;
  s.flex_direction = direction;
  s.gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(gap)), DefiniteLength(px(gap))};
  return made;
}

// A colour or weight that is not given is left unset on the line, not replaced by a default here.
fendrel::Div area_text(std::string text, float size, std::optional<fendrel::Hsla> color,
                       std::optional<fendrel::FontWeight> weight = std::nullopt) {
  fendrel::Div line = fendrel::div();
  line.style().text.font_size = AbsoluteLength(px(size));
  if (color)
    line.style().text.color = *color;
  if (weight)
    line.style().text.font_weight = *weight;
  return std::move(line).child(fendrel::SharedString(std::move(text)));
}

// A pill button; `strong` is the variant of the actions that start
// something (import, sign in), the rest share the quieter one.
Button area_pill(const char* id, std::string label, float height, bool strong) {
  Button button = Button(fendrel::ElementId::name(fendrel::SharedString::from_static(id))).label(std::move(label));
  // auto(std::move(x)) moves the element into a temporary, the builder call works on that, and its
  // result is assigned back. The assignment thus never takes its source from the object it is
  // writing to. The rest of the file adds children in the same way.
  button = strong ? auto(std::move(button)).primary() : auto(std::move(button)).secondary();
  fendrel::StyleRefinement& s = button.style();
  // A radius far beyond half the height gives fully rounded ends at whatever height the button
  // has.
  s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(9999)));
  s.text.font_size = AbsoluteLength(px(12));
  s.flex_shrink = 0.0f;
  // A height of 0 leaves the button to size itself, as the Restore button does.
  if (height > 0)
    s.size.height = Length(px(height));
  s.padding.left = s.padding.right = DefiniteLength(px(12));
  return button;
}

// The holder of the past-chats and sign-in cards: the card centred, at most
// 760 wide.
fendrel::Div card_holder() {
  fendrel::Div holder = area_flex(fendrel::FlexDirection::Row, 0);
  fendrel::StyleRefinement& s = holder.style();
  s.flex_shrink = 0.0f;
  s.padding.left = s.padding.right = DefiniteLength(px(24));
  s.padding.top = DefiniteLength(px(8));
  s.justify_content = fendrel::AlignContent::Center;
  return holder;
}

fendrel::Div card_frame(float gap, float vertical, const Palette& palette) {
  fendrel::Div card = area_flex(fendrel::FlexDirection::Row, gap);
  fendrel::StyleRefinement& s = card.style();
  // The card grows to fill its holder until it reaches the maximum width. In a column 700 wide,
  // the holder's padding of 24 a side leaves it 652; in one 900 wide it stops at 760 and is
  // centred.
  s.flex_grow = 1.0f;
  // Without a minimum of 0 the words' own width would be the floor, and a long line could push the
  // card past a narrow column.
  s.min_size.width = Length(px(0));
  s.max_size.width = Length(px(760));
  s.align_items = fendrel::AlignItems::Center;
  s.padding = fendrel::EdgesRefinement<DefiniteLength>{DefiniteLength(px(vertical)), DefiniteLength(px(14)),
                                                       DefiniteLength(px(vertical)), DefiniteLength(px(14))};
  s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(12)));
  s.background = fendrel::Fill(palette.card);
  s.border_widths = fendrel::EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
  s.border_color = palette.divider;
  return card;
}

fendrel::Div card_words(std::string headline, std::string body, const Palette& palette) {
  fendrel::Div words = area_flex(fendrel::FlexDirection::Column, 2);
  words.style().flex_grow = 1.0f;
  words.style().min_size.width = Length(px(0));
  return std::move(words)
      .child(area_text(std::move(headline), 13, std::nullopt, fendrel::FontWeight{500}))
      .child(area_text(std::move(body), 12, palette.muted));
}

tavrolith_ui::components::Icon area_icon(Symbol symbol, fendrel::Hsla color) {
  tavrolith_ui::components::Icon icon = tavrolith_ui::components::icon(symbol);
  icon.style().size = fendrel::SizeRefinement<Length>{Length(px(16)), Length(px(16))};
  icon.style().flex_shrink = 0.0f;
  icon.style().text.color = color;
  return icon;
}

bool passed(const protocol::CheckResult& check) { return check.state == protocol::CheckState::Passed; }
// Not the opposite of passed: a check in neither state satisfies neither function, and callers
// rely on asking for the one they mean.
bool failed(const protocol::CheckResult& check) { return check.state == protocol::CheckState::Failed; }

// The account-folder sign-in of the two providers whose accounts live in
// folders of their own.
std::optional<std::pair<const char*, const char*>> account_sign_in(protocol::Provider provider) {
  // The first part is the environment variable that names the account's folder, the second the
  // command to run under it. sign_in_card joins them as VARIABLE=folder command.
  if (provider == protocol::Provider::Codex)
    return std::pair{"CODEX_HOME", "codex login -c cli_auth_credentials_store=file"};
  if (provider == protocol::Provider::Claude)
    return std::pair{"CLAUDE_CONFIG_DIR", "claude auth login --claudeai"};
  return std::nullopt;
}

// No loaded messages is not enough: a history_start of 40 means that forty earlier messages exist
// outside the loaded part.
bool thread_empty(const Thread& thread) { return thread.messages->empty() && thread.history_start == 0; }

}  // namespace

// Chooses what the past-chats card shows. With no import rows it is the offer of recent sessions;
// with unfinished rows, the progress; with all rows finished, the failures if there were any.
// Nothing is returned when there is nothing to show.
std::optional<Ai::PastChats> Ai::past_chats(std::int64_t now) const {
  if (selected >= threads.size())
    return std::nullopt;
  const Thread& thread = threads[selected];
  // These conditions hold for progress and failures as well as for the offer, so an import under
  // way is not shown on a thread that has messages.
  if (!thread_empty(thread) || thread.archived || import.dismissed)
    return std::nullopt;
  if (import.rows.empty()) {
    // The offer waits for the finder to finish, so its count does not grow while the user reads
    // it.
    if (!import.finder || !import.finder->done())
      return std::nullopt;
    std::vector<import::Listed> recent = import::recent(import.finder->results, now);
    if (recent.empty())
      return std::nullopt;
    return PastChats{std::move(recent), 0, 0, false, 0, std::nullopt};
  }
  const std::size_t done = import.finished();
  // The count is stored one lower than copying() gives it, and the card adds the one back: a
  // copying() of 3 with 5 rows is stored as 2 and reads "Copying 3 of 5".
  if (done < import.rows.size())
    return PastChats{{}, import.copying() - 1, import.rows.size(), true, 0, std::nullopt};
  PastChats ended{{}, done, import.rows.size(), false, 0, std::nullopt};
  // The comparison adds 0 or 1 for each row.
  for (const auto& [id, entry] : import.rows)
    ended.failed += entry.state == ImportRow::Failed;
  // The first failure in the order the sessions were chosen.
  for (const std::string& id : import.order) {
    // A failed row without an error text is passed over for the next one that has it, so `error`
    // can stay empty even though `failed` is above 0.
    const auto entry = import.rows.find(id);
    if (entry != import.rows.end() && entry->second.state == ImportRow::Failed && entry->second.error) {
      ended.error = entry->second.error;
      break;
    }
  }
  // An import that fully succeeded leaves no card behind.
  if (ended.failed == 0)
    return std::nullopt;
  return ended;
}

// Decides whether the selected thread needs a sign-in and what the banner offers. A thread without
// an account folder is judged by the provider checks; one with a folder is judged by the accounts
// global, since the provider's own login says nothing about that folder.
std::optional<Ai::SignInCard> Ai::sign_in_card(const fendrel::App& app) const {
  if (selected >= threads.size())
    return std::nullopt;
  const Thread& thread = threads[selected];
  if (thread.busy || thread.archived)
    return std::nullopt;
  SignInCard card;
  if (!thread.options.account) {
    const protocol::ProviderStatus* status = nullptr;
    for (const protocol::ProviderStatus& each : providers)
      if (each.provider == thread.provider) {
        status = &each;
        break;
      }
    // The card needs a login check that has definitely failed on an installed provider. A missing
    // status, or a check that has neither passed nor failed, shows nothing.
    if (!status || !passed(status->installation) || !failed(status->login))
      return std::nullopt;
    card.subject = std::string(protocol::display_name(thread.provider));
    card.command = setup::login_command(thread.provider, status->path);
  } else {
    const std::optional<std::pair<const char*, const char*>> words = account_sign_in(thread.provider);
    if (!words || !app.has_global<accounts::Accounts>())
      return std::nullopt;
    const accounts::Account* account =
        app.global<accounts::Accounts>().find(thread.provider, thread.options.account);
    // An account with an identity counts as signed in. One that is not in the accounts list gets
    // no card either.
    if (!account || account->identity)
      return std::nullopt;
    // The card is returned even if the folder cannot be quoted. Its command then stays unset, and
    // the banner says so and leaves out the Sign in button.
    card.subject = account->label;
    // The folder goes in through the one quoting, so a folder holding a
    // quote cannot end the word and run the rest.
    if (std::optional<std::string> folder = setup::shell_quote(thread.options.account->native()))
      card.command = std::string(words->first) + "=" + *folder + " " + words->second;
  }
  // Another provider is suggested only while the thread has no messages at all. The first one in
  // list order that is both installed and signed in is taken.
  if (thread_empty(thread))
    for (const protocol::ProviderStatus& each : providers)
      if (each.provider != thread.provider && passed(each.installation) && passed(each.login)) {
        card.offer = each.provider;
        break;
      }
  return card;
}

fendrel::AnyElement Ai::workspace_notice(const Palette& palette, Cx& cx) {
  fendrel::Div card = area_flex(fendrel::FlexDirection::Column, 4);
  {
    fendrel::StyleRefinement& s = card.style();
    s.padding = fendrel::EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(8)));
    s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(12)));
    s.background = fendrel::Fill(palette.card);
  }
  // A nonzero project_branch_info selects the wording for several repositories; the buttons and
  // what they do are the same in both cases.
  const char* title = project_branch_info != 0 ? "Start a thread with a new worktree of each repository?"
                                               : "Start a thread in a new worktree from the current commit?";
  // Confirming does not clear the prompt here; create_worktree is handed the window and context
  // and takes over from this point.
  Button confirm = area_pill("ai-worktree-confirm", "Create worktree", 26, false)
                       .on_click(cx.template listener<fendrel::ClickEvent>(
                           [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& window, Cx& icx) {
                             ai.create_worktree(window, icx);
                           }));
  Button cancel = area_pill("ai-worktree-cancel", "Cancel", 26, false)
                      .on_click(cx.template listener<fendrel::ClickEvent>(
                          [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& window, Cx& icx) {
                            // Clearing the prompt is what removes the card, as thread_area draws
                            // it only while the prompt names the current thread. The notify asks
                            // for the frame that shows this.
                            ai.worktree_prompt.reset();
                            ai.focus_thread(window, icx);
                            icx.notify();
                          }));
  fendrel::Div buttons = area_flex(fendrel::FlexDirection::Row, 6);
  buttons = auto(std::move(buttons)).child(std::move(confirm)).child(std::move(cancel));
  card = auto(std::move(card))
             .child(area_text(title, 12, std::nullopt))
             .child(area_text("It opens under this thread. Uncommitted files and editor edits are not copied. Setup "
                              "scripts and submodules are not run. The branch and folder stay when the chat closes or "
                              "is deleted.",
                              11, palette.muted))
             .child(std::move(buttons));
  return fendrel::into_any_element(std::move(card));
}

// Draws what past_chats returns, testing progress before failures and falling back to the offer.
// Only the offer has buttons; the other two states just inform.
std::optional<fendrel::AnyElement> Ai::past_chats_card(const Palette& palette, fendrel::Window& window, Cx& cx) {
  std::optional<PastChats> shown = past_chats(thread_view::now());
  if (!shown)
    return std::nullopt;
  // The badge is a fixed 32 by 32 square shared by the three states, so the words stay in place
  // when the spinner gives way to the icon.
  fendrel::Div badge = area_flex(fendrel::FlexDirection::Row, 0);
  {
    fendrel::StyleRefinement& s = badge.style();
    s.size = fendrel::SizeRefinement<Length>{Length(px(32)), Length(px(32))};
    s.flex_shrink = 0.0f;
    s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(6)));
    // The accent's own alpha is scaled, not replaced: 1 becomes 0.12 and 0.5 becomes 0.06, so a
    // translucent accent stays fainter.
    s.background = fendrel::Fill(palette.accent.with_alpha(palette.accent.a * 0.12f));
    s.align_items = fendrel::AlignItems::Center;
    s.justify_content = fendrel::AlignContent::Center;
  }
  fendrel::Div card = card_frame(12, 12, palette);
  // The card is a notification a reader speaks as it appears, by its words;
  // a failure has its own id, so a reader hears it come.
  std::string headline;
  std::string detail;
  const char* id = "ai-past-chats";
  if (shown->progress) {
    // `done` counts the chats before the one being copied, hence the added one.
    headline = "Copying " + std::to_string(shown->done + 1) + " of " + std::to_string(shown->total) + " past chats…";
    detail = "They land in the Imported group as they finish.";
    badge = auto(std::move(badge))
                .child(fendrel_component::spinner::spinner()
                           .with_size(fendrel_component::spinner::ComponentSize::Medium)
                           .color(palette.accent)
                           .render(window, cx.app()));
    card = auto(std::move(card))
               .child(std::move(badge))
               .child(card_words(headline, detail, palette));
  } else if (shown->failed > 0) {
    const std::size_t n = shown->failed;
    headline = std::to_string(n) + (n == 1 ? " past chat" : " past chats") + " could not be copied";
    detail = work::one_line(shown->error.value_or(std::string()), 160);
    id = "ai-past-chats-failed";
    card = auto(std::move(card))
               .child(std::move(badge).child(area_icon(Symbol::Inbox, palette.accent)))
               .child(card_words(headline, detail, palette));
  } else {
    const std::size_t n = shown->recent.size();
    headline = std::to_string(n) + " recent " + (n == 1 ? "chat" : "chats") + " from Claude Code and Codex in " +
               projects::folder_name(project);
    detail = "Import copies them into an Imported group. The originals stay with the CLI.";
    Button later = area_pill("ai-past-chats-later", "Not now", 30, false)
                       .on_click(cx.template listener<fendrel::ClickEvent>(
                           [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                             // The flag belongs to the import, not to the thread, so "Not now"
                             // hides the card on the other empty threads as well.
                             ai.import.dismissed = true;
                             icx.notify();
                           }));
    // The handler keeps its own copy of the list. `shown` is gone once this method returns, and
    // the copy makes the click import exactly the sessions that were counted in the headline, even
    // if a later search would list others.
    Button take = area_pill("ai-past-chats-import", n == 1 ? std::string("Import 1 chat")
                                                           : "Import " + std::to_string(n) + " chats",
                            30, true)
                      .on_click(cx.template listener<fendrel::ClickEvent>(
                          [sessions = shown->recent](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& window,
                                                     Cx& icx) { ai.import_sessions(sessions, window, icx); }));
    fendrel::Div buttons = area_flex(fendrel::FlexDirection::Row, 6);
    buttons.style().align_items = fendrel::AlignItems::Center;
    buttons = auto(std::move(buttons)).child(std::move(later)).child(std::move(take));
    card = auto(std::move(card))
               .child(std::move(badge).child(area_icon(Symbol::Inbox, palette.accent)))
               .child(card_words(headline, detail, palette))
               .child(std::move(buttons));
  }
  // The separator is added only when there is a detail, so a failure without an error text is not
  // spoken with a stray full stop.
  const fendrel::SharedString spoken(detail.empty() ? headline : headline + ". " + detail);
  return fendrel::into_any_element(
      card_holder().child(std::move(card).id(id).role(fendrel::A11yRole::Alert).aria_label(spoken)));
}

// Draws what sign_in_card returns. "Check again" is there in every case, the other provider's
// button only with an offer, and "Sign in" only with a command.
std::optional<fendrel::AnyElement> Ai::signed_out_banner(const Palette& palette, Cx& cx) {
  std::optional<SignInCard> shown = sign_in_card(cx.app());
  if (!shown)
    return std::nullopt;
  fendrel::Div card = card_frame(10, 10, palette);
  card = auto(std::move(card))
             .child(area_icon(Symbol::CircleAlert, palette.accent))
             .child(card_words(shown->subject + " isn't signed in",
                               shown->command ? "Sign in types its own command into a terminal. You press Enter."
                                              : "This account folder cannot be used in a shell command.",
                               palette));
  if (shown->offer) {
    // Copied out of `shown` so that the handler can hold it by value after this method has
    // returned.
    const protocol::Provider offer = *shown->offer;
    card = auto(std::move(card))
               .child(area_pill("ai-signed-out-use", "Use " + std::string(protocol::display_name(offer)), 30, false)
                          .on_click(cx.template listener<fendrel::ClickEvent>(
                              [offer](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                                ai.select_provider(offer, icx);
                              })));
  }
  card = auto(std::move(card))
             .child(area_pill("ai-signed-out-check", providers_checking ? "Checking…" : "Check again", 30, false)
                        .disabled(providers_checking)
                        .on_click(cx.template listener<fendrel::ClickEvent>(
                            [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                              // While a check runs the button reads
                              // "Checking…" and takes no click.
                              if (ai.providers_checking || ai.selected >= ai.threads.size())
                                return;
                              // The thread is looked up at the click, not captured with the frame,
                              // because the selection or the list may have changed since the
                              // banner was drawn.
                              const Thread& thread = ai.threads[ai.selected];
                              // The refresh follows the source the card was judged by: the
                              // accounts for a thread with its own folder, the provider checks for
                              // the rest.
                              if (thread.options.account)
                                ai.refresh_accounts(thread.provider, true, icx);
                              else
                                ai.check_providers(icx);
                            })));
  if (shown->command) {
    // The handler holds a copy of the command, so it emits the text that belonged to the banner
    // the user saw.
    card = auto(std::move(card))
               .child(area_pill("ai-signed-out-sign-in", "Sign in", 30, true)
                          .on_click(cx.template listener<fendrel::ClickEvent>(
                              [command = *shown->command](Ai&, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                                // Typed, not run: the user reads it and
                                // presses Enter.
                                icx.emit(RunInTerminal{command, false});
                              })));
  }
  return fendrel::into_any_element(card_holder().child(std::move(card).id("ai-signed-out")));
}

fendrel::AnyElement Ai::archived_notice(const Palette& palette, Cx& cx) {
  fendrel::Div row = area_flex(fendrel::FlexDirection::Row, 12);
  {
    fendrel::StyleRefinement& s = row.style();
    s.padding = fendrel::EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(24)));
    s.align_items = fendrel::AlignItems::Center;
    s.justify_content = fendrel::AlignContent::SpaceBetween;
    s.flex_shrink = 0.0f;
  }
  // The fallback of 0 only guards the index: thread_area asks for this notice when the selected
  // thread exists and is archived.
  const std::uint64_t id = selected < threads.size() ? threads[selected].id : 0;
  // The words give way before the button does in a narrow window.
  fendrel::Div notice_words = area_text("Archived · restore to continue this conversation.", 12, palette.muted);
  // All three settings are needed: the minimum of 0 lifts the floor set by the text's width, the
  // shrink factor lets the line narrow, and the hidden overflow cuts off what no longer fits.
  notice_words.style().min_size.width = Length(px(0));
  notice_words.style().flex_shrink = 1.0f;
  notice_words.style().overflow.x = fendrel::Overflow::Hidden;
  // The id is captured by value, so the click restores the thread this notice was drawn for, even
  // if the selection has moved in the meantime.
  Button restore = area_pill("ai-thread-restore", "Restore", 0, false)
                       .on_click(cx.template listener<fendrel::ClickEvent>(
                           [id](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& window, Cx& icx) {
                             ai.archive_thread({id}, window, icx);
                           }));
  // The notice stands where the composer would, so it tracks thread_focus itself to give that
  // focus an element in the frame.
  return fendrel::into_any_element(std::move(row)
                                       .id("ai-archived-notice")
                                       .track_focus(thread_focus)
                                       .child(std::move(notice_words))
                                       .child(std::move(restore)));
}

// Gathers the thread's current state into one set of records and hands it to the thread's
// timeline, so that the timeline does not read the thread itself.
void Ai::sync_timeline(Thread& thread) {
  timeline::Records records;
  // Rows are numbered over the whole history, as in stream_message, so the timeline needs the
  // offset of the first loaded message.
  records.start = thread.history_start;
  records.messages = *thread.messages;
  records.activities = *thread.activities;
  records.changes = *thread.changes;
  records.handoffs = thread.handoffs;
  records.status = timeline::status_text(thread.status, thread.busy);
  records.running = thread.busy;
  // The turn is passed for an idle thread too; `running` tells whether it is in progress.
  records.running_turn = thread.turn;
  records.revision = thread.records_revision;
  thread.timeline.sync(records);
}

// Builds the frame from top to bottom in one column and then sets the details panel beside it. The
// optional parts return nothing when they do not apply, and are then left out instead of being
// added empty.
fendrel::AnyElement Ai::thread_area(fendrel::Window& window, Cx& cx) {
  // Without a palette set on the app, the built-in theme's colours are used, so the area can still
  // be drawn.
  const Palette palette = cx.app().has_global<Palette>()
                              ? cx.app().global<Palette>()
                              : Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, false);
  const bool archived = selected < threads.size() && threads[selected].archived;
  // An index outside the list is possible, so both values are guarded; with no thread selected,
  // `current` is 0 and the thread counts as not archived.
  const std::uint64_t current = selected < threads.size() ? threads[selected].id : 0;

  fendrel::Div column = area_flex(fendrel::FlexDirection::Column, 0);
  // Growing from a basis of 0 gives the column the width the details panel leaves. The minimums of
  // 0 let it become smaller than its content, so a long transcript or line does not stretch the
  // area.
  column.style().flex_grow = 1.0f;
  column.style().flex_basis = Length(px(0));
  column.style().min_size.width = Length(px(0));
  column.style().min_size.height = Length(px(0));
  // 1. The top holder.
  fendrel::Div top = fendrel::div();
  top.style().flex_shrink = 0.0f;
  // The prompt holds a thread id, so the confirmation hides while another thread is selected and
  // returns with its own.
  if (worktree_prompt && *worktree_prompt == current) {
    top.style().padding.left = top.style().padding.right = DefiniteLength(px(24));
    top.style().padding.bottom = DefiniteLength(px(8));
    top = auto(std::move(top)).child(workspace_notice(palette, cx));
  }
  // The holder is added with or without the confirmation; its padding is set only along with the
  // card, so when empty it takes no room.
  column = auto(std::move(column)).child(std::move(top));
  // 2. The transcript.
  column = auto(std::move(column)).child(message_list(window, cx));
  // 3. and 4. The cards.
  if (std::optional<fendrel::AnyElement> offer = past_chats_card(palette, window, cx))
    column = auto(std::move(column)).child(std::move(*offer));
  // This is independent of the past-chats card: an empty thread of a signed-out provider can show
  // both, one above the other.
  if (std::optional<fendrel::AnyElement> sign_in = signed_out_banner(palette, cx))
    column = auto(std::move(column)).child(std::move(*sign_in));
  // 5. The composer, or for an archived thread the notice.
  column = auto(std::move(column)).child(archived ? archived_notice(palette, cx) : composer(window, cx));

  fendrel::Div area = area_flex(fendrel::FlexDirection::Row, 0);
  {
    fendrel::StyleRefinement& s = area.style();
    s.flex_grow = 1.0f;
    s.flex_shrink = 1.0f;
    s.flex_basis = Length(px(0));
    s.min_size.height = Length(px(0));
  }
  area = auto(std::move(area)).child(std::move(column));
  // Added after the column, which places the panel to its right; without a panel the column takes
  // the full width.
  if (std::optional<fendrel::AnyElement> details = details_panel(window, cx))
    area = auto(std::move(area)).child(std::move(*details));
  return fendrel::into_any_element(std::move(area));
}

}  // namespace desktop::ai
