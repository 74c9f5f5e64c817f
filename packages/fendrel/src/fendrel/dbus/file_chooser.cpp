#include "fendrel/dbus/file_chooser.h"

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include "base/json/reader.h"
#include "fendrel/app/app.h"
#include "fendrel/dbus/session.h"
#include "fendrel/dbus/settings_portal.h"
#include "fendrel/util/log.h"

namespace fendrel::dbus {

namespace {

constexpr std::string_view k_file_chooser_log = "fendrel::dbus";

// The paths of a successful response's results: the "uris" entry's file
// URIs, each that names a local path; nothing without the entry.
std::optional<std::vector<std::filesystem::path>> file_chooser_paths(const Value& results) {
  const Value* uris = results.find("uris");
  if (!uris)
    return std::nullopt;
  const Value* inner = uris->variant_inner();
  std::optional<std::vector<std::string>> texts = (inner ? *inner : *uris).string_items();
  if (!texts)
    return std::nullopt;
  std::vector<std::filesystem::path> paths;
  for (const std::string& uri : *texts) {
    if (std::optional<std::filesystem::path> path = path_of_file_uri(uri))
      paths.push_back(std::move(*path));
  }
  return paths;
}

PathPromptAnswer file_chooser_answer(const SignalMessage& signal) {
  if (signal.arguments.empty())
    return base::failure("The file chooser answered without a response code.");
  const std::uint32_t* code = signal.arguments[0].get_if<std::uint32_t>();
  if (!code)
    return base::failure("The file chooser answered without a response code.");
  if (*code == 1)
    return std::optional<std::vector<std::filesystem::path>>();
  if (*code != 0)
    return base::failure(fmt::format("The file chooser ended with response {}.", *code));
  if (signal.arguments.size() < 2)
    return std::optional<std::vector<std::filesystem::path>>();
  return file_chooser_paths(signal.arguments[1]);
}

// One signal of the two a prompt watches: the request's `Response`, or a
// change of the portal name's owner.
struct ChooserSignal {
  bool owner_changed = false;
  SignalMessage message;
};

// Hands each signal of `signals` on to `out` until either ends.
Task<void> file_chooser_forward(Signals signals, Sender<ChooserSignal> out, bool owner_changed) {
  while (std::optional<SignalMessage> signal = co_await signals.next()) {
    if (!out.send(ChooserSignal{owner_changed, std::move(*signal)}))
      co_return;
  }
}

// Whether a NameOwnerChanged signal says the portal's owner let the name go
// (or lost its connection): its request can then never be answered.
bool file_chooser_vanished(const SignalMessage& signal) {
  if (signal.arguments.size() < 2)
    return false;
  const std::string* name = signal.arguments[0].get_if<std::string>();
  const std::string* old_owner = signal.arguments[1].get_if<std::string>();
  return name && *name == k_portal_service && old_owner && !old_owner->empty();
}

Task<PathPromptAnswer> file_chooser_ask(Connection connection, ForegroundExecutor executor, PathPromptOptions options,
                                        std::string token) {
  // Every response of the portal's requests, before the call: the portal
  // may answer before its reply to the call arrives here.
  // Named, not temporaries of the awaited expression: g++ 12 frees those
  // twice when the await suspends.
  MatchRule rule{k_portal_service, "", k_request_interface, "Response", {}};
  Task<base::Result<Signals>> subscribing = connection.subscribe(std::move(rule));
  base::Result<Signals> signals = co_await std::move(subscribing);
  if (!signals)
    co_return base::failure(signals.error().message);
  // And the portal's name: a portal that goes away without answering
  // would otherwise leave the prompt waiting for ever.
  MatchRule owner_rule{"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                       {k_portal_service}};
  Task<base::Result<Signals>> watching = connection.subscribe(std::move(owner_rule));
  base::Result<Signals> owners = co_await std::move(watching);
  if (!owners)
    co_return base::failure(owners.error().message);
  auto [to_prompt, arrived] = channel<ChooserSignal>();
  // Dropped on every way out, which ends both watches.
  Task<void> responses = executor.spawn(
      [watched = std::move(*signals), out = to_prompt]() mutable -> Task<void> {
        return file_chooser_forward(std::move(watched), std::move(out), false);
      });
  Task<void> owner_changes = executor.spawn(
      [watched = std::move(*owners), out = std::move(to_prompt)]() mutable -> Task<void> {
        return file_chooser_forward(std::move(watched), std::move(out), true);
      });

  const bool folders = options.directories && !options.files;
  std::vector<std::pair<std::string, Value>> choices;
  choices.emplace_back("handle_token", Value(token));
  choices.emplace_back("directory", Value(folders));
  choices.emplace_back("multiple", Value(options.multiple));
  choices.emplace_back("modal", Value(true));
  MethodCall call{k_portal_service,
                  k_portal_path,
                  k_file_chooser_interface,
                  "OpenFile",
                  {Value(std::string()), Value(options.prompt.value_or(std::string())),
                   Value::variant_dict(std::move(choices))}};
  Task<base::Result<ValueList>> calling = connection.call(std::move(call));
  base::Result<ValueList> reply = co_await std::move(calling);
  if (!reply)
    co_return base::failure(reply.error().message);
  const Value::Other* handle = reply->empty() ? nullptr : (*reply)[0].get_if<Value::Other>();
  if (!handle || handle->signature != "o" || handle->text.empty())
    co_return base::failure("The file chooser's reply names no request.");

  while (std::optional<ChooserSignal> signal = co_await arrived.recv()) {
    if (signal->owner_changed) {
      if (file_chooser_vanished(signal->message))
        co_return base::failure("The file chooser went away before it answered.");
      continue;
    }
    if (signal->message.path != handle->text)
      continue;
    co_return file_chooser_answer(signal->message);
  }
  co_return base::failure("The file chooser's connection ended before it answered.");
}

}  // namespace

std::optional<std::filesystem::path> path_of_file_uri(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (uri.size() < scheme.size())
    return std::nullopt;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    const char c = uri[i];
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != scheme[i])
      return std::nullopt;
  }
  std::string_view rest = uri.substr(scheme.size());
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos)
    return std::nullopt;
  const std::string_view host = rest.substr(0, slash);
  if (!host.empty() && host != "localhost")
    return std::nullopt;
  const std::string_view escaped = rest.substr(slash);
  std::string bytes;
  bytes.reserve(escaped.size());
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    const char c = escaped[i];
    // A query or fragment has no place in a file's URI.
    if (c == '?' || c == '#')
      return std::nullopt;
    if (c != '%') {
      bytes += c;
      continue;
    }
    if (i + 2 >= escaped.size())
      return std::nullopt;
    const int high = base::json::hex_value(escaped[i + 1]);
    const int low = base::json::hex_value(escaped[i + 2]);
    if (high < 0 || low < 0)
      return std::nullopt;
    const char byte = static_cast<char>(high * 16 + low);
    if (byte == '\0')
      return std::nullopt;
    bytes += byte;
    i += 2;
  }
  return std::filesystem::path(std::move(bytes));
}

