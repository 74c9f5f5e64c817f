/*
 * Serves "OpenFile" on a connection that belongs to a BusLoop thread and answers each call as the
 * test last asked. The test's thread and the loop's thread meet in Shared, whose mutex guards the
 * answer going in and the recorded calls coming out. A handler copies what it needs under the lock
 * and talks to the bus after releasing it. Signals the test sends by hand are run on the loop's
 * thread through run_on_fake_loop.
 */
#include "fendrel/testing/dbus/fake_file_chooser.h"

#include <mutex>
#include <utility>

#include <sdbus-c++/sdbus-c++.h>

#include "fendrel/dbus/file_chooser.h"
#include "fendrel/dbus/loop.h"
#include "fendrel/testing/dbus/fake_loop.h"
#include "fendrel/dbus/message_values.h"
#include "fendrel/dbus/settings_portal.h"

namespace fendrel::testing {

using dbus::LoopContext;
using dbus::Value;

// Owned by the FakeFileChooser; the bus handler has only a weak_ptr to it and takes the mutex for
// every access.
struct FakeFileChooser::Shared {
  mutable std::mutex mutex;
  Answer answer;
  std::vector<Call> calls;
  // The portal's own connection, for the objects of its requests; set on
  // the loop's thread before any call can arrive.
  sdbus::IConnection* connection = nullptr;
};

namespace {

constexpr const char* k_file_chooser_object_key = "file chooser object";

// The request object's path as the portal makes it: the caller's unique
// name without its colon and with its dots as underscores, and the token.
std::string file_chooser_request_path(std::string sender, const std::string& token) {
  // With the sender ":1.42" and the token "t" the path ends in "/request/1_42/t". The changes are
  // needed because a D-Bus object path allows neither colons nor dots.
  if (!sender.empty() && sender.front() == ':')
    sender.erase(0, 1);
  for (char& c : sender)
    if (c == '.')
      c = '_';
  return std::string(dbus::k_portal_path) + "/request/" + sender + "/" + token;
}

base::Result<void> file_chooser_emit(sdbus::IConnection& connection, const std::string& path, std::uint32_t response,
                                     const std::optional<std::vector<std::string>>& uris) {
  // The object has no methods and exists just to send one signal from this path. It is gone again
  // on return, so the same path can be used for a later emit.
  std::unique_ptr<sdbus::IObject> object = sdbus::createObject(connection, path);
  object->finishRegistration();
  sdbus::Signal signal = object->createSignal(dbus::k_request_interface, "Response");
  std::vector<std::pair<std::string, Value>> results;
  // An empty list still writes a "uris" entry with no items; only nullopt leaves it out.
  if (uris)
    results.emplace_back("uris", Value::strings(*uris));
  TRY(dbus::write_arguments(signal, {Value(response), Value::variant_dict(std::move(results))}));
  object->emitSignal(signal);
  return {};
}

}  // namespace

void FakeFileChooser::answer_open(Shared& shared, sdbus::MethodCall& call) {
  base::Result<dbus::ValueList> arguments = dbus::read_arguments(call);
  Call recorded;
  // Stands when the options carry no "handle_token" string.
  std::string token = "t";
  // A call whose arguments can't be read is still recorded and answered, with its title, parent
  // and options left at their defaults.
  if (arguments && arguments->size() >= 3) {
    if (const std::string* parent = (*arguments)[0].get_if<std::string>())
      recorded.parent_window = *parent;
    if (const std::string* title = (*arguments)[1].get_if<std::string>())
      recorded.title = *title;
    recorded.options = (*arguments)[2];
    // The options are a{sv}, so the token sits inside a variant that has to be opened before its
    // string can be read.
    if (const Value* given = recorded.options.find("handle_token"))
      if (const Value* inner = given->variant_inner())
        if (const std::string* text = inner->get_if<std::string>())
          token = *text;
  }
  recorded.request = file_chooser_request_path(call.getSender(), token);
  Answer answer;
  sdbus::IConnection* connection = nullptr;
  {
    // The call is recorded before anything is sent, so a test that has seen the reply or the
    // signal finds it in calls(). A set_answer after this block affects later calls, not this one.
    std::lock_guard lock(shared.mutex);
    answer = shared.answer;
    connection = shared.connection;
    shared.calls.push_back(recorded);
  }
  if (answer.kind == Answer::Kind::FailCall) {
    call.createErrorReply(sdbus::Error("org.freedesktop.portal.Error.Failed", "The chooser could not be shown"))
        .send();
    return;
  }
  // The caller gets the signal before it has been told the request's path, so it must have worked
  // the path out and subscribed beforehand.
  if (answer.kind == Answer::Kind::RespondFirst && connection)
    static_cast<void>(file_chooser_emit(*connection, recorded.request, answer.response, answer.uris));
  sdbus::MethodReply reply = call.createReply();
  reply << sdbus::ObjectPath(recorded.request);
  reply.send();
  // The reply has already gone out, so a failed emit has nobody to be reported to and is dropped.
  // Silent reaches this point and sends nothing more.
  if (answer.kind == Answer::Kind::Respond && connection)
    static_cast<void>(file_chooser_emit(*connection, recorded.request, answer.response, answer.uris));
}

base::Result<FakeFileChooser> FakeFileChooser::start(const std::string& address, bool own_name) {
  auto shared = std::make_shared<Shared>();
  auto loop = std::make_unique<dbus::BusLoop>([address, own_name]() {
    std::unique_ptr<sdbus::IConnection> connection = sdbus::createSessionBusConnectionWithAddress(address);
    if (own_name)
      connection->requestName(dbus::k_portal_service);
    return connection;
  });
  // Waits until the object is registered, so the caller can send "OpenFile" as soon as start
  // returns. A failure here returns before any FakeFileChooser is made.
  TRY(run_on_fake_loop(*loop, "the fake file chooser", [shared](LoopContext& context) -> base::Result<void> {
    {
      std::lock_guard lock(shared->mutex);
      shared->connection = context.connection;
    }
    std::shared_ptr<sdbus::IObject> object = sdbus::createObject(*context.connection, dbus::k_portal_path);
    object->registerMethod(dbus::k_file_chooser_interface, "OpenFile", "ssa{sv}", "o",
                           // The object outlives its handler: both go with the loop.
                           [weak = std::weak_ptr<Shared>(shared)](sdbus::MethodCall call) {
                             if (std::shared_ptr<Shared> alive = weak.lock())
                               answer_open(*alive, call);
                           });
    object->finishRegistration();
    // The attachment keeps the object registered after this command ends; without it the object
    // would go at the closing brace and the path would answer nothing.
    context.attachments.emplace(k_file_chooser_object_key, std::move(object));
    return {};
  }));
  return FakeFileChooser(std::move(shared), std::move(loop));
}

FakeFileChooser::FakeFileChooser(std::shared_ptr<Shared> shared, std::unique_ptr<dbus::BusLoop> loop)
    : m_shared(std::move(shared)), m_loop(std::move(loop)) {}
FakeFileChooser::FakeFileChooser(FakeFileChooser&&) noexcept = default;
// Members are assigned in order, so the old Shared can go while the old loop still exists. The
// handler's weak_ptr then yields null instead of a dangling reference.
FakeFileChooser& FakeFileChooser::operator=(FakeFileChooser&&) noexcept = default;
FakeFileChooser::~FakeFileChooser() = default;

// The answer stays in force for every later call until it is set again.
void FakeFileChooser::set_answer(Answer answer) {
  std::lock_guard lock(m_shared->mutex);
  m_shared->answer = std::move(answer);
}

std::vector<FakeFileChooser::Call> FakeFileChooser::calls() const {
  std::lock_guard lock(m_shared->mutex);
  return m_shared->calls;
}

base::Result<void> FakeFileChooser::emit_response(const std::string& path, std::uint32_t response,
                                                  std::optional<std::vector<std::string>> uris) {
  return run_on_fake_loop(*m_loop, "the fake file chooser",
                          [path, response, uris = std::move(uris)](LoopContext& context) {
    return file_chooser_emit(*context.connection, path, response, uris);
  });
}

}  // namespace fendrel::testing
