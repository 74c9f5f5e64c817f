// The setup handshake: the runner around one short protocol run, the
// exchange that writes a dialogue's messages and hands it each answer, and
// the seven dialogues.
#include "engine/setup/handshake.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "engine/accounts/accounts.h"
#include "engine/catalog/codex_catalog.h"
#include "engine/catalog/readers.h"
#include "engine/providers/fields.h"
#include "engine/providers/launch.h"
#include "engine/providers/usage_reports.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/select.h"
#include "engine/runtime/task.h"
#include "engine/runtime/time.h"
#include "engine/server/fd_stream.h"
#include "engine/setup/lines.h"
#include "engine/setup/refresh_lock.h"
#include "engine/setup/rules.h"

namespace engine::setup {

namespace asio = boost::asio;
using protocol::Provider;
using Kind = Step::Kind;

namespace {

// ---- Reading answers -------------------------------------------------------

// A chain of member lookups; null as soon as one is missing or is looked up
// on something that is not an object.
const json::Value* at(const json::Value& value, std::initializer_list<std::string_view> path) {
  // The result points into `value`, so it must not be used after that value is changed or
  // destroyed. With the path result, account, type and the message {"result":{"account":null}},
  // the last lookup is made on null and gives a null pointer.
  const json::Value* current = &value;
  for (std::string_view name : path) {
    current = providers::member(*current, name);
    if (current == nullptr)
      return nullptr;
  }
  return current;
}

// Lets the catalogue readers take a missing member as JSON null. The caller cannot tell a missing
// member from one that is present and null. The reference is either to the shared constant or into
// `value`.
const json::Value& at_or_null(const json::Value& value, std::initializer_list<std::string_view> path) {
  static const json::Value null_value;
  const json::Value* found = at(value, path);
  return found ? *found : null_value;
}

// A missing or non-boolean member is neither true nor false: this and `is_false` both answer no.
// The Codex login row depends on that third outcome to say unknown.
bool is_true(const json::Value& value, std::initializer_list<std::string_view> path) {
  const json::Value* found = at(value, path);
  return found && found->is_boolean() && found->get<bool>();
}

bool is_false(const json::Value& value, std::initializer_list<std::string_view> path) {
  const json::Value* found = at(value, path);
  return found && found->is_boolean() && !found->get<bool>();
}

// Points at the string inside `value` without copying it; null when the member is missing or is
// not a string.
const std::string* text_at(const json::Value& value, std::initializer_list<std::string_view> path) {
  const json::Value* found = at(value, path);
  return found && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

// The unsigned test must come first, because the JSON library counts unsigned numbers as integers
// too. Read as signed, 18446744073709551615 would turn into -1 and match a wanted -1. A number
// written as 1.0 matches nothing.
bool integer_is(const json::Value* found, std::int64_t wanted) {
  if (found == nullptr)
    return false;
  if (found->is_number_unsigned())
    return wanted >= 0 && found->get<std::uint64_t>() == static_cast<std::uint64_t>(wanted);
  if (found->is_number_integer())
    return found->get<std::int64_t>() == wanted;
  return false;
}

// Only numeric ids match; an id sent as the string "1" does not.
bool id_is(const json::Value& message, std::int64_t wanted) { return integer_is(at(message, {"id"}), wanted); }

// ---- Building messages -----------------------------------------------------

json::Value object() { return json::Value::object(); }

json::Value client_info() {
  json::Value info = object();
  info["name"] = "tavrolith_setup";
  info["version"] = "0.1.0";
  return info;
}

Step send(std::vector<json::Value> messages) { return Step{Kind::Send, std::move(messages), {}}; }
Step complete() { return Step{Kind::Complete, {}, {}}; }
Step fail(std::string text) { return Step{Kind::Fail, {}, std::move(text)}; }
Step ignore() { return Step{}; }

// Sets models or the catalogue's error from a reader's outcome.
void store(Result<catalog::Models> models, protocol::ProviderStatus& status) {
  if (!models) {
    status.catalog_error = std::move(models).error().message;
    return;
  }
  // An empty list is stored and also gets an error text, although reading succeeded. On a reader's
  // failure above, the models already in the record are left alone.
  status.models = std::move(*models);
  if (status.models.empty())
    status.catalog_error = std::string(k_empty_catalog);
  else
    status.catalog_error.reset();
}

// The ids of the Codex messages mark the stages of its dialogue: 1 initialize, 2 account, 3 model
// pages, 4 rate limits. `codex_answer` recognises each answer by that number, so a change here
// must be made there as well.
json::Value codex_initialize() {
  json::Value message = object();
  message["id"] = 1;
  message["method"] = "initialize";
  // A default JSON value would be written as null, so parameters have to be made an object before
  // members are added or an empty {} is sent.
  message["params"] = object();
  message["params"]["clientInfo"] = client_info();
  message["params"]["capabilities"] = object();
  message["params"]["capabilities"]["experimentalApi"] = true;
  return message;
}

// Every page uses id 3. That is unambiguous because the next page is requested only after the
// previous one has been answered.
json::Value codex_model_page(const std::optional<std::string>& cursor) {
  json::Value message = object();
  message["id"] = 3;
  message["method"] = "model/list";
  message["params"] = catalog::codex_list_params(cursor);
  return message;
}

// File access and the terminal are declared as unavailable, since `acp_answer` has nothing that
// would serve such requests. Id 1 is the number it expects on the reply.
json::Value acp_initialize(Provider provider) {
  json::Value message = object();
  message["jsonrpc"] = "2.0";
  message["id"] = 1;
  message["method"] = "initialize";
  json::Value params = object();
  params["protocolVersion"] = 1;
  json::Value capabilities = object();
  capabilities["fs"] = object();
  capabilities["fs"]["readTextFile"] = false;
  capabilities["fs"]["writeTextFile"] = false;
  capabilities["terminal"] = false;
  if (provider == Provider::Cursor) {
    capabilities["_meta"] = object();
    capabilities["_meta"]["parameterizedModelPicker"] = true;
  }
  if (provider == Provider::Omp) {
    capabilities["elicitation"] = object();
    capabilities["elicitation"]["form"] = object();
  }
  params["clientCapabilities"] = std::move(capabilities);
  params["clientInfo"] = client_info();
  if (provider == Provider::Grok) {
    params["_meta"] = object();
    params["_meta"]["clientType"] = "extension";
  }
  message["params"] = std::move(params);
  return message;
}

// Pi's ids are strings, and they also carry the stage: "setup-state" is followed by "setup-models"
// in `pi_answer`.
json::Value pi_message(std::string_view id, std::string_view type) {
  json::Value message = object();
  message["id"] = id;
  message["type"] = type;
  return message;
}

json::Value muse_initialize() {
  json::Value message = object();
  message["jsonrpc"] = "2.0";
  message["id"] = 1;
  message["method"] = "initialize";
  json::Value info = object();
  info["name"] = "tavrolith_setup";
  info["title"] = "Tavrolith";
  info["version"] = "0.1.0";
  message["params"] = object();
  message["params"]["clientInfo"] = std::move(info);
  message["params"]["capabilities"] = object();
  // An explicit empty array goes out as []; a default value would go out as null.
  message["params"]["capabilities"]["requestedCapabilities"] = json::Value::array();
  return message;
}

// Has no id, so no answer to it is expected. Codex gets it without the "jsonrpc" member and Muse
// with it, matching their other messages here.
json::Value notification(std::string_view method, bool jsonrpc) {
  json::Value message = object();
  if (jsonrpc)
    message["jsonrpc"] = "2.0";
  message["method"] = method;
  return message;
}

}  // namespace

// What has to last from one answer to a later one: the Codex pages gathered so far, whether the
// Codex account is a ChatGPT one (which decides whether limits are read), and Pi's state, which is
// needed to read its models.
struct Dialogue::Memory {
  catalog::CodexCatalog codex;
  bool chatgpt = false;
  json::Value pi_state;
};

Dialogue::Dialogue(Provider provider) : m_provider(provider), m_memory(std::make_unique<Memory>()) {}
// The destructor and the moves are defined here because `Memory` is complete only in this file,
// and the owning pointer needs the full type to delete it. A moved-from dialogue has no memory
// left and must not be given another Codex or Pi answer.
Dialogue::~Dialogue() = default;
Dialogue::Dialogue(Dialogue&&) noexcept = default;
Dialogue& Dialogue::operator=(Dialogue&&) noexcept = default;

// Depends on the provider alone and changes nothing. The ids chosen here are the ones the matching
// answer function waits for.
json::Value Dialogue::first() const {
  switch (m_provider) {
    case Provider::Codex: return codex_initialize();
    case Provider::Claude: {
      json::Value message = object();
      message["type"] = "control_request";
      message["request_id"] = "tavrolith-setup";
      message["request"] = object();
      message["request"]["subtype"] = "initialize";
      return message;
    }
    case Provider::Cursor:
    case Provider::Grok:
    case Provider::Omp: return acp_initialize(m_provider);
    case Provider::Pi: return pi_message("setup-state", "get_state");
    case Provider::Muse: return muse_initialize();
    // These two have no dialogue: the message is an empty object, and `answer` completes at once.
    // `check_at` returns before reaching the handshake for both.
    case Provider::Antigravity:
    case Provider::Opencode: break;
  }
  return object();
}

// Advances one stage per answer: 1 leads to the account request, 2 to the first model page, 3 to
// further pages and then the end or the limits, 4 to the end. Other messages are ignored. Each
// stage writes its rows before the next request goes out, so a later failure leaves them in place.
static Step codex_answer(const json::Value& message, protocol::ProviderStatus& status, catalog::CodexCatalog& pages,
                         bool& chatgpt) {
  if (id_is(message, 1)) {
    // Any reply with id 1, even an error, shows that the server answers. Whether it accepted the
    // initialization is judged separately by the user agent in its result.
    status.connection = passed("Local app-server replied");
    if (!text_at(message, {"result", "userAgent"})) {
      status.compatibility =
          failed("Codex did not accept the required app-server initialization. Update the CLI.");
      return complete();
    }
    // `status.version` must be set beforehand; in a full check the version run has done that. A
    // version that fails ends the dialogue before the account or the models are asked for.
    status.compatibility = codex_compatibility(status.version);
    if (status.compatibility.state == protocol::CheckState::Failed)
      return complete();
    json::Value account = object();
    account["id"] = 2;
    account["method"] = "account/read";
    account["params"] = object();
    account["params"]["refreshToken"] = false;
    // The order matters: the initialized notification closes the opening exchange and has to reach
    // the server before the first ordinary request.
    return send({notification("initialized", false), std::move(account)});
  }
  if (id_is(message, 2)) {
    const std::string* type = text_at(message, {"result", "account", "type"});
    chatgpt = type && *type == "chatgpt";
    // A configured account wins over the "requiresOpenaiAuth" flag. Without an account, false
    // means no login is needed, true means it is missing, and an absent flag leaves the state
    // unknown.
    if (type)
      status.login = passed("The CLI reports a configured account");
    else if (is_false(message, {"result", "requiresOpenaiAuth"}))
      status.login = passed("The configured provider does not require OpenAI login");
    else if (is_true(message, {"result", "requiresOpenaiAuth"}))
      status.login = failed("Sign in with codex login, then refresh");
    else
      status.login = unknown("Codex could not report account status. Check codex login status.");
    // Models are requested whatever the login row says, because the catalogue is a row of its own.
    return send({codex_model_page(std::nullopt)});
  }
  if (id_is(message, 3)) {
    // The collector gives the cursor of the next page, nothing after the last one, or an error.
    // Pages gathered before an error stay in the collector and do not reach the record as a
    // partial list.
    Result<std::optional<std::string>> next = pages.page(at_or_null(message, {"result"}));
    if (!next) {
      status.catalog_error = std::move(next).error().message;
      return complete();
    }
    if (*next)
      return send({codex_model_page(*next)});
    status.models = std::move(pages).take_models();
    // Taking the models empties the collector by a move, so it is replaced with a fresh one.
    pages = catalog::CodexCatalog();
    if (status.models.empty())
      status.catalog_error = std::string(k_empty_catalog);
    else
      status.catalog_error.reset();
    if (!chatgpt)
      return complete();
    json::Value limits = object();
    limits["id"] = 4;
    limits["method"] = "account/rateLimits/read";
    // Models and login are already in the record, so limits are an extra. This kind of step starts
    // a short deadline in `exchange`, after which the handshake still ends as a success.
    return Step{Kind::SendAndWait, {std::move(limits)}, {}};
  }
  if (id_is(message, 4)) {
    status.limits = providers::codex_limit_values(at_or_null(message, {"result", "rateLimits"}));
    return complete();
  }
  return ignore();
}

// Waits for the one reply that carries the opening request's id and ignores every other line. The
// login row is not touched here; in a full check `claude_sign_in` has already filled it.
static Step claude_answer(const json::Value& message, protocol::ProviderStatus& status) {
  const std::string* type = text_at(message, {"type"});
  const std::string* request = text_at(message, {"response", "request_id"});
  if (!type || *type != "control_response" || !request || *request != "tavrolith-setup")
    return ignore();
  status.connection = passed("Local Claude CLI replied");
  const std::string* subtype = text_at(message, {"response", "subtype"});
  // The payload is nested: the outer "response" carries the id and subtype, the inner one the
  // content. Compatibility needs both a success subtype and an object as payload.
  const json::Value* payload = at(message, {"response", "response"});
  if (subtype && *subtype == "success" && payload && payload->is_object())
    status.compatibility = passed("Streaming control protocol supported");
  else
    status.compatibility = failed("Claude did not accept the required control initialization. Update the CLI.");
  // The models are read even when compatibility failed. A missing payload is passed to the reader
  // as JSON null.
  store(catalog::claude(payload ? *payload : json::Value()), status);
  return complete();
}

// Shared by Cursor, Grok and omp. All three must pass the initialize reply; after it Grok and omp
// are done, while Cursor is asked for its models and its second reply settles login and catalogue.
static Step acp_answer(Provider provider, const json::Value& message, protocol::ProviderStatus& status) {
  if (id_is(message, 2) && provider == Provider::Cursor) {
    // This code must be tested before the error text: a signed-out reply that also has a message
    // would otherwise be reported as an unknown login.
    if (integer_is(at(message, {"error", "code"}), -32000)) {
      status.login = failed("Sign in with cursor-agent login, then refresh");
      return complete();
    }
    if (const std::string* error = text_at(message, {"error", "message"})) {
      status.login = unknown("Cursor could not report its account: " + *error);
      return complete();
    }
    // An answer without either kind of error is taken as proof of a login.
    status.login = passed("The CLI reports an existing login");
    store(catalog::cursor(at_or_null(message, {"result"})), status);
    return complete();
  }
  if (!id_is(message, 1))
    return ignore();
  std::string_view replied = provider == Provider::Cursor ? "Local Cursor CLI replied"
                             : provider == Provider::Grok ? "Local Grok Build CLI replied"
                                                          : "Local omp replied";
  status.connection = passed(std::string(replied));
  // Both conditions must hold, and a missing member fails its condition. A reply with protocol
  // version 1 but no "loadSession" is therefore reported as incompatible.
  bool compatible = integer_is(at(message, {"result", "protocolVersion"}), 1) &&
                    is_true(message, {"result", "agentCapabilities", "loadSession"});
  // The name is checked as well, so another ACP agent found in omp's place is refused even if it
  // meets both conditions above.
  if (provider == Provider::Omp) {
    const std::string* name = text_at(message, {"result", "agentInfo", "name"});
    compatible = compatible && name && *name == "omp";
  }
  if (!compatible) {
    std::string_view text =
        provider == Provider::Cursor
            ? "This Cursor CLI does not offer ACP v1 with session resume. Update it, then refresh."
        : provider == Provider::Grok
            ? "This Grok Build CLI does not offer ACP v1 with session resume. Update it, then refresh."
            : "This executable does not offer omp's ACP v1 with session resume. Update omp, then refresh.";
    status.compatibility = failed(std::string(text));
    return complete();
  }
  status.compatibility = passed("ACP v1 with session resume supported");
  if (provider == Provider::Grok) {
    // Grok sends its models within the initialize result, so no second request is needed.
    store(catalog::grok(at_or_null(message, {"result"})), status);
    return complete();
  }
  if (provider == Provider::Omp)
    return complete();
  // Only Cursor gets this far. Its id 2 brings the reply back to the first branch of this
  // function.
  json::Value models = object();
  models["jsonrpc"] = "2.0";
  models["id"] = 2;
  models["method"] = "cursor/list_available_models";
  models["params"] = object();
  return send({std::move(models)});
}

// Two stages, told apart by string id. The state reply is stored because the models reply is read
// together with it.
static Step pi_answer(const json::Value& message, protocol::ProviderStatus& status, json::Value& state) {
  const std::string* id = text_at(message, {"id"});
  if (!id)
    return ignore();
  if (*id == "setup-state") {
    status.connection = passed("Local Pi CLI replied");
    // Ending with a failure replaces the connection row just set to passed, because `handshake`
    // turns a failed outcome into a failed connection.
    if (!is_true(message, {"success"})) {
      const std::string* error = text_at(message, {"error"});
      return fail("Pi could not report its state: " + (error ? *error : std::string("unknown error")));
    }
    // A copy is needed: the message is gone by the time the models arrive.
    state = at_or_null(message, {"data"});
    return send({pi_message("setup-models", "get_available_models")});
  }
  if (*id == "setup-models") {
    Result<catalog::Models> models = catalog::pi(at_or_null(message, {"data"}), state);
    if (!models) {
      status.catalog_error = std::move(models).error().message;
    } else if (models->empty()) {
      // Pi's login is judged by its list: no models means no credentials. When the list cannot be
      // read at all, as above, the login row is left alone.
      status.login = failed("Run pi in Terminal and sign in with /login, or set a provider API key, then refresh");
      status.catalog_error = "Pi has no models with credentials yet.";
    } else {
      status.login = passed("Pi has models with saved credentials");
      status.catalog_error.reset();
      status.models = std::move(*models);
    }
    return complete();
  }
  return ignore();
}

// Two stages: the initialize reply settles connection and compatibility, the model reply the
// catalogue. The login row can only be unknown, as Muse gives no account state.
static Step muse_answer(const json::Value& message, protocol::ProviderStatus& status) {
  // A message with a method is a request or notification from the server, not a reply. Its id
  // could happen to be 1 or 2, so it has to be dropped before the ids are compared.
  if (at(message, {"method"}) != nullptr)
    return ignore();
  if (id_is(message, 1)) {
    status.connection = passed("Local Muse Code server replied");
    // As with Pi, this failure overrides the passed connection once the run ends.
    if (const std::string* error = text_at(message, {"error", "message"}))
      return fail("Muse Code did not start: " + *error);
    if (!integer_is(at(message, {"result", "schema", "version"}), 1)) {
      status.compatibility = failed("This Muse Code does not offer MSP schema 1. Update Muse, then refresh.");
      return complete();
    }
    status.compatibility = passed("MSP schema 1 supported");
    json::Value models = object();
    models["jsonrpc"] = "2.0";
    models["id"] = 2;
    models["method"] = "model/list";
    models["params"] = object();
    // The notification goes out ahead of the model request, as in the Codex dialogue.
    return send({notification("initialized", true), std::move(models)});
  }
  if (id_is(message, 2)) {
    status.login = unknown(
        "Muse does not report its sign-in. If you are signed out, the first message fails; run muse login in "
        "Terminal.");
    // A listing error ends the dialogue normally: it lands in the catalogue error, and the
    // connection stays passed.
    if (const std::string* error = text_at(message, {"error", "message"})) {
      status.catalog_error = "Muse Code did not list its models: " + *error;
      return complete();
    }
    Result<catalog::Models> models = catalog::muse(at_or_null(message, {"result"}));
    if (!models) {
      status.catalog_error = std::move(models).error().message;
    } else {
      status.models = std::move(*models);
      if (status.models.empty())
        status.catalog_error = "Muse Code returned no models. Run muse login in Terminal, then refresh.";
      else
        status.catalog_error.reset();
    }
    return complete();
  }
  return ignore();
}

// Called once for each parsed line. It updates the record directly and returns what the exchange
// should do next. JSON that is not an object, such as a bare number, is ignored for every
// provider.
Step Dialogue::answer(const json::Value& message, protocol::ProviderStatus& status) {
  if (!message.is_object())
    return ignore();
  switch (m_provider) {
    case Provider::Codex: return codex_answer(message, status, m_memory->codex, m_memory->chatgpt);
    case Provider::Claude: return claude_answer(message, status);
    case Provider::Cursor:
    case Provider::Grok:
    case Provider::Omp: return acp_answer(m_provider, message, status);
    case Provider::Pi: return pi_answer(message, status, m_memory->pi_state);
    case Provider::Muse: return muse_answer(message, status);
    case Provider::Antigravity:
    case Provider::Opencode: break;
  }
  return complete();
}

// ---- The exchange ----------------------------------------------------------

static asio::awaitable<Result<void>> write_all(server::ByteSink& input, const std::vector<json::Value>& messages,
                                               runtime::Duration limit) {
  // Messages go out in order and the first failed write ends the loop. The limit is given to each
  // message separately, so two messages may take up to twice that time.
  for (const json::Value& message : messages) {
    Result<void> written = co_await server::write_json(input, message, limit);
    if (!written)
      co_return written;
  }
  co_return Result<void>();
}

// The loop writes the opening message, then reads a line, lets the dialogue judge it and acts on
// the returned step. It ends when the dialogue completes or fails, on a read or write error, or at
// the end of the output. The caller puts a time limit around the whole of it.
static asio::awaitable<Result<void>> exchange(Dialogue& dialogue, server::ByteSink& input, CappedLines& lines,
                                              protocol::ProviderStatus& status, HandshakeSettings settings) {
  std::vector<json::Value> opening{dialogue.first()};
  Result<void> started = co_await write_all(input, opening, settings.write_limit);
  if (!started)
    co_return started;
  // Empty until a step asks to send and wait. Before that, only the caller's overall limit bounds
  // the reading.
  std::optional<runtime::Instant> deadline;
  for (;;) {
    Result<std::optional<std::string>> line;
    if (deadline) {
      auto reading = runtime::timeout_at(*deadline, lines.next());
      runtime::Timed<Result<std::optional<std::string>>> timed = co_await std::move(reading);
      // Running past this deadline is a success: what was still awaited is optional, and the rows
      // that matter are already filled.
      if (!timed)
        co_return Result<void>();
      line = std::move(*timed);
    } else {
      line = co_await lines.next();
    }
    if (!line)
      co_return std::unexpected(std::move(line).error());
    // The program closed its output while the dialogue still expected an answer, which is a
    // failure even if earlier answers were good.
    if (!*line)
      co_return failure(std::string(k_handshake_closed));
    Result<json::Value> parsed = json::parse(**line);
    if (!parsed) {
      // A strict dialogue treats a line that is not JSON as a broken protocol. The others skip it,
      // so a stray log line between two messages does no harm.
      if (dialogue.strict())
        co_return failure(std::string(k_invalid_codex_line));
      continue;
    }
    Step step = dialogue.answer(*parsed, status);
    switch (step.kind) {
      case Kind::Ignore: break;
      case Kind::Send:
      case Kind::SendAndWait: {
        Result<void> written = co_await write_all(input, step.messages, settings.write_limit);
        if (!written)
          co_return written;
        // The deadline is a fixed moment taken after the write has finished. Lines that are
        // ignored afterwards do not extend it.
        if (step.kind == Kind::SendAndWait)
          deadline = runtime::now() + settings.limits_wait;
        break;
      }
      case Kind::Complete: co_return Result<void>();
      case Kind::Fail: co_return failure(std::move(step.text));
    }
  }
}

// Reads standard error up to the cap, keeping nothing.
static asio::awaitable<void> drain(std::unique_ptr<server::FdSource> errors) {
  std::array<char, 8192> buffer;
  // Counts down what may still be read, and each read asks for no more than that. With 10000 bytes
  // left, a full read of 8192 leaves 1808 for the next one.
  std::size_t left = k_handshake_output_limit;
  while (left > 0) {
    Result<std::size_t> got = co_await errors->read_some(std::span<char>(buffer.data(), std::min(buffer.size(), left)));
    // A read error and the end of the stream both end the task quietly; standard error has no say
    // in the outcome.
    if (!got || *got == 0)
      co_return;
    left -= *got;
  }
}

// Starts the program, wraps its three streams, runs the exchange under the time limit and returns
// its outcome. Failures before the exchange return early with a text for the connection row.
// `status` is held by reference and must stay alive until the coroutine has finished.
static asio::awaitable<Result<void>> run(Provider provider, process::Command command,
                                         std::optional<std::filesystem::path> account_folder,
                                         protocol::ProviderStatus& status, HandshakeSettings settings) {
  auto started = process::OwnedChild::spawn(command);
  if (!started)
    co_return failure("Could not connect to the local CLI: " + started.error().error.message);
  // The child is owned by this coroutine and declared before the streams and the reading block, so
  // it is destroyed after them on every way out.
  process::OwnedChild child = std::move(*started);
  system::Fd in = child.take_stdin();
  if (!in.valid())
    co_return failure("CLI stdin unavailable");
  system::Fd out = child.take_stdout();
  if (!out.valid())
    co_return failure("CLI stdout unavailable");
  system::Fd err = child.take_stderr();
  if (!err.valid())
    co_return failure("CLI stderr unavailable");
  asio::any_io_executor executor = runtime::Runtime::expect_current().executor();
  Result<std::unique_ptr<server::FdSink>> input = server::FdSink::create(executor, std::move(in));
  if (!input)
    co_return failure("CLI stdin unavailable");
  Result<std::unique_ptr<server::FdSource>> output = server::FdSource::create(executor, std::move(out));
  if (!output)
    co_return failure("CLI stdout unavailable");
  Result<std::unique_ptr<server::FdSource>> errors = server::FdSource::create(executor, std::move(err));
  if (!errors)
    co_return failure("CLI stderr unavailable");

