// The account of each turn and the rotation through the pool: a turn that
// the engine stopped for a usage limit, a lost sign-in or a refusing plan
// holds its account and goes on with the next pooled account.
#include <algorithm>
#include <cmath>

#include "desktop/ai/accounts/registry.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/thread_view/thread_view.h"
#include "desktop/ai/usage/limit.h"

namespace desktop::ai {

namespace protocol = engine::protocol;
namespace fs = std::filesystem;
using accounts::Account;
using accounts::Accounts;

namespace {

// Seconds, used by account_turn_ended: one hour when a stop gives no reset time still ahead, and
// eight days as the ceiling for any hold.
constexpr std::uint64_t k_fallback_hold = 3'600;
constexpr std::uint64_t k_longest_hold = 691'200;
// The least time between two unforced checks of the same account, see refresh_accounts.
constexpr auto k_check_spacing = std::chrono::seconds(60);

// The providers that take part in the pool; for others, limits, turn ends and refreshes leave the
// registry alone. Accounts::add_defaults names the same two, so both places have to change
// together.
bool pooled_provider(protocol::Provider provider) {
  return provider == protocol::Provider::Claude || provider == protocol::Provider::Codex;
}

// A negative clock value is raised to 0 first: cast to unsigned it would become a huge number and
// every hold would look expired.
std::uint64_t wall_now() { return static_cast<std::uint64_t>(std::max<std::int64_t>(0, thread_view::now())); }

bool is_manual(const Accounts& registry, protocol::Provider provider) {
  return std::find(registry.manual.begin(), registry.manual.end(), provider) != registry.manual.end();
}

}  // namespace

// The account a thread would run on, where no value means the agent's own login. A started thread
// keeps its own choice, so changing the default does not move a conversation under way; an
// untouched one follows the current default.
std::optional<fs::path> Ai::thread_account(std::size_t index, const fendrel::App& app) const {
  const Thread& thread = threads[index];
  // An explicit pick counts as a start. Without it, choosing the login on an empty thread could
  // not be told from having chosen nothing, and the default would replace it.
  const bool started = thread.session_id || !thread.messages->empty() || thread.history_start > 0 ||
                       accounts.picked.contains({thread.id, thread.provider});
  if (started)
    return thread.options.account;
  if (!app.has_global<Accounts>())
    return std::nullopt;
  const Accounts& registry = app.global<Accounts>();
  // A default flag on the login is looked for first, so it wins if a folder account is flagged as
  // well.
  for (const Account& account : registry.list)
    if (account.provider == thread.provider && !account.dir && account.is_default)
      return std::nullopt;
  for (const Account& account : registry.list)
    if (account.provider == thread.provider && account.dir && account.is_default)
      return account.dir;
  return std::nullopt;
}

// One entry per busy thread, repeats kept, because Accounts::pick counts them to find the least
// busy account. Two turns on one folder give two equal entries.
std::vector<std::optional<fs::path>> Ai::running_accounts(protocol::Provider provider) const {
  std::vector<std::optional<fs::path>> running;
  for (const Thread& thread : threads)
    if (thread.busy && thread.provider == provider)
      running.push_back(thread.options.account);
  return running;
}

// Whether the account can run the model, where missing knowledge counts as yes: no model named, an
// unknown provider, no catalog for the folder or an empty list. Only a filled list without the id
// rules an account out.
bool Ai::offers(protocol::Provider provider, const std::optional<fs::path>& dir,
                const std::optional<std::string>& model) const {
  if (!model)
    return true;
  auto status = std::find_if(providers.begin(), providers.end(),
                             [&](const protocol::ProviderStatus& known) { return known.provider == provider; });
  if (status == providers.end())
    return true;
  // The status's own list serves the login; a folder account is judged by its own catalog instead.
  const std::vector<protocol::ModelOption>* models = &status->models;
  if (dir) {
    auto catalog = std::find_if(status->accounts.begin(), status->accounts.end(),
                                [&](const protocol::AccountCatalog& held) { return accounts::same_folder(held.dir, dir); });
    if (catalog == status->accounts.end())
      return true;
    models = &catalog->models;
  }
  return models->empty() || std::any_of(models->begin(), models->end(),
                                        [&](const protocol::ModelOption& offered) { return offered.id == *model; });
}

// Settles the account just before a turn and moves the thread when its account is held. If nothing
// else can take over, or switching is by hand, the turn still goes to the held account and the
// thread is marked in accounts.held.
std::optional<fs::path> Ai::account_for_turn(std::size_t index, const std::optional<std::string>& model, Cx& cx) {
  std::optional<fs::path> current = thread_account(index, cx.app());
  Thread& thread = threads[index];
  // Pins the answer to the thread. Once the thread has started, thread_account reads this field,
  // so a default that was used for the first turn stays with the conversation.
  thread.options.account = current;
  const Accounts& registry = accounts::registry(cx.app());
  const Account* account = registry.find(thread.provider, current);
  if (!account) {
    // A removed account: the turn runs on the agent's own login.
    thread.options.account.reset();
    return std::nullopt;
  }
  const std::uint64_t now = wall_now();
  // A hold ends at the very second held_until names; Accounts::pick draws the line at the same
  // place.
  if (now >= account->held_until) {
    accounts.held.erase(thread.id);
    return current;
  }
  if (is_manual(registry, thread.provider)) {
    // The mark tells account_turn_ended that this turn tried a held account, so that its success
    // can lift the hold.
    accounts.held.insert(thread.id);
    return current;
  }
  const Account* found =
      registry.pick(thread.provider, current, running_accounts(thread.provider), now,
                    [&](const std::optional<fs::path>& dir) { return offers(thread.provider, dir, model); });
  if (!found) {
    accounts.held.insert(thread.id);
    return current;
  }
  // The names come from pointers into the registry's list, which nothing in this function changes.
  // The notice is put together before the thread is altered.
  std::string notice = "Switched to " + found->name() + ". " + account->name() + " " + account->held_why() + ".";
  accounts.held.erase(thread.id);
  thread.options.account = found->dir;
  accounts::push_switch(thread, std::move(notice));
  return found->dir;
}

void Ai::note_account_limit(protocol::Provider provider, std::optional<fs::path> account,
                            const std::vector<engine::usage::Limit>& limits, Cx& cx) {
  if (!pooled_provider(provider))
    return;
  // Each limit is a copy, so an unusable share can be cleared without altering the caller's
  // report.
  for (engine::usage::Limit limit : limits) {
    // A share that is not a number is unknown: kept as NaN it would never
    // equal itself and count as new at every report.
    if (limit.used_percent && !std::isfinite(*limit.used_percent))
      limit.used_percent.reset();
    // Repeats of a known limit stop here, as do limits for an account the registry does not hold.
    // note_limit only raises the changed flag, which account_turn_ended looks at when the turn is
    // over.
    if (accounts::registry(cx.app()).limit_is_new(provider, account, limit))
      accounts::registry_mut(cx.app()).note_limit(provider, account, limit);
  }
}

// Closes the books on a turn. Without a stop it may lift a hold or pass on noted limits. With one
// it holds the account, picks the next, and then either suggests that account or moves the thread
// there and carries on.
void Ai::account_turn_ended(std::size_t index, protocol::TurnStatus status, bool queue_was_paused, Cx& cx) {
  Thread& thread = threads[index];
  const std::optional<fs::path> folder = thread.options.account;
  std::optional<accounts::Stop> stop;
  // A recorded stop counts only if the turn failed and is the one the stop was recorded for. The
  // entry is erased in any case, so it cannot act on a later turn.
  if (auto entry = accounts.stops.find(thread.id); entry != accounts.stops.end()) {
    if (status == protocol::TurnStatus::Failed && entry->second.first == thread.turn)
      stop = entry->second.second;
    accounts.stops.erase(entry);
  }
  // Erased ahead of the provider check, so the mark does not outlive its turn.
  const bool was_held = accounts.held.erase(thread.id) > 0;
  const protocol::Provider provider = thread.provider;
  if (!pooled_provider(provider))
    return;
  const std::uint64_t now = wall_now();

  if (!stop) {
    const Accounts& registry = accounts::registry(cx.app());
    const Account* account = registry.find(provider, folder);
    if (status == protocol::TurnStatus::Completed && was_held && account && account->held_until > now) {
      // The held account has just worked: it is free again.
      accounts::change(cx.app(), [&](Accounts& changing) {
        if (Account* held = changing.find_mut(provider, folder))
          held->release();
      });
    } else if (registry.changed) {
      // Limits noted during the turn have so far only set the flag; this empty change sends them
      // through the same route as other registry changes.
      accounts::change(cx.app(), [](Accounts&) {});
    }
    return;
  }

  // 1. Whether the stopped turn did anything at all: the user's message is
  // still the last one and no activity came of it. Any reply counts, also
  // one that repeats the error the turn failed with.
  const std::vector<Message>& messages = *thread.messages;
  // This has to be worked out before push_switch below, which appends an assistant message: after
  // that the user's message would no longer be the last.
  const bool did_nothing =
      !messages.empty() && messages.back().role == Role::User &&
      std::none_of(thread.activities->begin(), thread.activities->end(),
                   [&](const ActivityEntry& entry) { return entry.turn == thread.turn; });
  // 2. A limit stop without a time takes the latest reset of a used-up limit.
  if (auto* limited = std::get_if<accounts::Limited>(&*stop); limited && !limited->resets_at) {
    for (const engine::usage::Limit& limit : thread.usage.limits)
      if (limit.used_percent && *limit.used_percent >= 100.0 && limit.resets_at)
        limited->resets_at = std::max(limited->resets_at.value_or(0), *limit.resets_at);
  }
  const std::vector<std::optional<fs::path>> running = running_accounts(provider);
  // The model of the submission that failed comes before the thread's present setting, since its
  // options are the ones that are sent again.
  const std::optional<std::string> model =
      thread.last_submission ? thread.last_submission->options.model : thread.options.model;

  struct Outcome {
    std::string text;
    // A copy, not a pointer into the list, so it stays valid after the change is over and through
    // dispatch_draft.
    std::optional<Account> next;
    bool automatic = false;
  };
  Outcome outcome = accounts::change(cx.app(), [&](Accounts& registry) {
    Outcome made;
    if (Account* account = registry.find_mut(provider, folder)) {
      const auto* limited = std::get_if<accounts::Limited>(&*stop);
      // With now at 1000, a stop without a time or with one already past holds until 4600; a reset
      // at 5000 is taken as it is; a reset at 2000000 is cut to 692200.
      std::uint64_t until = now + k_fallback_hold;
      if (limited && limited->resets_at && *limited->resets_at > now)
        until = *limited->resets_at;
      account->held_until = std::min(until, now + k_longest_hold);
      // Both flags are written at every stop, so a reason from an earlier one does not linger.
      // With both false, held_why speaks of the usage limit.
      account->signed_out = std::holds_alternative<accounts::SignedOut>(*stop);
      account->refused = std::holds_alternative<accounts::Refused>(*stop);
      // Built after the three fields above, because held_why reads them.
      made.text = account->name() + " " + account->held_why();
    } else {
      made.text = "This account is out of use";
    }
    if (const Account* next = registry.pick(provider, folder, running, now, [&](const std::optional<fs::path>& dir) {
          return offers(provider, dir, model);
        }))
      made.next = *next;
    made.automatic = !is_manual(registry, provider);
    return made;
  });
  // With no account to turn to, the error the thread already has is left standing.
  if (!outcome.next)
    return;
  Thread& moved = threads[index];
  // With switching by hand the thread keeps its account; the message only names the one that has
  // room.
  if (!outcome.automatic) {
    moved.error = outcome.text + ". " + outcome.next->name() +
                  " has room: choose it under Account in the model settings, then retry.";
    cx.notify();
    return;
  }
  moved.options.account = outcome.next->dir;
  moved.error.reset();
  accounts::push_switch(moved, "Switched to " + outcome.next->name() + ". " + outcome.text + ".");
  queue::Draft draft;
  // The submission is sent again when there is no session yet or the turn came to nothing.
  // Otherwise a continue prompt goes out, so that work already done is not asked for twice.
  if (moved.last_submission && (!moved.session_id || did_nothing)) {
    draft = *moved.last_submission;
  } else {
    draft.text = std::string(accounts::k_continue_prompt);
    draft.options = moved.last_submission ? moved.last_submission->options : moved.options;
  }
  // The copied options still name the account that has just been held.
  draft.options.account = outcome.next->dir;
  const bool sent = dispatch_draft(index, std::move(draft), cx);
  Thread& after = threads[index];
  // The failed turn may have paused the queue, so the earlier state is put back once the
  // conversation goes on. If sending failed, an error that is already set takes precedence over
  // the general one.
  if (sent)
    after.queue_paused = queue_was_paused;
  else if (!after.error)
    after.error = outcome.text + ". The conversation moved to " + outcome.next->name() + ". Retry to continue.";
  cx.notify();
}

void Ai::choose_account(std::size_t index, std::optional<fs::path> dir, fendrel::Window& window, Cx& cx) {
  if (index >= threads.size() || threads[index].busy)
    return;
  Thread& thread = threads[index];
  thread.options.account = std::move(dir);
  // Makes thread_account honour the choice on a thread without messages, also when the choice is
  // the login.
  accounts.picked.insert({thread.id, thread.provider});
  focus_thread(window, cx);
  cx.notify();
}

void Ai::set_automatic_switching(protocol::Provider provider, bool on, Cx& cx) {
  Accounts& registry = accounts::registry_mut(cx.app());
  registry.set_automatic(provider, on);
  registry.save();
}

// Asks the engine to check the provider's accounts. With fewer than two there is nothing to switch
// between, so no command goes out.
void Ai::refresh_accounts(protocol::Provider provider, bool forced, Cx& cx) {
  if (!pooled_provider(provider))
    return;
  std::vector<std::optional<fs::path>> folders;
  for (const Account* account : accounts::registry(cx.app()).of(provider))
    folders.push_back(account->dir);
  if (folders.size() < 2)
    return;
  const fendrel::Instant now = cx.app().background_executor().now();
  for (std::optional<fs::path>& dir : folders) {
    // The key holds its own copy of the folder, because the original is moved into the command
    // below.
    auto key = std::pair{provider, dir};
    if (auto last = accounts.checked.find(key); !forced && last != accounts.checked.end() &&
                                                now - last->second < k_check_spacing)
      continue;
    // Noted before sending, so an attempt that fails counts towards the spacing too.
    accounts.checked.insert_or_assign(key, now);
    protocol::command::AccountCheck command;
    command.page = page.id();
    command.provider = provider;
    command.dir = std::move(dir);
    // A closed page or a lost engine drops the check; it goes out again
    // after the spacing or when forced.
    static_cast<void>(page.send(std::move(command)));
  }
}

// Whether a busy thread in any registered panel uses the folder. This panel is tested first and
// then skipped by its id; a closed one fails to upgrade and is passed over.
bool Ai::account_in_use(const fs::path& dir, Cx& cx) const {
  const fendrel::App& app = cx.app();
  const auto busy_on = [&](const Ai& panel) {
    return std::any_of(panel.threads.begin(), panel.threads.end(), [&](const Thread& thread) {
      return thread.busy && accounts::same_folder(thread.options.account, dir);
    });
  };
  if (busy_on(*this))
    return true;
  if (!app.has_global<Accounts>())
    return false;
  for (const fendrel::WeakEntity<Ai>& weak : app.global<Accounts>().panels) {
    std::optional<fendrel::Entity<Ai>> panel = weak.upgrade();
    if (panel && panel->entity_id() != cx.entity_id() && busy_on(panel->read(app)))
      return true;
  }
  return false;
}

// Takes over what the engine reports about an account; one removed in the meantime is ignored. No
// identity in the report clears the stored one, while an empty list of limits leaves the stored
// limits and the hold as they are.
void Ai::change_account(protocol::Provider provider, std::optional<fs::path> dir,
                        std::optional<engine::accounts::Identity> identity, std::vector<engine::usage::Limit> limits,
                        Cx& cx) {
  accounts::change(cx.app(), [&](Accounts& registry) {
    Account* account = registry.find_mut(provider, dir);
    if (!account)
      return;
    // Another login now sits in the same folder, so signed_in also drops the limits and the hold
    // that belonged to the previous one.
    if (account->identity && identity && account->identity->key != identity->key)
      account->signed_in(std::move(*identity));
    else
      account->identity = std::move(identity);
    if (!limits.empty()) {
      // Fresh limits of which none is reached show that the account has room, so its hold ends
      // early. This is tested before the list is moved away.
      if (std::none_of(limits.begin(), limits.end(), usage::limit_reached))
        account->release();
      account->limits = std::move(limits);
    }
  });
}

// Stores the identity of a finished sign-in. If the account has left the registry by then, nothing
// is added back.
void Ai::account_signed_in(protocol::Provider provider, fs::path dir, engine::accounts::Identity identity, Cx& cx) {
  accounts::change(cx.app(), [&](Accounts& registry) {
    if (Account* account = registry.find_mut(provider, dir))
      account->signed_in(std::move(identity));
  });
}

}  // namespace desktop::ai
