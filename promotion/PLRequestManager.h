#pragma once
// The picture addresses in flight, one process-wide list, so that items
// sharing a picture send one request: the others wait for
// "GOT_MISSING_PLAPPITEM_IMAGE" and look again.

#include <string>
#include <vector>

class PLRequestManager {
public:
    static std::vector<std::string>& sharedRequestList();
    static bool sharedRequestListContainsURL(const std::string& url);
    static void sharedRequestListAddURL(const std::string& url);
    // Removes every entry equal to url.
    static void sharedRequestListRemoveURL(const std::string& url);
    // Empties the list (tests, and the promotion system going away).
    static void clear();
};
