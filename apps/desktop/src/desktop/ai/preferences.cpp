// Reading, writing and updating the agent preferences, and starting a fresh
// thread with the provider and options chosen last.
#include "desktop/ai/preferences.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "desktop/ai/model.h"
#include "desktop/state_file/state_file.h"
#include "fendrel/app/app.h"

namespace desktop::ai::preferences {

namespace {

namespace protocol = engine::protocol;

// The options as they are remembered: the account belongs to the thread,
// and full access is never handed to the next thread unasked.
protocol::SessionOptions remembered_form(protocol::SessionOptions options) {
  // Options are taken by value, so clearing the account here leaves the thread's own options as
  // they were.
  options.account.reset();
  if (options.permission == protocol::Permission::FullAccess)
    options.permission = protocol::Permission::Standard;
  return options;
}

}  // namespace

Preferences Preferences::load(const std::filesystem::path& file) {
  base::Result<std::optional<std::string>> read = state_file::read(file);
  if (!read) {
    // A file too long to be read whole is kept as it is, as one that
    // cannot be parsed is: it may be the user's, and is not written over.
    std::error_code error;
    // The overload with an error code does not throw. On failure the size it returns is
    // meaningless, so the error is tested before the size.
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    Preferences defaults;
    if (error || size <= state_file::k_read_limit)
      defaults.path = file;
    return defaults;
  }
  // The read went well but there was no file, which is an ordinary first run.
  if (!*read) {
    Preferences defaults;
    defaults.path = file;
    return defaults;
  }
  base::Result<Preferences> parsed = base::json::decode<Preferences>(**read);
  if (!parsed)
    return Preferences{};
  // The path is not among the encoded fields, so decoding leaves it unset and it has to be filled
  // in here.
  parsed->path = file;
  return std::move(*parsed);
}

void Preferences::save() const {
  // A bare file name has no parent path and is not saved: "prefs.json" returns here,
  // "data/prefs.json" goes on.
  if (!path || !path->has_parent_path())
    return;
  // Encoding comes before the file is touched, so a record that cannot be encoded costs nothing on
  // disk.
  base::Result<std::string> text = base::json::encode(*this, base::json::Style::Pretty);
  if (!text)
    return;
  text->push_back('\n');
  static_cast<void>(state_file::write(*path, *text));
}

std::optional<protocol::SessionOptions> options(protocol::Provider provider, const fendrel::App& app) {
  if (!app.has_global<Preferences>())
    return std::nullopt;
  for (const auto& [remembered, chosen] : app.global<Preferences>().options)
    if (remembered == provider)
      return chosen;
  return std::nullopt;
}

namespace {

bool installed(const std::vector<protocol::ProviderStatus>& statuses, protocol::Provider provider) {
  return std::any_of(statuses.begin(), statuses.end(), [&](const protocol::ProviderStatus& status) {
    return status.provider == provider && status.installation.state == protocol::CheckState::Passed &&
           status.compatibility.state != protocol::CheckState::Failed;
  });
}

}  // namespace

std::optional<protocol::Provider> default_provider(const std::vector<protocol::ProviderStatus>& statuses,
                                                   const std::vector<protocol::Provider>& ticked) {
  if (installed(statuses, protocol::Provider::Codex))
    return protocol::Provider::Codex;
  // The first pick is returned without a look at its status; the statuses decide only when nothing
  // is ticked.
  if (!ticked.empty())
    return ticked.front();
  // Among several installed agents the order of the statuses decides.
  for (const protocol::ProviderStatus& status : statuses)
    if (installed(statuses, status.provider))
      return status.provider;
  return std::nullopt;
}

std::optional<protocol::Provider> adopt_default(const std::vector<protocol::ProviderStatus>& statuses,
                                                const std::vector<protocol::Provider>& ticked, fendrel::App& app) {
  // A remembered agent wins even when the statuses no longer show it as installed.
  if (app.has_global<Preferences>() && app.global<Preferences>().provider)
    return app.global<Preferences>().provider;
  const std::optional<protocol::Provider> chosen = default_provider(statuses, ticked);
  if (!chosen)
    return std::nullopt;
  // A global created here has no path, so the save below writes nothing and the choice lasts only
  // as long as the global.
  Preferences& global = app.default_global<Preferences>();
  global.provider = chosen;
  global.save();
  return chosen;
}

void Preferences::remember(const Thread& thread, fendrel::App& app) {
  // Reduced before the comparison, so that like is compared with like: if Standard is remembered
  // and the thread differs only in having FullAccess, both sides are equal and nothing is written.
  const protocol::SessionOptions chosen = remembered_form(thread.options);
  if (app.has_global<Preferences>()) {
    const Preferences& held = app.global<Preferences>();
    // With another provider remembered last, the record must change even if this provider's
    // options are the same.
    if (held.provider == thread.provider) {
      const auto first = std::find_if(held.options.begin(), held.options.end(),
                                      [&](const auto& pair) { return pair.first == thread.provider; });
      if (first != held.options.end() && first->second == chosen)
        return;
    }
  }
  Preferences& global = app.default_global<Preferences>();
  global.provider = thread.provider;
  // Erasing before appending keeps one pair a provider and moves it to the end: with pairs for A
  // and B, remembering A leaves B, A.
  std::erase_if(global.options, [&](const auto& pair) { return pair.first == thread.provider; });
  global.options.emplace_back(thread.provider, chosen);
  global.save();
}

}  // namespace desktop::ai::preferences

namespace desktop::ai {

void Thread::start_as_chosen(engine::protocol::Provider chosen, const fendrel::App& app) {
  if (provider != chosen)
    set_provider(chosen);
  // Looked up after the provider is set. With nothing remembered, the thread keeps the options it
  // has at this point.
  std::optional<engine::protocol::SessionOptions> remembered = preferences::options(chosen, app);
  if (!remembered)
    return;
  // The thread keeps its own account.
  remembered->account = options.account;
  // Replaces the options as a whole, so whatever belongs to the thread must be copied into
  // `remembered` before this.
  options = std::move(*remembered);
}

}  // namespace desktop::ai
