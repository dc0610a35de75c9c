#pragma once
// One HTTP request as the game hands it to the HttpClient: address, method,
// headers, body, a tag and a user pointer to tell requests apart in the
// callback, and the callback itself.
//
// The client copies what it needs when the request is sent, so changing a
// request after send() has no effect on that transfer. The client keeps the
// request alive until its response has been delivered (or cancelled).

#include "engine/base/Ref.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {

class HttpClient;
class HttpResponse;

class HttpRequest : public Ref {
public:
    enum class Type { GET, POST };
    // Called once on the main thread with the response of this request.
    using Callback = std::function<void(HttpClient* client, HttpResponse* response)>;

    static HttpRequest* create();

    void setUrl(const std::string& url) { _url = url; }
    const std::string& getUrl() const { return _url; }

    void setRequestType(Type type) { _type = type; }
    Type getRequestType() const { return _type; }

    // Whole header lines, "Name: value".
    void setHeaders(const std::vector<std::string>& headers) { _headers = headers; }
    const std::vector<std::string>& getHeaders() const { return _headers; }

    // Body of a POST; ignored for GET.
    void setRequestData(const char* data, std::size_t size);
    const std::vector<char>& getRequestData() const { return _requestData; }

    void setTag(const std::string& tag) { _tag = tag; }
    const std::string& getTag() const { return _tag; }

    // Not owned and never touched by the client.
    void setUserData(void* data) { _userData = data; }
    void* getUserData() const { return _userData; }

    void setResponseCallback(Callback callback) { _callback = std::move(callback); }
    const Callback& getResponseCallback() const { return _callback; }

private:
    HttpRequest() = default;

    std::string _url;
    Type _type = Type::GET;
    std::vector<std::string> _headers;
    std::vector<char> _requestData;
    std::string _tag;
    void* _userData = nullptr;
    Callback _callback;
};

} // namespace engine
