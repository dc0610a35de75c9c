/*
 * Builds autoreleased responses that hold on to their request, and turns failure reasons into
 * short texts for the log.
 */
#include "engine/net/HttpResponse.h"

namespace engine {

HttpResponse* HttpResponse::create(HttpRequest* request)
{
    auto* response = new HttpResponse();
    response->_request = request;
    response->autorelease();
    return response;
}

const char* HttpResponse::failureName(Failure failure)
{
    switch (failure) {
    case Failure::None: return "none";
    case Failure::InvalidUrl: return "invalid address";
    case Failure::InvalidRequest: return "invalid request";
    case Failure::HttpStatus: return "error status";
    case Failure::Connect: return "no connection";
    case Failure::Timeout: return "time-out";
    case Failure::BodyTooLarge: return "body too large";
    case Failure::Tls: return "TLS failure";
    case Failure::Transfer: return "transfer broken";
    }
    // Reached only by a value outside the enumeration; without a default case, compilers can warn
    // about a reason lacking its text.
    return "unknown";
}

} // namespace engine
