/*
 * Adapts the engine client to the panel's interfaces: `client_link` wraps a client, each
 * `subscribe` wraps the page it gets from that client, and sends, receives and wake-ups are
 * forwarded to the page and its event queue.
 */
#include "desktop/ai/engine_link.h"

#include <utility>

namespace desktop::ai {
namespace {

class ClientPage final : public EnginePage {
 public:
  explicit ClientPage(engine::client::Page page) : m_page(std::move(page)) {}
  // The hook is removed before the page closes, because the end of a page calls it once more, and
  // by then its owner may be going away.
  ~ClientPage() override {
    m_page.events().set_waker({});
    m_page.close();
  }

  std::uint64_t id() const override { return m_page.id(); }
  base::Result<void> send(engine::protocol::Command command) override { return m_page.send(std::move(command)); }
  engine::runtime::TryRecvResult<engine::protocol::Envelope> try_recv() override {
    return m_page.events().try_recv();
  }
  std::size_t queued() const override { return m_page.events().len(); }
  void set_waker(std::function<void()> waker) override { m_page.events().set_waker(std::move(waker)); }
  void close() override { m_page.close(); }

 private:
  // Taking the queue length needs the events, which the page hands out only
  // as mutable.
  mutable engine::client::Page m_page;
};

class ClientLink final : public EngineLink {
 public:
  explicit ClientLink(engine::client::Client client) : m_client(std::move(client)) {}
  std::unique_ptr<EnginePage> subscribe() override { return std::make_unique<ClientPage>(m_client.subscribe()); }

 private:
  engine::client::Client m_client;
};

}  // namespace

// The link owns the client; it lives until the last holder of the pointer lets go.
std::shared_ptr<EngineLink> client_link(engine::client::Client client) {
  return std::make_shared<ClientLink>(std::move(client));
}

}  // namespace desktop::ai
