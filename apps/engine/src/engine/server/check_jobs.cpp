#include "engine/server/check_jobs.h"

#include <array>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/process/probe_folder.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/task.h"
#include "engine/runtime/task_set.h"
#include "engine/server/engine_jobs.h"
#include "engine/server/jobs.h"
#include "engine/setup/rules.h"

namespace engine::server {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using protocol::Provider;

namespace {

constexpr std::array k_order = {Provider::Codex, Provider::Claude, Provider::Cursor,
                                Provider::Grok,  Provider::Antigravity, Provider::Pi,
                                Provider::Omp,   Provider::Opencode, Provider::Muse};

// Tasks that end with their owner: a dropped check ends its children.
template <class T>
struct Owned {
  std::vector<runtime::JoinHandle<T>> tasks;
  Owned() = default;
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() {
    for (auto& task : tasks)
      task.abort();
  }
};

using Finished = std::pair<Provider, protocol::AccountCatalog>;

// One account's catalogue, a task of the check's set: one that panics or is
// aborted ends without its catalogue and is left out of the answer.
asio::awaitable<Finished> account(Provider provider, fs::path dir, fs::path folder, AccountReader read) {
  protocol::AccountCatalog catalog = co_await read(provider, std::move(dir), std::move(folder));
  co_return Finished{provider, std::move(catalog)};
}

// Every agent's record and every account's catalogue when the checks have
// no folder to run in: none of them ran.
std::vector<protocol::ProviderStatus> unfolded(const protocol::command::CheckProviders& command,
                                               const std::string& error) {
  std::vector<protocol::ProviderStatus> records;
  for (Provider provider : k_order) {
    protocol::ProviderStatus record = setup::unchecked(provider);
    record.installation = setup::unknown(fmt::format(k_check_unfolded, error));
    for (const auto& [account, dir] : command.accounts) {
      if (account == provider)
        record.accounts.push_back(protocol::AccountCatalog{dir, {}, fmt::format(k_account_unfolded, error)});
    }
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace

asio::awaitable<void> check_providers(protocol::command::CheckProviders command,
                                      runtime::Sender<protocol::Envelope> to_loop,
                                      std::shared_ptr<const setup::CheckSettings> settings) {
  AccountReader read = [settings](Provider provider, fs::path dir, fs::path folder) {
    return setup::account_catalog(provider, std::move(dir), std::move(folder), settings);
  };
  return check_providers(std::move(command), std::move(to_loop), std::move(settings), std::move(read));
}

asio::awaitable<void> check_providers(protocol::command::CheckProviders command,
                                      runtime::Sender<protocol::Envelope> to_loop,
                                      std::shared_ptr<const setup::CheckSettings> settings, AccountReader read) {
  // Nothing the checks learn depends on the project, and an agent started in
  // a project, or in any folder that others can write above, reads that
  // folder's settings, which can name commands (a key helper, a status line,
  // hooks, servers, plugins) that would run as the project opens: without a
  // folder of their own the checks do not run. Declared first, so the folder
  // outlives every child below.
  Result<process::ProbeFolder> own = process::ProbeFolder::make();
  if (!own) {
    protocol::Envelope answer =
        page_answer(command.page, protocol::event::ProvidersChecked{command.check, unfolded(command, own.error().message)});
    auto sent = co_await to_loop.send(std::move(answer));
    (void)sent;
    co_return;
  }
  const fs::path folder = own->path();
  // Dropped last: aborting the set's tasks when this task is dropped early.
  struct AccountTasks {
    runtime::TaskSet<Finished> set;
    ~AccountTasks() { set.abort_all(); }
  } accounts;
  for (auto& [provider, dir] : command.accounts)
    accounts.set.spawn(account(provider, dir, folder, read));

  Owned<protocol::ProviderStatus> checks;
  for (Provider provider : k_order)
    checks.tasks.push_back(runtime::spawn(setup::check(provider, folder, settings)));
  std::vector<protocol::ProviderStatus> records;
  for (std::size_t i = 0; i < k_order.size(); ++i) {
    runtime::JoinResult<protocol::ProviderStatus> joined = co_await checks.tasks[i].join();
    if (joined) {
      records.push_back(std::move(*joined));
      continue;
    }
    protocol::ProviderStatus broken = setup::unchecked(k_order[i]);
    broken.installation = setup::unknown(std::string(k_check_crashed));
    records.push_back(std::move(broken));
  }

  for (;;) {
    std::optional<runtime::JoinResult<Finished>> next = co_await accounts.set.join_next();
    if (!next)
      break;
    if (!*next)
      continue;  // a panic or an abort: the account is left out
    for (protocol::ProviderStatus& record : records) {
      if (record.provider == (*next)->first) {
        record.accounts.push_back(std::move((*next)->second));
        break;
      }
    }
  }

  protocol::Envelope answer = page_answer(command.page, protocol::event::ProvidersChecked{command.check, std::move(records)});
  auto sent = co_await to_loop.send(std::move(answer));
  (void)sent;
}

asio::awaitable<void> check_capabilities(protocol::command::CheckCapabilities command,
                                         runtime::Sender<protocol::Envelope> to_loop,
                                         capabilities::ProbeSettings settings) {
  Owned<protocol::CapabilityCatalog> work;
  work.tasks.push_back(runtime::spawn(capabilities::check(command.provider, command.cwd, settings)));
  runtime::JoinResult<protocol::CapabilityCatalog> joined = co_await work.tasks.back().join();
  protocol::CapabilityCatalog catalog;
  if (joined)
    catalog = std::move(*joined);
  else
    catalog.notes.push_back(std::string(k_capabilities_crashed));
  protocol::Envelope answer = page_answer(command.page, protocol::event::CapabilitiesChecked{command.check, std::move(catalog)});
  auto sent = co_await to_loop.send(std::move(answer));
  (void)sent;
}

asio::awaitable<void> EngineJobs::check_providers(protocol::command::CheckProviders command,
                                                  runtime::Sender<protocol::Envelope> to_loop) {
  return server::check_providers(std::move(command), std::move(to_loop), m_checks);
}

asio::awaitable<void> EngineJobs::check_capabilities(protocol::command::CheckCapabilities command,
                                                     runtime::Sender<protocol::Envelope> to_loop) {
  return server::check_capabilities(std::move(command), std::move(to_loop), m_probe);
}

}  // namespace engine::server
