// Provider accounts: the registry global kept in accounts.json (the agents'
// own logins and the extra account folders, with their identities, plan
// limits, pool and default flags and holds), and the panel's accounts state
// with the sign-in under way and why accounts stopped turns.
//
// Threading: main thread only; the registry is changed only through
// `change` (or by taking the global for changing), so its observers redraw.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json/codec.h"
#include "engine/accounts/identity.h"
#include "engine/protocol/options.h"
#include "engine/usage/usage.h"
#include "fendrel/app/context.h"
#include "fendrel/entity/entity.h"
#include "fendrel/executor/instant.h"
#include "fendrel_base/input/base/state.h"

namespace desktop::ai {
class Ai;
struct Thread;
}

namespace desktop::ai::accounts {

// The registry's file in the data folder.
inline constexpr std::string_view k_file_name = "accounts.json";
// What every accounts card says for the rest of a run whose accounts.json
// could not be read: the file is kept as it was and nothing is saved.
inline constexpr std::string_view k_unreadable_notice =
    "Could not read accounts.json. It has been left unchanged, and account changes last only until Tavrolith closes.";

// What a thread that moved to another account is sent when its stopped turn
// had already worked.
inline constexpr std::string_view k_continue_prompt =
    "Your previous turn was interrupted. Before anything else, check whether your most recent action completed. "
    "Don't repeat it if it did. Then continue the task.";
static_assert(k_continue_prompt.size() == 157);

// Whether two account folders are the same: equal as paths, so doubled
// separators, "." components and a trailing separator make no difference.
// None only matches none.
bool same_folder(const std::optional<std::filesystem::path>& a, const std::optional<std::filesystem::path>& b);

struct Account {
  engine::protocol::Provider provider = engine::protocol::Provider::Codex;
  // None: the agent's own login in its default home.
  std::optional<std::filesystem::path> dir;
  std::string label;
  bool pooled = true;
  std::optional<engine::accounts::Identity> identity;
  // Seconds since the epoch before which the pool leaves the account alone.
  std::uint64_t held_until = 0;
  std::vector<engine::usage::Limit> limits;
  bool is_default = false;
  bool signed_out = false;
  bool refused = false;

  friend bool operator==(const Account&, const Account&) = default;

  // The identity's email, else the label.
  std::string name() const;
  // A new signed-in identity: the same login keeps its limits (and ends a
  // sign-out hold); a first or different login drops them and the hold.
  void signed_in(engine::accounts::Identity identity);
  // Why the account is held, as a phrase that follows its name.
  std::string held_why() const;
  void release() {
    held_until = 0;
    signed_out = false;
    refused = false;
  }
};

// Application global.
struct Accounts {
  std::vector<Account> list;
  // Providers whose threads never move to another account by themselves.
  std::vector<engine::protocol::Provider> manual;
  // Every agent panel, so that an account's use is seen across projects.
  std::vector<fendrel::WeakEntity<Ai>> panels;
  // None: never written (the default registry, or an unreadable file).
  std::optional<std::filesystem::path> path;
  // A plan limit was noted since the last save.
  bool changed = false;
  // The file could not be read: it is left alone for the rest of the run.
  bool unreadable = false;

  // The registry of the file at `path`; never fails. A missing file gives
  // the two command-line logins and is written by the first save; a file
  // that is there but cannot be read or parsed gives the same, and is never
  // written during this run.
  static Accounts load(const std::filesystem::path& path);
  // The file's bytes: pretty, no final newline. None when a value cannot be
  // written (a folder that is not UTF-8).
  std::optional<std::string> encode() const;
  // The registry of a file's bytes, or the reader's error.
  static base::Result<Accounts> decode(std::string_view bytes);
  // Writes the file when there is a path; failures keep the registry in
  // memory for the next save.
  void save();
  // A command-line login for Claude Code, then for Codex, when missing.
  void add_defaults();

  const Account* find(engine::protocol::Provider provider, const std::optional<std::filesystem::path>& dir) const;
  Account* find_mut(engine::protocol::Provider provider, const std::optional<std::filesystem::path>& dir);
  // The provider's accounts in the order every part walks them: those
  // without a folder, then those with one, each in list order.
  std::vector<const Account*> of(engine::protocol::Provider provider) const;
  // The earlier account of the same login, if any.
  const Account* twin(const Account& account) const;
  // The next account for a turn of `provider` on `current`: pooled, signed
  // in, free at `now`, no twin, accepted by `accepts`; accounts with room
  // first, then those the fewest running threads use, then the first after
  // `current` in walking order.
  const Account* pick(engine::protocol::Provider provider, const std::optional<std::filesystem::path>& current,
                      const std::vector<std::optional<std::filesystem::path>>& running, std::uint64_t now,
                      const std::function<bool(const std::optional<std::filesystem::path>&)>& accepts) const;
  // The accounts with a folder and an identity, in list order.
  std::vector<std::pair<engine::protocol::Provider, std::filesystem::path>> named() const;
  // Drops every account of `provider` kept in `dir`.
  void remove(engine::protocol::Provider provider, const std::filesystem::path& dir);
  // Makes the account in `dir` (none: the login) the provider's only default.
  void make_default(engine::protocol::Provider provider, const std::optional<std::filesystem::path>& dir);

