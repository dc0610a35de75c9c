#pragma once
// The outcome of one HttpRequest, handed to its callback on the main thread.
//
// isSucceed() is true only for a completed transfer with a 2xx status; every
// other outcome (error status, refused or dropped connection, time-out, a
// body over the client's limit, a truncated body, a refused address) is a
// failure with a reason and a readable error text. The body is whatever
// arrived, also for error statuses (empty when the transfer was refused).

#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/net/HttpRequest.h"

#include <string>
#include <vector>

namespace engine {

class HttpResponse : public Ref {
public:
    enum class Failure {
        None,          // succeeded
        InvalidUrl,    // not an http:// or https:// address; nothing was sent
        InvalidRequest,  // a header line with a line break; nothing was sent
        HttpStatus,    // the server answered with a status outside 2xx
        Connect,       // no connection (refused, unreachable, name not found)
        Timeout,       // connect or total time-out
        BodyTooLarge,  // the body passed the client's maximum size; transfer stopped
        Tls,           // handshake or certificate verification failed
        Transfer,      // the connection broke: truncated body, closed without an answer
    };

    // Filled by the client; public so that code receiving responses can be
    // exercised with made-up ones.
    static HttpResponse* create(HttpRequest* request);

    HttpRequest* getHttpRequest() const { return _request.get(); }

    bool isSucceed() const { return _failure == Failure::None; }
    Failure getFailure() const { return _failure; }
    // HTTP status; 0 when no status line arrived.
    long getResponseCode() const { return _responseCode; }
    const std::vector<char>& getResponseData() const { return _data; }
    std::string getResponseDataString() const { return std::string(_data.begin(), _data.end()); }
    // Empty on success.
    const std::string& getErrorBuffer() const { return _error; }

    void setFailure(Failure failure, const std::string& error)
    {
        _failure = failure;
        _error = error;
    }
    void setResponseCode(long code) { _responseCode = code; }
    void setResponseData(std::vector<char> data) { _data = std::move(data); }

    static const char* failureName(Failure failure);

private:
    HttpResponse() = default;

    RefPtr<HttpRequest> _request;
    Failure _failure = Failure::None;
    long _responseCode = 0;
    std::vector<char> _data;
    std::string _error;
};

} // namespace engine
