/*
 * Builds autoreleased requests and copies POST bodies in, so the caller's buffer may go once the
 * setter returns.
 */
#include "engine/net/HttpRequest.h"

namespace engine {

HttpRequest* HttpRequest::create()
{
    auto* request = new HttpRequest();
    request->autorelease();
    return request;
}

void HttpRequest::setRequestData(const char* data, std::size_t size)
{
    if (!data || size == 0) {
        _requestData.clear();
        return;
    }
    _requestData.assign(data, data + size);
}

} // namespace engine
