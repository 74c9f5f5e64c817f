// The account sign-in and account check tasks.
#include "engine/server/account_jobs.h"

#include <exception>
#include <optional>
#include <utility>

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include "base/panic.h"
#include "engine/accounts/identity.h"
#include "engine/accounts/usage_probe.h"
#include "engine/base_names.h"
#include "engine/runtime/runtime.h"
#include "engine/server/jobs.h"

namespace engine::server {

namespace asio = boost::asio;
namespace event = protocol::event;

namespace {

// Runs `work`; an abort of the task goes on travelling, while any other
// escape (a panic, already reported where it happened, or an exception that
// is reported here) becomes nothing.
template <class T>
asio::awaitable<std::optional<T>> guarded(asio::awaitable<T> work) {
  try {
    T value = co_await std::move(work);
    co_return std::optional<T>(std::move(value));
  } catch (const boost::system::system_error& error) {
    if (error.code() == asio::error::operation_aborted)
      throw;
    report_panic(error.what(), std::source_location::current());
  } catch (const Panic&) {
  } catch (const std::exception& error) {
    report_panic(error.what(), std::source_location::current());
  }
  co_return std::nullopt;
}

}  // namespace

asio::awaitable<void> account_sign_in(protocol::command::AccountSignIn command, runtime::Receiver<std::string> codes,
                                      Outgoing out, accounts::SignInSettings settings) {
  const std::uint64_t page = command.page;
  const std::filesystem::path dir = command.dir;
  accounts::StepCallback step = [out, page, dir](protocol::SignInStep next) mutable {
    (void)out.send(page_answer(page, event::AccountSignIn{dir, std::move(next)}));
  };
  std::optional<Result<accounts::Identity>> result = co_await guarded(
      accounts::sign_in(command.provider, command.dir, std::move(codes), step, std::move(settings)));
  protocol::SignInStep last = protocol::sign_in::Failed{std::string(k_sign_in_crashed)};
  if (result && *result)
    last = protocol::sign_in::Done{std::move(**result)};
  else if (result)
    last = protocol::sign_in::Failed{std::move(*result).error().message};
  step(std::move(last));
}

asio::awaitable<void> account_check(protocol::command::AccountCheck command, Outgoing out,
                                    runtime::Duration usage_limit) {
  event::AccountChecked checked{command.provider, command.dir, std::nullopt, {}};
  {
    const protocol::Provider provider = command.provider;
    const std::optional<std::filesystem::path> dir = command.dir;
    runtime::JoinHandle<std::optional<accounts::Identity>> reading =
        runtime::spawn_blocking([provider, dir] { return accounts::identity(provider, dir); });
    runtime::Join<std::optional<accounts::Identity>> read = reading.join();
    runtime::JoinResult<std::optional<accounts::Identity>> joined = co_await std::move(read);
    // A reading that panicked or was dropped leaves no identity.
    if (joined)
      checked.identity = std::move(*joined);
  }
  if (checked.identity && command.provider == protocol::Provider::Codex) {
    auto limits = co_await guarded(accounts::usage(command.provider, command.dir, usage_limit));
    // The check has no room for the probe's message: the limits stay empty.
    if (limits && *limits)
      checked.limits = std::move(**limits);
  }
  (void)out.send(page_answer(command.page, std::move(checked)));
}

}  // namespace engine::server