  // Turns automatic switching for `provider` on or off.
  void set_automatic(engine::protocol::Provider provider, bool on);

  bool limit_is_new(engine::protocol::Provider provider, const std::optional<std::filesystem::path>& dir,
                    const engine::usage::Limit& limit) const;
  void note_limit(engine::protocol::Provider provider, const std::optional<std::filesystem::path>& dir,
                  const engine::usage::Limit& limit);
};

// One row of a thread's account menu.
struct MenuRow {
  // The position in the provider's walking order.
  std::size_t index = 0;
  std::optional<std::filesystem::path> dir;
  std::string title;
  std::string detail;
  // An extra account that is not signed in cannot take a turn.
  bool usable = true;

  friend bool operator==(const MenuRow&, const MenuRow&) = default;
};
// The account menu of a thread of `provider`: empty unless its accounts are
// switched by hand.
std::vector<MenuRow> menu_rows(const Accounts& registry, engine::protocol::Provider provider, std::uint64_t now);

// Whether one of the account's limits that has not reset at `now` is at 90
// per cent or more, or warns.
bool near_limit(const Account& account, std::uint64_t now);
// The account's status line at `now`, if any.
std::optional<std::string> status(const Accounts& registry, const Account& account, std::uint64_t now);

// One limit line of an account on the accounts card: the meter's share and
// the value beside it. A limit whose window has started over reads "Reset"
// with an empty meter; one without a share that has not reset gets no line.
struct LimitLine {
  float share = 0.0f;
  std::string value;
};
std::optional<LimitLine> limit_line(const engine::usage::Limit& limit, std::uint64_t now);
// A time of these messages in the local time zone: "3:05 PM" today,
// "Tue 3:05 PM" on another day; empty outside the dates that can be shown.
std::string reset_time(std::uint64_t seconds);
std::string reset_time(std::uint64_t seconds, std::int64_t now);
// Adds an account-switch notice to the thread's transcript.
void push_switch(Thread& thread, std::string text);
// The registry for changing: the default one when none is installed. Its
// observers are told at the next flush.
Accounts& registry_mut(fendrel::App& app);
const Accounts& registry(fendrel::App& app);
// The one way the system changes the registry: runs `change`, saves, and
// lets the observers redraw.
template <class F>
auto change(fendrel::App& app, F&& f) {
  Accounts& registry = registry_mut(app);
  if constexpr (std::is_void_v<std::invoke_result_t<F, Accounts&>>) {
    std::forward<F>(f)(registry);
    registry.save();
  } else {
    auto result = std::forward<F>(f)(registry);
    registry.save();
    return result;
  }
}

// Why an account stopped a thread's turn.
struct Limited {
  std::optional<std::uint64_t> resets_at;
};
struct SignedOut {};
struct Refused {};
using Stop = std::variant<Limited, SignedOut, Refused>;

// The sign-in running in a panel, one at a time.
struct SignIn {
  std::filesystem::path dir;
  // The sign-in page, once the engine knows it.
  std::optional<std::string> url;
  // The agent's login waits for a code pasted from the page.
  bool needs_code = false;
  // The account was made for this sign-in: it goes again if it does not end
  // signed in.
  bool discard = false;
  engine::protocol::Provider provider = engine::protocol::Provider::Codex;
};

struct Panel {
  using TextInput = fendrel_base::input::InputBaseState<fendrel_base::input::InputMode>;

  std::optional<SignIn> sign_in;
  // The last error of an account operation.
  std::optional<std::string> error;
  // The account whose removal waits for a second click.
  std::optional<std::filesystem::path> removing;
  // Where a sign-in code is pasted.
  std::optional<fendrel::Entity<TextInput>> code;
  // When each account was last sent for a check (monotonic).
  std::map<std::pair<engine::protocol::Provider, std::optional<std::filesystem::path>>, fendrel::Instant> checked;
  // Thread id to the turn and why its account stopped it.
  std::map<std::uint64_t, std::pair<std::uint64_t, Stop>> stops;
  // Threads whose last turn started on a held account for want of another.
  std::set<std::uint64_t> held;
  // Threads whose account the user chose by hand.
  std::set<std::pair<std::uint64_t, engine::protocol::Provider>> picked;
  std::optional<fendrel::Subscription> observer;
  bool adding = false;

  // Registers the panel with the registry and redraws it on every change.
  static Panel make(fendrel::Window& window, fendrel::Context<Ai>& cx);
};

}  // namespace desktop::ai::accounts

template <>
struct base::json::Record<desktop::ai::accounts::Account> {
  using T = desktop::ai::accounts::Account;
  static constexpr std::string_view name = "Account";
  static constexpr auto fields = std::make_tuple(
      json::field("provider", &T::provider), json::nullable("dir", &T::dir), json::field("label", &T::label),
      json::field("pooled", &T::pooled), json::nullable("identity", &T::identity),
      json::defaulted("held_until", &T::held_until), json::defaulted("limits", &T::limits),
      json::defaulted("default", &T::is_default), json::defaulted("signed_out", &T::signed_out),
      json::defaulted("refused", &T::refused));
};
