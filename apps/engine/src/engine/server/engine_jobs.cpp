#include "engine/server/engine_jobs.h"

#include <exception>
#include <utility>

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include "base/panic.h"
#include "engine/runtime/runtime.h"

namespace engine::server {

namespace {

constexpr std::string_view k_action_crashed =
    "Tavrolith hit an internal error while setting up Antigravity. Try again.";

}  // namespace

boost::asio::awaitable<void> EngineJobs::session(SessionStart start, runtime::Sender<protocol::Envelope> to_loop) {
  return serve_session(std::move(start), std::move(to_loop), m_settings);
}

boost::asio::awaitable<void> EngineJobs::provider_action(protocol::command::ProviderAction command, Outgoing out) {
  // A task spawned from a worker may start inline, inside the runtime's
  // spawn; the sign-in run spawns a task of its own before its first wait,
  // so it must not start before this task has suspended once.
  co_await runtime::yield_now();
  const std::uint64_t page = command.page;
  Outgoing links = out;
  antigravity::LinkCallback on_link = [links, page](std::string url) mutable {
    (void)links.send(page_answer(page, protocol::event::SignInUrl{std::move(url)}));
  };
  Result<void> outcome;
  try {
    outcome = co_await antigravity::run(command.action, std::move(on_link), m_sign_in);
  } catch (const boost::system::system_error& error) {
    // An abort of this task travels as this error and must go on travelling.
    if (error.code() == boost::asio::error::operation_aborted)
      throw;
    report_panic(error.what(), std::source_location::current());
    outcome = failure(std::string(k_action_crashed));
  } catch (const Panic&) {
    outcome = failure(std::string(k_action_crashed));
  } catch (const std::exception& error) {
    report_panic(error.what(), std::source_location::current());
    outcome = failure(std::string(k_action_crashed));
  }
  std::optional<std::string> error;
  if (!outcome)
    error = std::move(outcome).error().message;
  (void)out.send(page_answer(page, protocol::event::ProviderActionDone{command.action, std::move(error)}));
}

}  // namespace engine::server
