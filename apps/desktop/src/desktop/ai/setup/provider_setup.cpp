// A provider's setup on the agent settings page: asking the engine to check
// every agent, Antigravity's install and sign-in, and the view of one
// provider's status, checks, accounts and install help.
#include <string>
#include <utility>

#include <fmt/format.h>

#include "desktop/ai/accounts/registry.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/file_links.h"
#include "desktop/ai/settings_page/draw.h"
#include "desktop/ai/setup/setup.h"
#include "engine/setup/antigravity.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/theme/theme.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/components/copy_button.h"

namespace desktop::ai {

namespace protocol = engine::protocol;
using fendrel::AbsoluteLength;
using fendrel_component::button::Button;
using settings_page::group;
using settings_page::draw::mark;
using settings_page::draw::named;
using settings_page::draw::one_line;
using settings_page::draw::pad;
using settings_page::draw::stack;
using settings_page::draw::words;
using tavrolith_ui::components::Symbol;
using tavrolith_ui::theme::Palette;

namespace setup {

namespace {

// Draws one provider's setup page and sends the two engine requests behind it. check_providers and
// provider_action each send a command and record it as running, in providers_checking or
// pending_action, and that record refuses a second request and disables the buttons.
// provider_setup rebuilds the view from these fields, the provider's entry in providers and the
// k_texts table. The click handlers it attaches call provider_action or open an address in the
// browser. A request ends in notify, so that the page is drawn again with the new state.
struct ProviderTexts {
  protocol::Provider provider;
  // An empty guide also changes the fallback words of the sign-in row, from pointing at the guide
  // to the provider's own instructions. The page captures this view in a click handler that runs
  // later, which works because it points at a string literal that lives as long as the program.
  std::string_view guide;
  std::string_view note;
};

constexpr std::string_view k_terminal_note = "After installing or signing in from your terminal, return here and refresh.";

// The official setup guides, one https address each, and the group's notes.
// A provider whose guide could not be confirmed has none, and its page shows
// no guide row rather than a link that may lead nowhere.
constexpr ProviderTexts k_texts[] = {
    {protocol::Provider::Codex, "https://developers.openai.com/codex/cli", k_terminal_note},
    {protocol::Provider::Claude, "https://docs.anthropic.com/en/docs/claude-code/setup", k_terminal_note},
    {protocol::Provider::Cursor, "https://docs.cursor.com/en/cli/installation", k_terminal_note},
    {protocol::Provider::Grok, "", k_terminal_note},
    {protocol::Provider::Antigravity, "https://antigravity.google/docs",
     "Tavrolith installs Antigravity's ACP server and keeps its sign-in in a profile of its own."},
    {protocol::Provider::Pi, "https://github.com/badlogic/pi-mono",
     "Run pi in your terminal and type /login, or set a provider API key. Then return here and refresh."},
    {protocol::Provider::Omp, "",
     "Run omp login in your terminal, or set a provider API key. Then return here and refresh."},
    {protocol::Provider::Opencode, "https://opencode.ai/docs",
     "Tavrolith needs OpenCode 2: npm install -g @opencode/cli. Run opencode auth login in your terminal, or set a "
     "provider API key. Then return here and refresh."},
    {protocol::Provider::Muse, "",
     "Muse does not report its sign-in, so this check cannot confirm it. Run muse login in your terminal, then return "
     "here and refresh."},
};

// Walks the table and takes the first row that matches. A provider without a row gets the first
// row, which holds Codex's guide and note, so a new provider needs a row of its own in k_texts.
const ProviderTexts& provider_texts(protocol::Provider provider) {
  for (const ProviderTexts& item : k_texts)
    if (item.provider == provider)
      return item;
  return k_texts[0];
}

}  // namespace

// The list holds pointers, so no result is copied with its detail text. A check counts towards
// "Ready" on the page only if it is in this list.
bool all_passed(const protocol::ProviderStatus& status) {
  for (const protocol::CheckResult* check : {&status.installation, &status.login, &status.compatibility, &status.connection})
    if (check->state != protocol::CheckState::Passed)
      return false;
  return true;
}

std::string_view guide_address(protocol::Provider provider) { return provider_texts(provider).guide; }

std::string_view provider_note(protocol::Provider provider) { return provider_texts(provider).note; }

// Compares the start of the text as it is, so an empty text or a scheme in capitals does not count
// as a web address. The page asks here before it opens an address.
bool web_address(std::string_view url) { return url.starts_with("https://") || url.starts_with("http://"); }

fendrel::Div check_row(std::string name, const protocol::CheckResult& result, const Palette& palette) {
  const settings_page::CheckLook look = settings_page::check_look(result.state, palette);
  fendrel::Div line = stack(fendrel::FlexDirection::Row, 10);
  pad(line.style(), 10, 12);
  line.style().text.font_size = AbsoluteLength(fendrel::px(13));
  fendrel::Div text = stack(fendrel::FlexDirection::Column, 2);
  text.style().flex_grow = 1.0f;
  // A minimum width of zero lets the text column shrink below the width of its words. Without it a
  // long detail could push the state's word out of the row.
  text.style().min_size.width = fendrel::Length(fendrel::px(0));
  text = auto(std::move(text)).child(words(std::move(name), 13, palette.text));
  // An empty detail adds no second line, so the row then holds the name alone.
  if (!result.detail.empty())
    text = auto(std::move(text)).child(words(one_line(result.detail), 12, palette.muted));
  return std::move(line)
      .child(mark(look.icon, 16, look.color))
      .child(std::move(text))
      .child(words(std::string(look.label), 12, palette.muted));
}

fendrel::Div action_row(std::string title, std::string detail, std::optional<fendrel::AnyElement> button,
                        const Palette& palette) {
  fendrel::Div line = stack(fendrel::FlexDirection::Row, 16);
  pad(line.style(), 10, 12);
  fendrel::Div text = stack(fendrel::FlexDirection::Column, 2);
  text.style().flex_grow = 1.0f;
  text.style().min_size.width = fendrel::Length(fendrel::px(0));
  text = auto(std::move(text)).child(words(std::move(title), 13, palette.text)).child(words(std::move(detail), 12, palette.muted));
  line = auto(std::move(line)).child(std::move(text));
  // Without a button nothing is added at the end of the row, and the growing text column takes the
  // whole width.
  if (button)
    line = auto(std::move(line)).child(std::move(*button));
  return line;
}

}  // namespace setup

void Ai::check_providers(Cx& cx) {
  // One check runs at a time. A call during a running check returns before the number is raised or
  // the last error is cleared.
  if (providers_checking)
    return;
  // Raised for each attempt, also one whose send fails, so two requests never share a number. The
  // number travels in the command as check.
  ++provider_checks;
  check_error.reset();
  providers_checking = true;
  protocol::command::CheckProviders command;
  command.page = page.id();
  command.check = provider_checks;
  command.cwd = project;
  command.accounts = accounts::registry(cx.app()).named();
  // The flag was raised before the send, so a failed send has to lower it here. If it stayed up,
  // the guard at the top would refuse each later refresh and the page would stay at "Checking…".
  if (base::Result<void> sent = page.send(std::move(command)); !sent) {
    check_error = sent.error().message;
    providers_checking = false;
  }
  cx.notify();
}

void Ai::provider_action(protocol::ProviderAction action, Cx& cx) {
  // Returns before anything is cleared, so a click during a running sign-in leaves that sign-in's
  // address and error as they are.
  if (pending_action)
    return;
  action_error.reset();
  // Drops the address of an earlier sign-in. Otherwise the page would offer the old address as
  // soon as the new sign-in is pending.
  sign_in_url.reset();
  protocol::command::ProviderAction command;
  command.page = page.id();
  command.provider = protocol::Provider::Antigravity;
  command.action = action;
  // pending_action is set only once the send has succeeded. A failed send leaves it empty, so the
  // buttons stay usable and the message appears below the Antigravity rows.
  if (base::Result<void> sent = page.send(std::move(command)); sent)
    pending_action = PendingAction{protocol::Provider::Antigravity, action};
  else
    action_error = sent.error().message;
  cx.notify();
}

namespace {

// The button comes back without a click handler. Callers attach one where a click should act and
// leave it out for the states that are shown disabled. It does not shrink, so a long detail beside
// it cannot squeeze its label.
Button setup_button(std::string id, std::string label, bool enabled) {
  Button button = Button(named(std::move(id))).label(std::move(label));
  button = auto(std::move(button)).secondary().disabled(!enabled);
  button.style().text.font_size = AbsoluteLength(fendrel::px(12));
  button.style().flex_shrink = 0.0f;
  return button;
}

}  // namespace

fendrel::AnyElement Ai::provider_setup(protocol::Provider provider, fendrel::Window& window, Cx& cx) {
  fendrel::App& app = cx.app();
  const Palette& palette = app.global<Palette>();
  const std::string id(settings_page::provider_id(provider));
  const std::string label(settings_page::provider_label(provider));
  // Points into providers, or stays null when the engine has reported nothing for this provider.
  // It serves this one draw: the click handlers below capture plain values instead, because the
  // list may have changed by the time they run.
  const protocol::ProviderStatus* status = nullptr;
  for (const protocol::ProviderStatus& known : providers)
    if (known.provider == provider) {
      status = &known;
      break;
    }
  const bool ready = status && setup::all_passed(*status);

  fendrel::Div view = stack(fendrel::FlexDirection::Column, 20);
  // The error does not replace the rest of the page. Results of an earlier check stay visible
  // below it.
  if (check_error) {
    fendrel::Div error = words(one_line(*check_error), 12, palette.danger);
    view = auto(std::move(view))
               .child(settings_page::draw::tagged(std::move(error), "ai-setup-error", fendrel::A11yRole::Label,
                                                  one_line(*check_error)));
  }

  // The header card.
  Symbol symbol = Symbol::Info;
  // The values set here are the look of a running check, and they stand whenever
  // providers_checking is set, even if a status is known. Refreshing a provider that was "Ready"
  // therefore shows "Checking…" in the card, while the Checks group below still lists the previous
  // results.
  fendrel::Hsla tint = palette.muted;
  std::string title = "Checking…";
  std::string description = "Checking the installed CLI and its login.";
  if (!providers_checking && !status) {
    title = "Not checked";
    description = "Refresh to check this provider.";
  } else if (!providers_checking && ready) {
    symbol = Symbol::CircleCheck, tint = palette.success, title = "Ready", description = "All checks passed.";
  } else if (!providers_checking) {
    symbol = Symbol::CircleAlert, tint = palette.text, title = "Needs attention";
    description = "Some checks did not pass. Each check below explains what it found.";
  }
  fendrel::Div card = stack(fendrel::FlexDirection::Row, 12);
  {
    fendrel::StyleRefinement& s = card.style();
    pad(s, 12, 14);
    s.border_widths = fendrel::EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(fendrel::px(1)));
    s.border_color = palette.border;
    s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(fendrel::px(8)));
    s.background = fendrel::Fill(palette.card);
  }
  fendrel::Div title_text = words(title, 13, palette.text);
  title_text.style().text.font_weight = fendrel::FontWeight{500};
  card = auto(std::move(card))
             .child(mark(symbol, 18, tint))
             .child(stack(fendrel::FlexDirection::Column, 2).child(std::move(title_text)).child(words(description, 12, palette.muted)));
  // The tag ends in "ready" only when all checks passed and none is running. During a refresh it
  // goes back to "pending", in step with the card's title.
  view = auto(std::move(view))
             .child(settings_page::draw::tagged(
                 std::move(card), fmt::format("ai-setup-{}-{}", id, ready && !providers_checking ? "ready" : "pending"),
                 fendrel::A11yRole::Group, title));

  if (status) {
    std::vector<fendrel::AnyElement> details;
    if (status->version)
      details.push_back(fendrel::into_any_element(settings_page::row("Version", one_line(*status->version), palette)));
    if (status->path)
      details.push_back(
          fendrel::into_any_element(settings_page::row("Location", one_line(status->path->string()), palette)));
    // Version and location are both optional, and with neither of them the whole group is left out
    // rather than drawn empty.
    if (!details.empty())
      view = auto(std::move(view)).child(group("Details", std::nullopt, std::move(details), palette));
    std::vector<fendrel::AnyElement> checks;
    checks.push_back(fendrel::into_any_element(setup::check_row("Installation", status->installation, palette)));
    checks.push_back(fendrel::into_any_element(setup::check_row("Login", status->login, palette)));
    checks.push_back(fendrel::into_any_element(setup::check_row("Compatibility", status->compatibility, palette)));
    checks.push_back(fendrel::into_any_element(setup::check_row("Connection", status->connection, palette)));
    view = auto(std::move(view)).child(group("Checks", std::nullopt, std::move(checks), palette));
  }
  if (std::optional<fendrel::AnyElement> accounts_view = accounts_card(provider, window, cx))
    view = auto(std::move(view)).child(std::move(*accounts_view));

  std::vector<fendrel::AnyElement> rows;
  if (provider == protocol::Provider::Antigravity) {
    // Without a status both flags are false, so before the first check the page offers Install and
    // keeps Sign in disabled.
    const bool installed = status && status->installation.state == protocol::CheckState::Passed;
    const bool signed_in = status && status->login.state == protocol::CheckState::Passed;
    // An action and a check block the buttons alike, so no action starts while a check is reading
    // the state that the action would change.
    const bool free = !pending_action && !providers_checking;
    // An empty optional equals no action, so with nothing pending the comparisons below fail and
    // the installed and signed_in flags choose the branch.
    const std::optional<protocol::ProviderAction> running =
        pending_action ? std::optional(pending_action->action) : std::nullopt;
    const std::string version(engine::setup::k_antigravity_tested);
    // Captures the locals by reference and is called only within this draw. The listener it
    // returns holds the action by value, since that one lives on until the click.
    auto clicked = [&](protocol::ProviderAction action) {
      return cx.template listener<fendrel::ClickEvent>(
          [action](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) { ai.provider_action(action, icx); });
    };
    std::optional<fendrel::AnyElement> install;
    std::string install_detail;
    bool needs_install = false;
    // Comes before the installed test, so a running download is shown in either case. If the
    // server is already installed, the row has the progress text and no button.
    if (running == protocol::ProviderAction::Install) {
      install_detail = fmt::format("Downloading and checking Antigravity {}…", version);
      if (!installed)
        install = fendrel::into_any_element(setup_button("ai-setup-install-antigravity", "Install", false));
    } else if (installed) {
      install_detail = "Antigravity's ACP server is installed.";
    } else {
      install_detail = fmt::format(
          "Downloads Antigravity's ACP server {} from Google (about 120 MB) and checks it before use.", version);
      // Stays false while Install runs, although the server is still absent. Sign in is disabled
      // then all the same, because free is false while an action is pending.
      needs_install = true;
      install = fendrel::into_any_element(setup_button("ai-setup-install-antigravity", "Install", free)
                                              .on_click(clicked(protocol::ProviderAction::Install)));
    }
    rows.push_back(fendrel::into_any_element(setup::action_row("Install", install_detail, std::move(install), palette)));

    std::optional<fendrel::AnyElement> sign;
    std::string sign_detail;
    const std::string finish = "Finish signing in with Google in your browser.";
    // The order of the branches matters. A sign-in whose login check has already passed shows a
    // disabled "Sign out" until the action ends; only then come the page button for a web address
    // and the "Waiting…" state. A running sign-out matches none of these three and falls to the
    // last two branches, where free disables the button.
    if (running == protocol::ProviderAction::SignIn && signed_in) {
      sign_detail = finish;
      sign = fendrel::into_any_element(setup_button("ai-setup-signout-antigravity", "Sign out", false));
    } else if (running == protocol::ProviderAction::SignIn && sign_in_url && setup::web_address(*sign_in_url)) {
      sign_detail = finish;
      Button again = tavrolith_ui::components::icon_button("ai-setup-signin-page-antigravity", "Open sign-in page",
                                                           Symbol::ExternalLink);
      sign = fendrel::into_any_element(std::move(again).on_click(cx.template listener<fendrel::ClickEvent>(
          [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
            // Tested again at the click, because the address may have been reset or replaced since
            // the button was drawn.
            if (ai.sign_in_url && setup::web_address(*ai.sign_in_url))
              icx.app().open_url(*ai.sign_in_url);
          })));
    } else if (running == protocol::ProviderAction::SignIn) {
      // An address that is not a web address is shown, never opened.
      sign_detail = sign_in_url ? finish + " " + one_line(*sign_in_url) : finish;
      sign = fendrel::into_any_element(setup_button("ai-setup-signin-antigravity", "Waiting…", false));
    } else if (signed_in) {
      sign_detail = "Signed in with Google. Sign out removes this sign-in from Tavrolith.";
      sign = fendrel::into_any_element(setup_button("ai-setup-signout-antigravity", "Sign out", free)
                                           .on_click(clicked(protocol::ProviderAction::SignOut)));
    } else {
      sign_detail = "Opens Google sign-in in your browser. This sign-in is separate from the Antigravity app.";
      // Signing in needs the installed server, so the button waits for the installation check as
      // well as for running work.
      sign = fendrel::into_any_element(setup_button("ai-setup-signin-antigravity", "Sign in", free && !needs_install)
                                           .on_click(clicked(protocol::ProviderAction::SignIn)));
    }
    rows.push_back(fendrel::into_any_element(
        setup::action_row(signed_in ? "Signed in" : "Sign in", sign_detail, std::move(sign), palette)));
    if (action_error)
      rows.push_back(fendrel::into_any_element(settings_page::draw::tagged(
          words(one_line(*action_error), 12, palette.danger), "ai-setup-action-error", fendrel::A11yRole::Label,
          one_line(*action_error))));
  } else {
    const std::string_view guide = setup::guide_address(provider);
    if (!guide.empty()) {
      Button open = tavrolith_ui::components::icon_button(fendrel::SharedString(fmt::format("ai-setup-guide-{}", id)),
                                                          "Open guide", Symbol::ExternalLink);
      open = auto(std::move(open)).on_click(cx.template listener<fendrel::ClickEvent>(
          [guide](Ai&, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
            if (setup::web_address(guide))
              icx.app().open_url(guide);
          }));
      rows.push_back(fendrel::into_any_element(setup::action_row(
          "Install or update", fmt::format("The official {} setup guide.", label), fendrel::into_any_element(std::move(open)), palette)));
    }
    // Empty when the found path cannot be quoted for a shell. The row then shows the fallback
    // words, and there is no copy button.
    const std::optional<std::string> command = setup::login_command(provider, status ? status->path : std::nullopt);
    fendrel::Div sign = stack(fendrel::FlexDirection::Row, 16);
    pad(sign.style(), 10, 12);
    fendrel::Div text = stack(fendrel::FlexDirection::Column, 2);
    text.style().flex_grow = 1.0f;
    text.style().min_size.width = fendrel::Length(fendrel::px(0));
    const char* no_command = guide.empty() ? "Sign in as the provider's own instructions say." : "Use the guide to sign in.";
    fendrel::Div shown = words(command ? one_line(*command) : std::string(no_command), 12, palette.muted, true);
    // The global theme may not be set, and the command still needs a fixed-width font, so a named
    // one stands in.
    shown.style().text.font_family = app.has_global<fendrel_component::theme::Theme>()
                                         ? app.global<fendrel_component::theme::Theme>().mono_font_family
                                         : fendrel::SharedString::from_static("DejaVu Sans Mono");
    text = auto(std::move(text)).child(words("Sign in", 13, palette.text)).child(std::move(shown));
    sign = auto(std::move(sign)).child(std::move(text));
    if (command) {
      const std::string copy_id = fmt::format("ai-setup-login-{}", id);
      Button copy = tavrolith_ui::components::icon_button(fendrel::SharedString(copy_id), "Copy command", Symbol::Copy);
      // The button copies the command itself, not the one_line form shown in the row.
      sign = auto(std::move(sign)).child(fendrel::into_any_element(
          tavrolith_ui::components::CopyButton(copy_id, *command, std::move(copy)).render(window, app)));
    }
    rows.push_back(fendrel::into_any_element(std::move(sign)));
  }
  view = auto(std::move(view)).child(
      group("Install and sign in", fendrel::SharedString(std::string(setup::provider_note(provider))), std::move(rows), palette));
  fendrel::Div outer = fendrel::div();
  // The outer id is constant, while the inner one changes between loading and finished, so the
  // running check can be read from the element tree.
  return fendrel::into_any_element(std::move(outer).id("ai-provider-setup").child(
      std::move(view).id(providers_checking ? "ai-setup-loading" : "ai-setup-finished")));
}

}  // namespace desktop::ai
