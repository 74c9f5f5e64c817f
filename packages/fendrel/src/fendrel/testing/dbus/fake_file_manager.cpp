/*
 * Answers "ShowItems" on the thread of a BusLoop and keeps the URIs of each call for the test.
 * start opens the connection, claims the service name and registers the object before it returns.
 * From then on the handler appends to Shared under its mutex, and shown copies the list out under
 * the same mutex from the test's thread.
 */
#include "fendrel/testing/dbus/fake_file_manager.h"

#include <mutex>
#include <utility>

#include <sdbus-c++/sdbus-c++.h>

#include "fendrel/dbus/file_manager.h"
#include "fendrel/dbus/loop.h"
#include "fendrel/dbus/message_values.h"
#include "fendrel/testing/dbus/fake_loop.h"

namespace fendrel::testing {

// One inner vector per call, so two calls with one URI each stay distinct from one call with two.
struct FakeFileManager::Shared {
  mutable std::mutex mutex;
  std::vector<std::vector<std::string>> shown;
};

namespace {

constexpr const char* k_file_manager_object_key = "file manager object";

}  // namespace

base::Result<FakeFileManager> FakeFileManager::start(const std::string& address) {
  auto shared = std::make_shared<Shared>();
  auto loop = std::make_unique<dbus::BusLoop>([address]() {
    std::unique_ptr<sdbus::IConnection> connection = sdbus::createSessionBusConnectionWithAddress(address);
    connection->requestName(dbus::k_file_manager_service);
    return connection;
  });
  TRY(run_on_fake_loop(*loop, "the fake file manager", [shared](dbus::LoopContext& context) -> base::Result<void> {
    std::shared_ptr<sdbus::IObject> object = sdbus::createObject(*context.connection, dbus::k_file_manager_path);
    // The signature "ass" is a list of strings followed by one string. Only the list is kept; the
    // second argument is ignored.
    object->registerMethod(dbus::k_file_manager_service, "ShowItems", "ass", "",
                           [weak = std::weak_ptr<Shared>(shared)](sdbus::MethodCall call) {
                             std::vector<std::string> uris;
                             // Unreadable arguments leave uris empty, and the call is still
                             // recorded, so the number of entries matches the number of calls
                             // handled.
                             if (base::Result<dbus::ValueList> arguments = dbus::read_arguments(call);
                                 arguments && !arguments->empty())
                               uris = (*arguments)[0].string_items().value_or(std::vector<std::string>{});
                             // Recording comes before the reply, so a caller that has its reply
                             // can count on shown() having the entry.
                             if (std::shared_ptr<Shared> alive = weak.lock()) {
                               std::lock_guard lock(alive->mutex);
                               alive->shown.push_back(std::move(uris));
                             }
                             call.createReply().send();
                           });
    object->finishRegistration();
    // Holds the object for as long as the loop keeps its attachments; the local pointer ends with
    // this command.
    context.attachments.emplace(k_file_manager_object_key, std::move(object));
    return {};
  }));
  return FakeFileManager(std::move(shared), std::move(loop));
}

FakeFileManager::FakeFileManager(std::shared_ptr<Shared> shared, std::unique_ptr<dbus::BusLoop> loop)
    : m_shared(std::move(shared)), m_loop(std::move(loop)) {}
FakeFileManager::FakeFileManager(FakeFileManager&&) noexcept = default;
FakeFileManager& FakeFileManager::operator=(FakeFileManager&&) noexcept = default;
FakeFileManager::~FakeFileManager() = default;

std::vector<std::vector<std::string>> FakeFileManager::shown() const {
  std::lock_guard lock(m_shared->mutex);
  return m_shared->shown;
}

}  // namespace fendrel::testing
