// The HTTP client interface's shared operations and the null client.
#include "fendrel/app/http_client.h"

#include "fendrel/app/asset_source.h"

namespace fendrel {

// Builds GET and POST requests from an address and hands them to the virtual `send`. An address
// that `build` rejects comes back as an already finished, failed task, so `send` is not called for
// it.
AssetSource::~AssetSource() = default;
HttpClient::~HttpClient() = default;

base::Result<HttpRequest> HttpRequest::build(std::string method, std::string url) {
  const std::size_t separator = url.find("://");
  if (separator == std::string::npos || separator == 0)
    return base::failure("invalid request address: " + url);
  HttpRequest request;
  request.method = std::move(method);
  request.url = std::move(url);
  return request;
}

Task<base::Result<HttpResponse>> HttpClient::get(std::string url, bool follow_redirects) {
  base::Result<HttpRequest> request = HttpRequest::build("GET", std::move(url));
  if (!request)
    return Task<base::Result<HttpResponse>>::ready(std::unexpected(std::move(request).error()));
  request->follow_redirects = follow_redirects;
  return send(std::move(*request));
}

Task<base::Result<HttpResponse>> HttpClient::post_json(std::string url, std::string body) {
  base::Result<HttpRequest> request = HttpRequest::build("POST", std::move(url));
  if (!request)
    return Task<base::Result<HttpResponse>>::ready(std::unexpected(std::move(request).error()));
  // Redirect handling is not set here, so a POST keeps the request's default of following them.
  request->headers.emplace_back("Content-Type", "application/json");
  request->body = std::move(body);
  return send(std::move(*request));
}

Task<base::Result<HttpResponse>> NullHttpClient::send(HttpRequest) {
  return Task<base::Result<HttpResponse>>::ready(base::failure("No HttpClient available"));
}

}  // namespace fendrel
