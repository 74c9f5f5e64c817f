// The accounts registry: accounts.json, the lookups every part shares, the
// plan limits noted during turns and the texts that say why an account is
// held.
#include "desktop/ai/accounts/registry.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

#include <fmt/format.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/model.h"
#include "desktop/ai/thread_view/thread_view.h"
#include "desktop/state_file/state_file.h"

namespace desktop::ai::accounts {

namespace protocol = engine::protocol;
namespace fs = std::filesystem;

namespace {

// The file's top level: the accounts, then the providers switched by hand.
struct File {
  std::vector<Account> list;
  std::vector<protocol::Provider> manual;
};

// A folder as its components, "." and empty ones dropped.
std::vector<fs::path> components(const fs::path& path) {
  // Purely textual: "/a/./b/" and "/a/b" both give "/", "a", "b", but symbolic links are not
  // followed. The trailing separator shows up as an empty last part, which is why empty parts are
  // dropped.
  std::vector<fs::path> parts;
  for (const fs::path& part : path.lexically_normal())
    if (!part.empty() && part != ".")
      parts.push_back(part);
  return parts;
}

// Whether the path is written as its components would write it again: no
// empty, "." or ".." part and no trailing separator. Two such texts name the
// same folder only when they are equal.
bool plain_folder_text(std::string_view text) {
  // An empty path is not plain, which sends same_folder to the full comparison. The root on its
  // own is plain.
  if (text.empty())
    return false;
  if (text.front() == '/')
    text.remove_prefix(1);
  if (text.empty())
    return true;
  // The last part is tested like the others before the loop ends. In "/a/" the text after "a/" is
  // empty, so the trailing separator is caught as an empty part.
  while (true) {
    const std::size_t cut = text.find('/');
    const std::string_view part = text.substr(0, cut);
    if (part.empty() || part == "." || part == "..")
      return false;
    if (cut == std::string_view::npos)
      return true;
    text.remove_prefix(cut + 1);
  }
}

// The entry for the agent's own login, recognised throughout by having no folder. The label is
// what name() shows until an identity is known.
Account login(protocol::Provider provider) {
  Account account;
  account.provider = provider;
  account.label = "CLI login";
  return account;
}

// A limit that has not started over at `now`.
bool current(const engine::usage::Limit& limit, std::uint64_t now) {
  // A limit without a reset time stays in force; one whose reset is exactly now is over, as in
  // limit_line.
  return !limit.resets_at || *limit.resets_at > now;
}

}  // namespace

}  // namespace desktop::ai::accounts

template <>
struct base::json::Record<desktop::ai::accounts::File> {
  using T = desktop::ai::accounts::File;
  static constexpr std::string_view name = "File";
  // These strings are the keys in the saved file, so renaming one makes existing files unreadable
  // or loses its value. A file without "manual" still loads, with all providers switching
  // automatically.
  static constexpr auto fields =
      std::make_tuple(json::field("list", &T::list), json::defaulted("manual", &T::manual));
};

