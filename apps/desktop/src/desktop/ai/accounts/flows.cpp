// Adding, signing in and removing extra accounts: the folder is made and
// deleted by the engine library on a worker, the sign-in runs in the engine,
// and every failure ends in the panel's account error.
#include <uuid/uuid.h>

#include <algorithm>
#include <chrono>

#include "desktop/ai/accounts/registry.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/setup/setup.h"
#include "engine/accounts/accounts.h"
#include "engine/accounts/valid_code.h"

namespace desktop::ai {

namespace protocol = engine::protocol;
namespace fs = std::filesystem;
using accounts::Account;
using accounts::Accounts;

namespace {

// With a pause before each try but the first, a folder that will not go is given up after 4 × 400
// ms = 1.6 seconds of waiting, plus the time the tries themselves take.
constexpr int k_removal_tries = 5;
constexpr auto k_removal_spacing = std::chrono::milliseconds(400);

constexpr const char* k_in_use_error = "A turn is running on this account. Stop it, then remove the account.";
constexpr const char* k_sign_in_lost_error = "The sign-in stopped when the engine connection ended. Try again.";

// A random version-4 UUID as 32 lower-case hexadecimal digits.
std::string folder_name() {
  uuid_t id;
  uuid_generate_random(id);
  // The unparsed form has 36 characters and a terminating zero; taking out its four hyphens leaves
  // the 32 digits.
  char text[37] = {};
  uuid_unparse_lower(id, text);
  std::string name(text);
  std::erase(name, '-');
  return name;
}

// The parameters are taken by value so that the coroutine's own frame holds them: references into
// the spawning lambda could dangle once the coroutine has been suspended.
fendrel::Task<base::Result<fs::path>> create_job(protocol::Provider provider, std::string name) {
  co_return engine::accounts::create(provider, name);
}

fendrel::Task<base::Result<void>> remove_job(fs::path folder) { co_return engine::accounts::remove(folder); }

// Runs the creation on the background executor and hands its result, good or bad, to
// account_folder_made. The panel is held weakly, so waiting here does not keep a closed panel
// alive.
fendrel::Task<void> make_folder(fendrel::WeakEntity<Ai> panel, fendrel::AsyncApp async, protocol::Provider provider) {
  fendrel::Task<base::Result<fs::path>> job = async.background_executor().spawn(
      [provider, name = folder_name()]() mutable { return create_job(provider, std::move(name)); });
  base::Result<fs::path> made = co_await std::move(job);
  // A panel closed meanwhile drops the folder's result.
  static_cast<void>(
      async.update_entity(panel, [&](Ai& ai, Ai::Cx& cx) { ai.account_folder_made(provider, std::move(made), cx); }));
}

// Deletes the folder in the background and returns at the first success without touching the
// panel. That matters to the callers that set an error just before discarding: their message stays
// unless the deletion itself fails for good.
fendrel::Task<void> delete_folder(fendrel::WeakEntity<Ai> panel, fendrel::AsyncApp async, fs::path folder) {
  std::optional<std::string> failure;
  for (int attempt = 0; attempt < k_removal_tries; ++attempt) {
    if (attempt > 0) {
      fendrel::Task<void> pause = async.background_executor().timer(k_removal_spacing);
      co_await std::move(pause);
    }
    fendrel::Task<base::Result<void>> job =
        async.background_executor().spawn([folder]() { return remove_job(folder); });
    base::Result<void> removed = co_await std::move(job);
    if (removed)
      co_return;
    // A later try overwrites this, so the panel is shown the reason of the last failure.
    failure = removed.error().message;
  }
  static_cast<void>(async.update_entity(panel, [&](Ai& ai, Ai::Cx& cx) {
    ai.accounts.error = std::move(failure);
    cx.notify();
  }));
}

}  // namespace

// Starts the chain make_folder, account_folder_made, sign_in_account. The adding flag covers the
// time until the folder exists and accounts.sign_in the time after it, so a second click in either
// phase does nothing.
void Ai::add_account(protocol::Provider provider, Cx& cx) {
  if (accounts.adding || accounts.sign_in)
    return;
  accounts.adding = true;
  accounts.error.reset();
  cx.notify();
  cx.spawn([provider](fendrel::WeakEntity<Ai> weak, fendrel::AsyncApp async) {
      return make_folder(std::move(weak), std::move(async), provider);
    }).detach();
}

void Ai::account_folder_made(protocol::Provider provider, base::Result<fs::path> made, Cx& cx) {
  // Cleared before the result is looked at: if it stayed set after a failure, add_account would
  // refuse from then on.
  accounts.adding = false;
  if (!made) {
    accounts.error = made.error().message;
    cx.notify();
    return;
  }
  accounts::change(cx.app(), [&](Accounts& registry) {
    Account account;
    account.provider = provider;
    // Copied rather than moved, because the path is needed again for the sign-in below.
    account.dir = *made;
    // The count includes the login without a folder, so with that login alone in the list the
    // first added account becomes "Account 2".
    const auto count = std::count_if(registry.list.begin(), registry.list.end(),
                                     [&](const Account& held) { return held.provider == provider; });
    account.label = "Account " + std::to_string(count + 1);
    registry.list.push_back(std::move(account));
  });
  // The folder exists only for this sign-in, so discard is true: if the sign-in fails or is
  // cancelled, the account and its folder go again.
  sign_in_account(provider, std::move(*made), true, cx);
}

// Asks the engine to sign in to the folder and records the sign-in once the command has been sent.
// At most one runs per panel. The discard flag says what a failed, cancelled or lost sign-in does
// to the account: true removes it, false keeps it.
void Ai::sign_in_account(protocol::Provider provider, fs::path dir, bool discard, Cx& cx) {
  if (accounts.sign_in)
    return;
  accounts.error.reset();
  accounts.removing.reset();
  protocol::command::AccountSignIn command;
  command.page = page.id();
  command.provider = provider;
  // A copy, since both branches below still need the path.
  command.dir = dir;
  if (base::Result<void> sent = page.send(std::move(command)); sent) {
    accounts::SignIn sign_in;
    sign_in.dir = std::move(dir);
    sign_in.provider = provider;
    sign_in.discard = discard;
    accounts.sign_in = std::move(sign_in);
  } else {
    accounts.error = sent.error().message;
    if (discard)
      discard_account(provider, std::move(dir), cx);
  }
  cx.notify();
}

// Applies one step reported by the engine. A step whose folder is not that of the open sign-in is
// dropped, which covers steps that arrive after a cancel or belong to an earlier attempt.
void Ai::account_sign_in_step(fs::path dir, protocol::SignInStep step, Cx& cx) {
  if (!accounts.sign_in || !accounts::same_folder(accounts.sign_in->dir, dir))
    return;
  // This refers into the optional, so it dies with accounts.sign_in.reset(). The branches that end
  // the sign-in therefore move out what they need first.
  accounts::SignIn& sign_in = *accounts.sign_in;
  std::visit(
      [&](auto& reached) {
        using S = std::decay_t<decltype(reached)>;
        if constexpr (std::is_same_v<S, protocol::sign_in::Link>) {
          // The browser is opened only for a link that web_address accepts; the link is stored in
          // either case.
          if (reached.open && setup::web_address(reached.url))
            cx.app().open_url(reached.url);
          sign_in.url = std::move(reached.url);
        } else if constexpr (std::is_same_v<S, protocol::sign_in::NeedsCode>) {
          sign_in.needs_code = true;
        } else if constexpr (std::is_same_v<S, protocol::sign_in::Done>) {
          const protocol::Provider provider = sign_in.provider;
          fs::path folder = std::move(sign_in.dir);
          accounts.sign_in.reset();
          // The identity goes into the registry first. The refresh after it is forced, because
          // otherwise a check made less than a minute ago would hold it back.
          account_signed_in(provider, std::move(folder), std::move(reached.identity), cx);
          refresh_accounts(provider, true, cx);
          check_providers(cx);
        } else {
          // The remaining kind of step ends the sign-in with an error. The record is cleared
          // before the discard, so the panel is free for another sign-in at once.
          const accounts::SignIn ended = std::move(sign_in);
          accounts.sign_in.reset();
          accounts.error = std::move(reached.error);
          if (ended.discard)
            discard_account(ended.provider, ended.dir, cx);
        }
      },
      step);
  cx.notify();
}

// Sends the typed code to the engine. Text that valid_code rejects stays in the field for
// correction; after an attempt to send, the field is emptied. The sign-in stays open here and ends
// through account_sign_in_step.
void Ai::submit_account_code(fendrel::Window& window, Cx& cx) {
  if (!accounts.code)
    return;
  const std::string text = accounts.code->read(cx.app()).text().to_string();
  base::Result<std::string> code = engine::accounts::valid_code(text);
  if (!code) {
    accounts.error = std::string(engine::accounts::k_invalid_code_error);
    cx.notify();
    return;
  }
  protocol::command::AccountCode command;
  command.page = page.id();
  command.code = std::move(*code);
  if (base::Result<void> sent = page.send(std::move(command)); sent)
    accounts.error.reset();
  else
    accounts.error = sent.error().message;
  accounts.code->update(cx.app(), [&](TextInput& input, fendrel::Context<TextInput>& icx) {
    input.set_value(std::string_view(), window, icx);
  });
  cx.notify();
}

void Ai::cancel_sign_in(Cx& cx) {
  if (!accounts.sign_in)
    return;
  // Taken out and reset before the command goes, so a step the engine still reports for this
  // folder finds no open sign-in and is ignored.
  const accounts::SignIn ended = std::move(*accounts.sign_in);
  accounts.sign_in.reset();
  protocol::command::AccountCancel command;
  command.page = page.id();
  // The sign-in ends here whether or not the engine heard.
  static_cast<void>(page.send(std::move(command)));
  if (ended.discard)
    discard_account(ended.provider, ended.dir, cx);
  cx.notify();
}

void Ai::remove_account(protocol::Provider provider, fs::path dir, Cx& cx) {
  accounts.removing.reset();
  // The check also looks at other panels, since one of them may be running a turn in the same
  // folder.
  if (account_in_use(dir, cx)) {
    accounts.error = k_in_use_error;
    cx.notify();
    return;
  }
  accounts.error.reset();
  discard_account(provider, std::move(dir), cx);
  cx.notify();
}

// Shared end of a removal and of an unfinished sign-in: the registry entry goes first, then the
// threads' references, then the folder in the background. It does not check for running turns;
// remove_account does that beforehand.
void Ai::discard_account(protocol::Provider provider, fs::path dir, Cx& cx) {
  // The registry forgets the account before its folder is touched, so a
  // folder that will not go never comes back as an account.
  accounts::change(cx.app(), [&](Accounts& registry) { registry.remove(provider, dir); });
  // These threads fall back to the agent's own login. Threads of other panels are not visited;
  // account_for_turn resets theirs when it no longer finds the account.
  for (Thread& thread : threads)
    if (accounts::same_folder(thread.options.account, dir))
      thread.options.account.reset();
  // The path is moved away only here, after its last use above. The lambda is mutable so that it
  // can pass the path on by move.
  cx.spawn([dir = std::move(dir)](fendrel::WeakEntity<Ai> weak, fendrel::AsyncApp async) mutable {
      return delete_folder(std::move(weak), std::move(async), std::move(dir));
    }).detach();
}

// Ends an open sign-in as cancel_sign_in does, but sends no command, as the connection is gone,
// and leaves an error that explains the stop.
void Ai::account_sign_in_lost(Cx& cx) {
  if (!accounts.sign_in)
    return;
  const accounts::SignIn ended = std::move(*accounts.sign_in);
  accounts.sign_in.reset();
  accounts.error = k_sign_in_lost_error;
  if (ended.discard)
    discard_account(ended.provider, ended.dir, cx);
  cx.notify();
}

}  // namespace desktop::ai
