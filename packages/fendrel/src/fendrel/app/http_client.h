// The application's HTTP client interface, and the client it holds until
// something replaces it, which sends nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "fendrel/executor/task.h"

namespace fendrel {

// Plain values.
struct HttpRequest {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool follow_redirects = true;

  // A request for an absolute address ("scheme://…"); an address that is not
  // one fails with "invalid request address: <address>".
  static base::Result<HttpRequest> build(std::string method, std::string url);
};
struct HttpResponse {
  std::uint16_t status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Threading: thread-safe.
class HttpClient {
 public:
  virtual ~HttpClient();
  virtual std::optional<std::string> user_agent() const = 0;
  virtual std::optional<std::string> proxy() const = 0;
  virtual Task<base::Result<HttpResponse>> send(HttpRequest request) = 0;

  // A GET of `url`; the address's construction error, else what `send` gives.
  Task<base::Result<HttpResponse>> get(std::string url, bool follow_redirects);
  // A POST of a JSON body with "Content-Type: application/json".
  Task<base::Result<HttpResponse>> post_json(std::string url, std::string body);
};

// Answers every request with "No HttpClient available"; nothing is sent.
// Threading: thread-safe (stateless).
class NullHttpClient final : public HttpClient {
 public:
  std::optional<std::string> user_agent() const override { return std::nullopt; }
  std::optional<std::string> proxy() const override { return std::nullopt; }
  Task<base::Result<HttpResponse>> send(HttpRequest request) override;
};

}  // namespace fendrel
