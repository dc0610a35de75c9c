/*
 * Tracks requested picture addresses in one shared list, which is searched from front to back by
 * exact match.
 */
#include "promotion/PLRequestManager.h"

#include "engine/base/Log.h"

#include <algorithm>

// The list is created on first use and returned by reference, so changes made by callers are seen
// by all.
std::vector<std::string>& PLRequestManager::sharedRequestList()
{
    static std::vector<std::string> list;
    return list;
}

bool PLRequestManager::sharedRequestListContainsURL(const std::string& url)
{
    for (const std::string& entry : sharedRequestList()) {
        engine::log("sharedRequestListContainsURL iterationg --- tUrl is %s", entry.c_str());
        if (entry == url) return true;
    }
    return false;
}

// Duplicates are kept: two adds of one address make two entries, and a single remove takes out
// both.
void PLRequestManager::sharedRequestListAddURL(const std::string& url) { sharedRequestList().push_back(url); }

void PLRequestManager::sharedRequestListRemoveURL(const std::string& url)
{
    auto& list = sharedRequestList();
    list.erase(std::remove(list.begin(), list.end(), url), list.end());
}

void PLRequestManager::clear() { sharedRequestList().clear(); }