DesktopFileChooser::DesktopFileChooser(Connection connection, ForegroundExecutor executor)
    : m_connection(std::move(connection)), m_executor(std::move(executor)) {}

DesktopFileChooser::~DesktopFileChooser() = default;

OneshotReceiver<PathPromptAnswer> DesktopFileChooser::prompt_for_paths(PathPromptOptions options) {
  auto [sender, receiver] = oneshot<PathPromptAnswer>();
  // A token of the prompt's own: the portal names the request object after
  // it and the caller, so no two prompts of this process share one.
  std::string token = fmt::format("fendrel_{}_{}", static_cast<long>(::getpid()), ++m_prompts);
  m_executor
      .spawn([connection = m_connection, executor = m_executor, options = std::move(options), token = std::move(token),
              sender = std::move(sender)]() mutable -> Task<void> {
        Task<PathPromptAnswer> asking =
            file_chooser_ask(std::move(connection), executor, std::move(options), std::move(token));
        PathPromptAnswer answer = co_await std::move(asking);
        if (!answer)
          log_warn(k_file_chooser_log, "file chooser: {}", answer.error().message);
        // The asker may have gone meanwhile; the answer is then dropped.
        static_cast<void>(sender.send(std::move(answer)));
      })
      .detach();
  return std::move(receiver);
}

std::shared_ptr<DesktopFileChooser> desktop_file_chooser(App& app) {
  return std::make_shared<DesktopFileChooser>(session_bus(app), app.foreground_executor());
}

}  // namespace fendrel::dbus
