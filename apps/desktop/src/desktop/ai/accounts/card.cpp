// The accounts card of Claude Code or Codex: a row per account with its
// sign-in, limits and buttons, the steps of a running sign-in, "Add account"
// and the switch of automatic switching. It keeps no state: every draw reads
// the registry and the panel's accounts state.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "desktop/ai/accounts/registry.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/composer/parts.h"
#include "desktop/ai/settings_page/blocks.h"
#include "desktop/ai/settings_page/draw.h"
#include "desktop/ai/setup/setup.h"
#include "desktop/ai/thread_view/thread_view.h"
#include "desktop/ai/usage/limit.h"
#include "fendrel/elements/div.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/input/input.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/components/copy_button.h"
#include "tavrolith_ui/components/switches.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::ai {

namespace protocol = engine::protocol;
namespace fs = std::filesystem;
using accounts::Account;
using accounts::Accounts;
using fendrel::AbsoluteLength;
using fendrel::DefiniteLength;
using fendrel::Length;
using fendrel::px;
using composer::flex;
using fendrel_component::button::Button;
using tavrolith_ui::components::Symbol;
using tavrolith_ui::theme::Palette;

namespace {

// What the card needs to know of a provider's command-line program. The pointers are to string
// literals, so a copy stays valid for as long as the program runs.
struct ProviderCli {
  // Goes into the element ids of the card and its rows, which keeps the ids of two providers'
  // cards apart.
  const char* word;
  // The environment variable that names the program's folder; the shown sign-in command sets it to
  // the account's own folder.
  const char* home;
  // The full login command, appended as it stands after the variable, so it must already be valid
  // shell text.
  const char* login;
};

// A provider not matched here gives nullopt, and accounts_card then draws no card for it. A new
// provider needs a branch here before its accounts can show.
std::optional<ProviderCli> cli_of(protocol::Provider provider) {
  if (provider == protocol::Provider::Claude)
    return ProviderCli{"claude", "CLAUDE_CONFIG_DIR", "claude auth login --claudeai"};
  // The -c option makes this login keep its credentials in a file. They then lie under the folder
  // that CODEX_HOME names, which is what keeps one account's sign-in apart from another's.
  if (provider == protocol::Provider::Codex)
    return ProviderCli{"codex", "CODEX_HOME", "codex login -c cli_auth_credentials_store=file"};
  return std::nullopt;
}

// The settings page's small drawing pieces, the card's too.
using settings_page::draw::named;
using settings_page::draw::pad;
using settings_page::draw::tagged;
using settings_page::draw::words;

// The one look for the card's small buttons. Callers chain the tooltip, disabled state and click
// listener onto the returned value, and the zero shrink keeps a button at its full width when a
// row gets tight.
Button card_button(std::string id, std::string label, Symbol symbol) {
  Button button = Button(named(std::move(id))).label(std::move(label)).icon(tavrolith_ui::components::icon(symbol));
  // auto(...) moves the button into a fresh temporary and the builder call works on that, so the
  // result is never move-assigned from the very object it came from. The same pattern is used for
  // the divs below.
  button = auto(std::move(button)).secondary();
  button.style().text.font_size = AbsoluteLength(px(12));
  button.style().flex_shrink = 0.0f;
  return button;
}

// The settings page's meter, taking the row's free width.
fendrel::Div meter(float share, const Palette& palette) {
  // The wrapper does the growing: the title and value beside the meter have fixed widths, so the
  // bar gets whatever is left of the line.
  fendrel::Div bar = fendrel::div();
  bar.style().flex_grow = 1.0f;
  return std::move(bar).child(settings_page::meter(palette, share));
}

}  // namespace