  // Declared outside the block so that the result survives it, while the line reader, the dialogue
  // and the drainer are gone before the function returns.
  Result<void> outcome;
  {
    CappedLines lines(std::move(*output), k_handshake_output_limit);
    // Runs beside the exchange, because a program blocked on a full error pipe would stop
    // answering. Leaving the block aborts the task if it is still reading.
    runtime::AbortOnDrop<void> drainer{runtime::spawn(drain(std::move(*errors)))};
    Dialogue dialogue(provider);
    // One limit covers the exchange as a whole, not each answer. When it runs out, the rows filled
    // so far stay in the record and the outcome becomes the text below.
    auto exchanging =
        runtime::timeout(std::chrono::seconds(settings.limit_seconds), exchange(dialogue, **input, lines, status, settings));
    runtime::Timed<Result<void>> timed = co_await std::move(exchanging);
    if (!timed)
      outcome = failure(fmt::format(
          "The local CLI did not respond within {} seconds. Check its configuration and refresh.",
          settings.limit_seconds));
    else
      outcome = std::move(*timed);
    // Claude Code may be refreshing its sign-in right now; the next start
    // waits for that while this one still runs.
    if (provider == Provider::Claude)
      co_await settle_refresh_lock(account_folder);
  }
  co_return outcome;
}

asio::awaitable<void> handshake(Provider provider, std::filesystem::path executable, std::filesystem::path folder,
                                std::optional<std::filesystem::path> account_folder,
                                protocol::ProviderStatus& status, HandshakeSettings settings) {
  // The command is first built as for an ordinary check; the account is applied to it afterwards,
  // so it must be in place before `run` starts the program.
  process::Command command = providers::probe_at(provider, executable, folder, providers::Probe::Check);
  accounts::apply(provider, account_folder, command);
  // Rows are written during the run, and a failed outcome then overwrites only the connection row.
  // If Codex answers the initialize request and then closes its output, the connection goes from
  // passed to failed while the compatibility row keeps its result.
  Result<void> outcome = co_await run(provider, std::move(command), account_folder, status, settings);
  if (!outcome)
    status.connection = failed(std::move(outcome).error().message);
}

}  // namespace engine::setup