namespace desktop::ai::accounts {

// Equality of accounts by folder. No folder stands for the login and equals only another missing
// folder. Lookups, removal and the rotation depend on this, so differently written paths to one
// folder must not count as two accounts.
bool same_folder(const std::optional<fs::path>& a, const std::optional<fs::path>& b) {
  if (a.has_value() != b.has_value())
    return false;
  if (!a || a->native() == b->native())
    return true;
  // The pool compares every account's folder on each choice: plain texts
  // that differ need no splitting.
  if (plain_folder_text(a->native()) && plain_folder_text(b->native()))
    return false;
  return components(*a) == components(*b);
}

std::string Account::name() const { return identity ? identity->email : label; }

// Signing in again under the same key ends only a signed-out hold: a used-up limit or a refusing
// plan is still there afterwards. Another key means another login, so the old limits and the hold
// go.
void Account::signed_in(engine::accounts::Identity fresh) {
  if (identity && identity->key == fresh.key) {
    if (signed_out)
      release();
  } else {
    limits.clear();
    release();
  }
  identity = std::move(fresh);
}

// Written to follow a name, as in "CLI login is signed out". The flags are tested first because
// their hold is no usage limit and its end would say nothing to the user.
std::string Account::held_why() const {
  if (signed_out)
    return "is signed out";
  if (refused)
    return "was refused by its plan, usually for a payment that is past due";
  return "is at its usage limit until " + reset_time(held_until);
}

// Reads the registry and always returns one that has the logins. The path is set only when the
// file is absent or was decoded; without a path, save() writes nothing, and that is what protects
// an unreadable file.
Accounts Accounts::load(const fs::path& path) {
  Accounts registry;
  base::Result<std::optional<std::string>> read = state_file::read(path);
  if (read && !*read) {
    // No file yet: the first save makes it.
    registry.add_defaults();
    registry.path = path;
    return registry;
  }
  // A failed read is carried over as a failed parse, so one branch deals with both.
  base::Result<Accounts> parsed = read ? decode(**read) : base::Result<Accounts>(std::unexpected(read.error()));
  if (!parsed) {
    // A file that is there but unreadable is the user's: it is never
    // overwritten in this run.
    registry.add_defaults();
    registry.unreadable = true;
    return registry;
  }
  registry = std::move(*parsed);
  registry.add_defaults();
  for (Account& account : registry.list)
    if (!account.dir && account.label == "Default")
      account.label = "CLI login";
  // Set after the move above, which replaces the whole registry, path included.
  registry.path = path;
  return registry;
}

// Gives a registry without a path, so saving it has no effect until load() sets one.
base::Result<Accounts> Accounts::decode(std::string_view bytes) {
  File file = TRY(base::json::decode<File>(bytes));
  Accounts registry;
  registry.list = std::move(file.list);
  registry.manual = std::move(file.manual);
  return registry;
}

std::optional<std::string> Accounts::encode() const {
  // Only the accounts and the manual providers are written; the path, the panels and the flags
  // belong to the running program.
  File file{list, manual};
  base::Result<std::string> bytes = base::json::encode(file, base::json::Style::Pretty);
  if (!bytes)
    return std::nullopt;
  return std::move(*bytes);
}

void Accounts::save() {
  // Cleared even without a path, as there is then no file that could fall behind.
  changed = false;
  if (!path)
    return;
  // Failures keep the registry in memory; the next save tries again.
  if (std::optional<std::string> bytes = encode())
    (void)state_file::write(*path, *bytes);
}

// Keeps the rule that both pooled providers have a login entry. It adds only what is missing, so
// calling it again changes nothing. The place in the list does not matter, since of() puts logins
// first.
void Accounts::add_defaults() {
  for (protocol::Provider provider : {protocol::Provider::Claude, protocol::Provider::Codex}) {
    const bool has_login = std::any_of(list.begin(), list.end(), [&](const Account& account) {
      return account.provider == provider && !account.dir;
    });
    if (!has_login)
      list.push_back(login(provider));
  }
}

// The pointer leads into the list and becomes invalid when accounts are added or removed.
const Account* Accounts::find(protocol::Provider provider, const std::optional<fs::path>& dir) const {
  for (const Account& account : list)
    if (account.provider == provider && same_folder(account.dir, dir))
      return &account;
  return nullptr;
}

Account* Accounts::find_mut(protocol::Provider provider, const std::optional<fs::path>& dir) {
  // The cast takes off only the const that std::as_const has just put on, so both lookups share
  // one search.
  return const_cast<Account*>(std::as_const(*this).find(provider, dir));
}

// The walking order that pick, twin and menu_rows rely on: the login first, then folder accounts
// as they stand in the list. A list of folder A, login, folder B gives login, A, B.
std::vector<const Account*> Accounts::of(protocol::Provider provider) const {
  std::vector<const Account*> order;
  for (const bool with_folder : {false, true})
    for (const Account& account : list)
      if (account.provider == provider && account.dir.has_value() == with_folder)
        order.push_back(&account);
  return order;
}

// An earlier account in walking order with the same identity key, or null. The search ends on
// reaching the account itself, so the first holder of a login has no twin and remains available to
// pick() while later copies are passed over.
const Account* Accounts::twin(const Account& account) const {
  if (!account.identity)
    return nullptr;
  for (const Account* earlier : of(account.provider)) {
    if (same_folder(earlier->dir, account.dir))
      return nullptr;
    if (earlier->identity && earlier->identity->key == account.identity->key)
      return earlier;
  }
  return nullptr;
}

// True from 90% used, or when the status starts with "allowed_warning". Limits that have already
// started over are ignored, so stale figures do not count against an account.
bool near_limit(const Account& account, std::uint64_t now) {
  return std::any_of(account.limits.begin(), account.limits.end(), [&](const engine::usage::Limit& limit) {
    return current(limit, now) && ((limit.used_percent && *limit.used_percent >= 90.0) ||
                                   (limit.status && limit.status->starts_with("allowed_warning")));
  });
}

// Chooses the account to go on with, or null if none qualifies. Being clear of a limit counts
// most, then having fewer running turns, then the place in the rotation.
const Account* Accounts::pick(protocol::Provider provider, const std::optional<fs::path>& current_dir,
                              const std::vector<std::optional<fs::path>>& running, std::uint64_t now,
                              const std::function<bool(const std::optional<fs::path>&)>& accepts) const {
  const std::vector<const Account*> order = of(provider);
  const std::size_t n = order.size();
  std::size_t start = 0;
  // The walk starts behind the current account and wraps around: with three accounts and the
  // current one at index 1 it visits 2, 0, 1. A current folder that is not found starts it at 0.
  for (std::size_t i = 0; i < n; ++i)
    if (same_folder(order[i]->dir, current_dir)) {
      start = i + 1;
      break;
    }
  const Account* best = nullptr;
  std::pair<bool, std::size_t> best_key{};
  for (std::size_t i = 0; i < n; ++i) {
    const Account& account = *order[(start + i) % n];
    // The caller's test comes last, so it is asked only about accounts that pass the others. An
    // account without an identity has not signed in and cannot take over.
    if (same_folder(account.dir, current_dir) || !account.pooled || !account.identity || account.held_until > now ||
        twin(account) || !accepts(account.dir))
      continue;
    const std::size_t busy = static_cast<std::size_t>(std::count_if(
        running.begin(), running.end(), [&](const std::optional<fs::path>& dir) { return same_folder(dir, account.dir); }));
    // Pairs compare the flag first, and false sorts before true: a roomy account with three
    // running turns beats one near its limit with none.
    const std::pair<bool, std::size_t> key{near_limit(account, now), busy};
    // Strictly less, so on a tie the account met first in the rotation stays.
    if (!best || key < best_key) {
      best = &account;
      best_key = key;
    }
  }
  return best;
}

// The folder accounts that have an identity; logins and unfinished sign-ins are left out.
std::vector<std::pair<protocol::Provider, fs::path>> Accounts::named() const {
  std::vector<std::pair<protocol::Provider, fs::path>> out;
  for (const Account& account : list)
    if (account.dir && account.identity)
      out.emplace_back(account.provider, *account.dir);
  return out;
}

void Accounts::remove(protocol::Provider provider, const fs::path& dir) {
  std::erase_if(list, [&](const Account& account) {
    // The test for a folder keeps the login entry out of reach of a removal.
    return account.provider == provider && account.dir && same_folder(account.dir, dir);
  });
}

// Assigning to every account of the provider also clears the previous default. A folder that
// matches none leaves no flag, and menu_rows then shows the login as default.
void Accounts::make_default(protocol::Provider provider, const std::optional<fs::path>& dir) {
  for (Account& account : list)
    if (account.provider == provider)
      account.is_default = same_folder(account.dir, dir);
}

void Accounts::set_automatic(protocol::Provider provider, bool on) {
  // Removing first keeps the provider in the list at most once, however often it is switched off.
  std::erase(manual, provider);
  if (!on)
    manual.push_back(provider);
}

// Builds the rows for choosing an account by hand. While the provider switches automatically there
// is nothing to choose, so the list comes back empty.
std::vector<MenuRow> menu_rows(const Accounts& registry, protocol::Provider provider, std::uint64_t now) {
  std::vector<MenuRow> rows;
  if (std::find(registry.manual.begin(), registry.manual.end(), provider) == registry.manual.end())
    return rows;
  const std::vector<const Account*> order = registry.of(provider);
  // The default: the first flagged account in walking order, else the login.
  const Account* chosen = nullptr;
  for (const Account* account : order)
    if (account->is_default) {
      chosen = account;
      break;
    }
  for (std::size_t index = 0; index < order.size(); ++index) {
    const Account& account = *order[index];
    // Compared by address, so a single row is marked even if several accounts carry the flag.
    const bool is_default = chosen ? &account == chosen : !account.dir;
    MenuRow row;
    row.index = index;
    row.dir = account.dir;
    row.title = account.name();
    if (account.identity) {
      std::vector<std::string> parts{account.label};
      if (is_default)
        parts.emplace_back("Default");
      if (account.identity->plan)
        parts.push_back(*account.identity->plan);
      if (std::optional<std::string> line = status(registry, account, now))
        parts.push_back(std::move(*line));
      // The separator goes before all parts but the first, for example "Account 2 · Default · Near
      // its limit".
      for (std::size_t i = 0; i < parts.size(); ++i)
        row.detail += (i ? " · " : "") + parts[i];
    } else {
      row.detail = account.dir ? "Not signed in" : "The CLI's own sign-in.";
    }
    // The login can be chosen without a known identity; a folder account needs one.
    row.usable = !account.dir || account.identity.has_value();
    rows.push_back(std::move(row));
  }
  return rows;
}

// Whether the report differs in any field from what is stored. An unknown account gives false, so
// there is no reason to call note_limit for it.
bool Accounts::limit_is_new(protocol::Provider provider, const std::optional<fs::path>& dir,
                            const engine::usage::Limit& limit) const {
  const Account* account = find(provider, dir);
  if (!account)
    return false;
  return std::none_of(account->limits.begin(), account->limits.end(), [&](const engine::usage::Limit& stored) {
    return stored.id == limit.id && stored.label == limit.label && stored.used_percent == limit.used_percent &&
           stored.duration_mins == limit.duration_mins && stored.resets_at == limit.resets_at &&
           stored.status == limit.status;
  });
}

void Accounts::note_limit(protocol::Provider provider, const std::optional<fs::path>& dir,
                          const engine::usage::Limit& limit) {
  Account* account = find_mut(provider, dir);
  if (!account)
    return;
  // Matched by id alone, so a limit with new figures replaces its older state instead of standing
  // beside it.
  auto stored = std::find_if(account->limits.begin(), account->limits.end(),
                             [&](const engine::usage::Limit& held) { return held.id == limit.id; });
  if (stored != account->limits.end())
    *stored = limit;
  else
    account->limits.push_back(limit);
  // Nothing is written here; the flag stays up until the next save.
  changed = true;
}

// The most telling remark comes first: a shared login, then the reason for a hold, then a limit
// close by. No value means there is nothing to report.
std::optional<std::string> status(const Accounts& registry, const Account& account, std::uint64_t now) {
  if (const Account* twin = registry.twin(account))
    return "Same login as " + twin->label;
  if (now < account.held_until) {
    if (account.signed_out)
      return std::string("Signed out: sign in again");
    if (account.refused)
      return std::string("Refused by its plan: check its payment");
    return "Limit reached until " + reset_time(account.held_until);
  }
  if (near_limit(account, now))
    return std::string("Near its limit");
  return std::nullopt;
}

// The bar and text for one limit: 42.4 gives a fraction of 0.424 and "42%". After the reset time
// the stored share is out of date, so it shows as empty. An unknown share gives no line.
std::optional<LimitLine> limit_line(const engine::usage::Limit& limit, std::uint64_t now) {
  if (limit.resets_at && now >= *limit.resets_at)
    return LimitLine{0.0f, "Reset"};
  if (!limit.used_percent || !std::isfinite(*limit.used_percent))
    return std::nullopt;
  return LimitLine{static_cast<float>(*limit.used_percent / 100.0), fmt::format("{:.0f}%", *limit.used_percent)};
}

std::string reset_time(std::uint64_t seconds) { return reset_time(seconds, std::max<std::int64_t>(0, thread_view::now())); }

// Local time, with the weekday only when the day differs from that of `now`: "3:05 PM" today, "Tue
// 3:05 PM" otherwise. A time that cannot be represented or lies beyond the year 9999 gives an
// empty text.
std::string reset_time(std::uint64_t seconds, std::int64_t now) {
  // Tested before the cast, which could otherwise turn a huge value into a negative time.
  if (seconds > static_cast<std::uint64_t>(std::numeric_limits<std::time_t>::max()))
    return {};
  const std::time_t at = static_cast<std::time_t>(seconds);
  const std::time_t today_at = static_cast<std::time_t>(now);
  std::tm local{};
  std::tm today{};
  if (!localtime_r(&at, &local) || !localtime_r(&today_at, &today) || local.tm_year + 1900 > 9999)
    return {};
  const bool same_day =
      local.tm_year == today.tm_year && local.tm_mon == today.tm_mon && local.tm_mday == today.tm_mday;
  char text[64];
  const std::size_t length = std::strftime(text, sizeof text, same_day ? "%-I:%M %p" : "%a %-I:%M %p", &local);
  return std::string(text, length);
}

// Puts the switch into the conversation as an assistant message that starts and ends at the same
// moment. Code that looks at the last message has to do so before this call.
void push_switch(Thread& thread, std::string text) {
  const std::int64_t now = std::max<std::int64_t>(0, thread_view::now());
  Message notice;
  notice.role = Role::Assistant;
  notice.body = fendrel::SharedString(std::move(text));
  notice.time = now;
  notice.ended = now;
  // `mut` drops the saved form, so the next save writes the list again.
  thread.messages.mut().push_back(std::move(notice));
  // Raised along with the list, so that a reader comparing revisions sees the new message.
  ++thread.records_revision;
}

Accounts& registry_mut(fendrel::App& app) {
  if (!app.has_global<Accounts>()) {
    // Asked for before a window loaded it: the logins alone, never written.
    Accounts fallback;
    // This registry has no path, so save() on it writes nothing and cannot replace the user's
    // file.
    fallback.add_defaults();
    app.set_global(std::move(fallback));
  }
  return app.global_mut<Accounts>();
}

const Accounts& registry(fendrel::App& app) {
  // The first request may have to create the registry, which is why the app is not const here.
  if (!app.has_global<Accounts>())
    return registry_mut(app);
  return app.global<Accounts>();
}

// Sets up a panel's account state and enters the panel in the shared registry, whose list
// account_in_use walks to find turns running elsewhere.
Panel Panel::make(fendrel::Window& window, fendrel::Context<Ai>& cx) {
  Accounts& registry = registry_mut(cx.app());
  // Closed panels are dropped whenever a new one is made, so the list does not grow with each
  // window opened.
  std::erase_if(registry.panels, [](const fendrel::WeakEntity<Ai>& panel) { return !panel.upgrade(); });
  registry.panels.push_back(cx.weak_entity());
  Panel panel;
  panel.code = cx.app().new_entity<TextInput>([&](fendrel::Context<TextInput>& icx) {
    return TextInput::make(window, icx).placeholder(fendrel::SharedString("Code from the sign-in page"));
  });
  // The registry is shared by all panels, so a change made in one has to notify the others as
  // well.
  panel.observer = cx.observe_global<Accounts>([](Ai&, fendrel::Context<Ai>& ocx) { ocx.notify(); });
  return panel;
}

}  // namespace desktop::ai::accounts