// Builds the whole card anew on each call: the account rows first, then notices, "Add account" and
// the automatic switch. Listeners run after this call has returned, so they capture copies of the
// provider and folder and look the account up again instead of keeping references to anything
// local.
std::optional<fendrel::AnyElement> Ai::accounts_card(protocol::Provider provider, fendrel::Window& window, Cx& cx) {
  const std::optional<ProviderCli> cli = cli_of(provider);
  if (!cli)
    return std::nullopt;
  fendrel::App& app = cx.app();
  const Palette& palette = app.global<Palette>();
  // A reference for this draw only. The listeners that change the registry fetch it again through
  // registry_mut or change.
  const Accounts& registry = accounts::registry(app);
  // The clamp comes before the cast because a negative time would wrap to a huge unsigned one: -1
  // would become 18446744073709551615, and statuses and limits would be worked out against that.
  const std::uint64_t now = static_cast<std::uint64_t>(std::max<std::int64_t>(0, thread_view::now()));
  // Each row holds a copy of the account with its status text for this moment; the status is empty
  // when there is nothing to tell.
  std::vector<std::pair<Account, std::optional<std::string>>> rows;
  for (const Account* account : registry.of(provider))
    rows.emplace_back(*account, accounts::status(registry, *account, now));
  // The first account of this provider that has a folder and is marked default. It stays empty
  // when none is, and the account without a folder then counts as the default.
  std::optional<fs::path> default_dir;
  for (const Account& account : registry.list)
    if (account.provider == provider && account.dir && account.is_default) {
      default_dir = account.dir;
      break;
    }
  // While a sign-in runs or an account is being added, the buttons that would start another or
  // remove an account are disabled. The pool, default and "Keep" buttons don't depend on it.
  const bool busy = accounts.sign_in.has_value() || accounts.adding;
  // With a single account there is nothing to switch to, so the pool and default buttons and the
  // automatic switch are left out.
  const bool several = rows.size() >= 2;

  // The settings group draws the dividers between its children.
  std::vector<fendrel::AnyElement> children;
  for (std::size_t index = 0; index < rows.size(); ++index) {
    const Account& account = rows[index].first;
    // Ids are built from the row's position, for example "ai-account-codex-1-" plus "pool". They
    // must stay unique within the card, and they move to another account when the order of the
    // rows changes.
    const std::string prefix = fmt::format("ai-account-{}-{}-", cli->word, index);
    // With a default folder, the row whose folder matches it gets the tag; without one, the row
    // that has no folder does.
    const bool is_default = default_dir ? accounts::same_folder(account.dir, default_dir) : !account.dir;
    // The account's folder ties the running sign-in to its row. An account without a folder never
    // shows the sign-in steps.
    const bool signing_in = account.dir && accounts.sign_in && accounts::same_folder(accounts.sign_in->dir, account.dir);
    // Set when this row's "Remove" was pressed once and the card now waits for a second press or
    // "Keep".
    const bool removing = account.dir && accounts.removing && accounts::same_folder(accounts.removing, account.dir);

    fendrel::Div name_line = flex(fendrel::FlexDirection::Row, 6);
    name_line.style().align_items = fendrel::AlignItems::Center;
    name_line = auto(std::move(name_line)).child(words(account.label, 13, std::nullopt));
    if (is_default) {
      fendrel::Div tag = words("Default", 11, palette.muted);
      pad(tag.style(), 1, 6);
      tag.style().corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(4)));
      tag.style().background = fendrel::Fill(palette.hover);
      name_line =
          auto(std::move(name_line)).child(tagged(std::move(tag), prefix + "default-tag", fendrel::A11yRole::Label, "Default"));
    }
    std::string status_line;
    // The order of the cases matters: the account without a folder and identity is named first,
    // and a running sign-in hides an old identity, so "Sign in again" shows "Signing in…" and not
    // the earlier email.
    if (!account.dir && !account.identity) {
      status_line = "The CLI's own sign-in.";
    } else if (signing_in) {
      status_line = "Signing in…";
    } else if (account.identity) {
      // Email, plan and status are joined by " · ", and a missing plan or status leaves out its
      // separator too.
      status_line = account.identity->email;
      if (account.identity->plan)
        status_line += " · " + *account.identity->plan;
      if (rows[index].second)
        status_line += " · " + *rows[index].second;
    } else {
      status_line = "Not signed in";
    }
    fendrel::Div left = flex(fendrel::FlexDirection::Column, 2);
    left.style().flex_grow = 1.0f;
    // A flex child normally doesn't shrink below the width of its content. A zero minimum lets a
    // long label or email give way, so that it doesn't push the buttons out of the row.
    left.style().min_size.width = Length(px(0));
    left = auto(std::move(left)).child(std::move(name_line)).child(words(status_line, 12, palette.muted));

    fendrel::Div buttons = flex(fendrel::FlexDirection::Row, 6);
    buttons.style().align_items = fendrel::AlignItems::Center;
    const std::optional<fs::path> dir = account.dir;
    // During its sign-in a row has none of these buttons; "Cancel" among the steps below is the
    // way out.
    if (!signing_in) {
      // An account can be put in or out of the pool only once its identity is known.
      if (several && account.identity) {
        buttons = auto(std::move(buttons))
                      .child(card_button(prefix + "pool", account.pooled ? "In pool" : "Not in pool",
                                         account.pooled ? Symbol::Check : Symbol::Ban)
                                 .tooltip("Accounts in the pool take over from one that reached its usage limit or "
                                          "is signed out")
                                 .on_click(cx.template listener<fendrel::ClickEvent>(
                                     [provider, dir](Ai&, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                                       // The account is looked up again at the click, so the flag
                                       // that flips is the registry's current one, not the one
                                       // drawn. If the account is gone, find_mut gives null and no
                                       // flag changes.
                                       Accounts& changing = accounts::registry_mut(icx.app());
                                       if (Account* held = changing.find_mut(provider, dir))
                                         held->pooled = !held->pooled;
                                       changing.save();
                                     })));
      }
      if (!is_default && several) {
        buttons = auto(std::move(buttons))
                      .child(card_button(prefix + "default", "Make default", Symbol::Pin)
                                 .tooltip("New threads start on this account")
                                 .on_click(cx.template listener<fendrel::ClickEvent>(
                                     [provider, dir](Ai&, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                                       // The inner lambda borrows provider and dir from the
                                       // listener's own captures, so it may be used only while
                                       // this listener lives.
                                       accounts::change(icx.app(), [&](Accounts& changing) {
                                         changing.make_default(provider, dir);
                                       });
                                     })));
      }
      // The account without a folder gets neither "Sign in" nor "Remove". The handlers rely on
      // this when they dereference dir. While removal waits for its answer, the sign-in button
      // gives way to "Keep".
      if (dir && !removing) {
        buttons = auto(std::move(buttons))
                      .child(card_button(prefix + "sign-in", account.identity ? "Sign in again" : "Sign in",
                                         account.identity ? Symbol::RefreshCw : Symbol::ExternalLink)
                                 .disabled(busy)
                                 .on_click(cx.template listener<fendrel::ClickEvent>(
                                     [provider, dir](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                                       ai.sign_in_account(provider, *dir, false, icx);
                                     })));
      }
      if (dir) {
        buttons = auto(std::move(buttons))
                      .child(card_button(prefix + "remove", removing ? "Remove account" : "Remove", Symbol::Delete)
                                 .disabled(busy)
                                 .on_click(cx.template listener<fendrel::ClickEvent>(
                                     [provider, dir](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                                       // Removal takes two presses. The first stores the folder
                                       // and asks for a redraw, which renames the button and adds
                                       // "Keep"; the second finds the same folder stored and
                                       // removes the account. The test reads the state at the
                                       // click. Only one folder is held, so pressing "Remove" on a
                                       // second row moves the question there and the first row
                                       // goes back to normal.
                                       if (ai.accounts.removing && accounts::same_folder(ai.accounts.removing, dir)) {
                                         ai.remove_account(provider, *dir, icx);
                                         return;
                                       }
                                       ai.accounts.removing = dir;
                                       icx.notify();
                                     })));
      }
      if (removing) {
        buttons = auto(std::move(buttons))
                      .child(card_button(prefix + "keep", "Keep", Symbol::Undo)
                                 .on_click(cx.template listener<fendrel::ClickEvent>(
                                     [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                                       // Forgetting the folder is all it takes to call the removal
                                       // off; the redraw brings back the usual buttons.
                                       ai.accounts.removing.reset();
                                       icx.notify();
                                     })));
      }
    }

    fendrel::Div header = flex(fendrel::FlexDirection::Row, 8);
    header.style().align_items = fendrel::AlignItems::Center;
    header = auto(std::move(header)).child(std::move(left)).child(std::move(buttons));

    fendrel::Div row = flex(fendrel::FlexDirection::Column, 8);
    pad(row.style(), 10, 12);
    row.style().text.font_size = AbsoluteLength(px(13));
    row = auto(std::move(row)).child(std::move(header));

    // A limit for which limit_line gives nothing at this time is left out, so a row can show fewer
    // meters than the account has limits.
    for (const engine::usage::Limit& limit : account.limits) {
      const std::optional<accounts::LimitLine> shown_line = accounts::limit_line(limit, now);
      if (!shown_line)
        continue;
      const float share = shown_line->share;
      const std::string& value = shown_line->value;
      fendrel::Div title = words(usage::limit_title(limit), 12, palette.muted);
      // The title's 120 and the value's 40 pixels are fixed and don't shrink, so the meters
      // between them start and end at the same place on each line.
      title.style().size.width = Length(px(120));
      title.style().flex_shrink = 0.0f;
      fendrel::Div shown = words(value, 12, palette.muted);
      shown.style().size.width = Length(px(40));
      shown.style().flex_shrink = 0.0f;
      fendrel::Div line = flex(fendrel::FlexDirection::Row, 8);
      line.style().align_items = fendrel::AlignItems::Center;
      row = auto(std::move(row)).child(
          std::move(line).child(std::move(title)).child(meter(share, palette)).child(std::move(shown)));
    }

    if (signing_in) {
      // signing_in is true only when accounts.sign_in holds a value, so the dereference relies on
      // the test above.
      const accounts::SignIn& sign_in = *accounts.sign_in;
      // The folder goes in through the one quoting; a folder it refuses
      // gets no command at all.
      std::optional<std::string> command;
      // Gives the variable, "=", the quoted folder, a space and the login, as in CODEX_HOME=, the
      // folder, then codex login and its option. An assignment in front of a shell command holds
      // for that command alone, so the user's own sign-in in the same shell is left as it was.
      if (std::optional<std::string> quoted = setup::shell_quote(sign_in.dir.native()))
        command = std::string(cli->home) + "=" + *quoted + " " + cli->login;
      fendrel::Div steps = flex(fendrel::FlexDirection::Column, 8);
      if (command)
        steps = auto(std::move(steps)).child(words(*command, 12, std::nullopt));
      steps = auto(std::move(steps))
                  .child(words(sign_in.needs_code
                                   ? "Sign in in your browser, then paste the code the page shows."
                                   : "Finish signing in in your browser. This row updates when the CLI has saved the "
                                     "sign-in.",
                               12, palette.muted));
      // The code row needs both a sign-in that asks for a code and an input to type it in. The
      // listener passes no text on, so submit_account_code has to get the code from the panel
      // itself.
      if (sign_in.needs_code && accounts.code) {
        fendrel_component::input::Input input(*accounts.code);
        input = auto(std::move(input)).id(named("ai-account-code")).aria_label(fendrel::SharedString("Sign-in code"));
        input.style().flex_grow = 1.0f;
        input.style().min_size.width = Length(px(0));
        fendrel::Div code_row = flex(fendrel::FlexDirection::Row, 8);
        code_row.style().align_items = fendrel::AlignItems::Center;
        steps = auto(std::move(steps))
                    .child(std::move(code_row)
                               .child(std::move(input))
                               .child(card_button("ai-account-code-submit", "Submit code", Symbol::Check)
                                          .on_click(cx.template listener<fendrel::ClickEvent>(
                                              [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& w, Cx& icx) {
                                                ai.submit_account_code(w, icx);
                                              }))));
      }
      fendrel::Div actions = flex(fendrel::FlexDirection::Row, 8);
      actions.style().align_items = fendrel::AlignItems::Center;
      actions.style().flex_wrap = fendrel::FlexWrap::Wrap;
      if (sign_in.url && (sign_in.url->starts_with("https://") || sign_in.url->starts_with("http://"))) {
        actions = auto(std::move(actions))
                      .child(card_button("ai-account-sign-in-page", "Open sign-in page", Symbol::ExternalLink)
                                 .on_click(cx.template listener<fendrel::ClickEvent>(
                                     [url = *sign_in.url](Ai&, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                                       icx.app().open_url(url);
                                     })));
      } else if (sign_in.url) {
        // Not a web address: shown, never handed to the opener.
        actions = auto(std::move(actions)).child(words(*sign_in.url, 12, palette.muted));
      }
      // Without a command there is nothing to copy, so the button is left out together with the
      // text above. The ids in these steps carry no row index, which relies on only one row
      // showing a sign-in.
      if (command) {
        Button copy = Button(named("ai-account-sign-in-command")).label("Copy sign-in command");
        copy = auto(std::move(copy)).secondary();
        copy.style().text.font_size = AbsoluteLength(px(12));
        actions = auto(std::move(actions))
                      .child(fendrel::into_any_element(
                          tavrolith_ui::components::CopyButton("ai-account-sign-in-command", *command, std::move(copy))
                              .render(window, app)));
      }
      // Added whatever else the steps could show, so a sign-in with no command or address can
      // still be ended.
      actions = auto(std::move(actions))
                    .child(card_button("ai-account-sign-in-cancel", "Cancel", Symbol::Undo)
                               .on_click(cx.template listener<fendrel::ClickEvent>(
                                   [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                                     ai.cancel_sign_in(icx);
                                   })));
      row = auto(std::move(row)).child(std::move(steps).child(std::move(actions)));
    }
    // The account's label is the name under which the screen reader finds the row.
    children.push_back(
        fendrel::into_any_element(tagged(std::move(row), prefix + "row", fendrel::A11yRole::ListItem, account.label)));
  }

  // Lays out a settings row with the title and note on the left, taking the free width, and the
  // control on the right. It holds the palette by reference, so it is for use within this draw
  // only.
  const auto setting = [&](std::string title, std::string note, fendrel::AnyElement control) {
    fendrel::Div text = flex(fendrel::FlexDirection::Column, 2);
    text.style().flex_grow = 1.0f;
    text.style().min_size.width = Length(px(0));
    text = auto(std::move(text)).child(words(std::move(title), 13, std::nullopt)).child(words(std::move(note), 12, palette.muted));
    fendrel::Div made = flex(fendrel::FlexDirection::Row, 16);
    made.style().align_items = fendrel::AlignItems::Center;
    pad(made.style(), 10, 12);
    made.style().text.font_size = AbsoluteLength(px(13));
    return fendrel::into_any_element(std::move(made).child(std::move(text)).child(std::move(control)));
  };

  // The error must be added last, since the loop tells the two notices apart by position.
  std::vector<std::string> notices;
  if (registry.unreadable)
    notices.emplace_back(accounts::k_unreadable_notice);
  if (accounts.error)
    notices.push_back(*accounts.error);
  for (std::size_t i = 0; i < notices.size(); ++i) {
    fendrel::Div line = words(notices[i], 12, palette.danger);
    pad(line.style(), 10, 12);
    // With both notices, index 0 is the unreadable one and index 1 the error, as 1 + 1 equals the
    // size of 2. With the error alone, index 0 already matches; with no error, nothing does.
    const bool is_error = accounts.error && i + 1 == notices.size();
    children.push_back(fendrel::into_any_element(tagged(std::move(line),
                                                        is_error ? "ai-account-error" : "ai-accounts-unreadable",
                                                        fendrel::A11yRole::Label, notices[i])));
  }
  // Shown also when the provider has no accounts yet, as the loop above then adds no rows.
  children.push_back(setting("Add account", "Signs in another subscription with the CLI's own login, in a folder of its own.",
                            fendrel::into_any_element(
                                card_button(fmt::format("ai-account-add-{}", cli->word), "Add account", Symbol::Plus)
                                    .disabled(busy)
                                    .on_click(cx.template listener<fendrel::ClickEvent>(
                                        [provider](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                                          ai.add_account(provider, icx);
                                        })))));
  // The registry lists the providers that are switched by hand, so one that isn't in the list
  // counts as automatic. That makes automatic switching the state before the user has chosen
  // anything.
  if (several) {
    const bool automatic =
        std::find(registry.manual.begin(), registry.manual.end(), provider) == registry.manual.end();
    children.push_back(setting(
                   "Switch accounts automatically",
                   "When an account reaches its usage limit or is signed out, the turn carries on with the next "
                   "account in the pool.",
                   tavrolith_ui::components::setting_switch(
                       named(fmt::format("ai-account-auto-{}", cli->word)), automatic,
                       fendrel::SharedString("Switch accounts automatically"),
                       [provider](bool on, fendrel::Window&, fendrel::App& switched) {
                         // The switch hands over the application and not the panel, so the change
                         // goes straight to the registry and is then saved.
                         Accounts& changing = accounts::registry_mut(switched);
                         changing.set_automatic(provider, on);
                         changing.save();
                       },
                       app)));
  }
  fendrel::Div group = settings_page::group(
      "Accounts",
      fendrel::SharedString("Each account keeps its own sign-in and shares your history, skills and settings. Pool only "
                            "accounts you own; each needs its own subscription."),
      std::move(children), palette);
  // The provider's word in the id keeps this group apart from another provider's card on the same
  // page.
  return fendrel::into_any_element(
      tagged(std::move(group), fmt::format("ai-accounts-{}", cli->word), fendrel::A11yRole::Group, "Accounts"));
}

}  // namespace desktop::ai
