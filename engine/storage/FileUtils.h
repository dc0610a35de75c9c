#pragma once
// Finding and reading the game's files, and writing in its writable folder.
//
// A relative name is looked up in each search path in order, and within
// each search path first in every resolution folder, then directly. An
// absolute name is used as it is. Search paths that are relative are taken
// relative to the resource root; the list starts as {""}, the resource root
// itself, so files at the root stay reachable after a folder is added.
//
// Names reach us from our own assets and from downloaded documents, so a
// relative name with a ".." component is refused (logged, not found): no
// name can climb out of the search paths.
//
// Successful lookups are cached; changing the root, the search paths or
// the resolution folders, and every write, rename or remove done here,
// clears the cache. Lookups, reads and writes may run on any thread; the
// root, search paths and folders are set on the main thread before
// anything is loaded.

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class FileUtils {
public:
    static FileUtils* getInstance();
    static void destroyInstance();

    void setResourceRoot(const std::string& root);
    const std::string& getResourceRoot() const { return _resourceRoot; }
    void setSearchPaths(const std::vector<std::string>& paths);
    void addSearchPath(const std::string& path, bool front = false);
    const std::vector<std::string>& getSearchPaths() const { return _searchPaths; }
    void setSearchResolutionsOrder(const std::vector<std::string>& folders);
    void addSearchResolutionsOrder(const std::string& folder, bool front = false);
    const std::vector<std::string>& getSearchResolutionsOrder() const { return _resolutionOrder; }

    // Full path of name, or "" when no search path holds it.
    std::string fullPathForFilename(const std::string& name) const;
    bool isFileExist(const std::string& name) const;
    bool isAbsolutePath(const std::string& path) const { return !path.empty() && path[0] == '/'; }

    // Contents of a file by name or full path; empty when missing (logged).
    std::string getStringFromFile(const std::string& name) const;
    std::vector<std::uint8_t> getDataFromFile(const std::string& name) const;

    // The writable folder, ending in '/'. Created on first use. Unless set,
    // it is $XDG_DATA_HOME/toytown/ (or ~/.local/share/toytown/).
    void setWritablePath(const std::string& path);
    std::string getWritablePath() const;

    // Writes through a temporary file (fullPath + ".tmp", in the same
    // folder), fsync and rename, then fsyncs the folder, so a crash leaves
    // either the old or the new contents. On failure the old file is left
    // untouched and the temporary file removed.
    bool writeFileAtomically(const std::string& fullPath, const std::string& contents) const;
    bool renameFile(const std::string& from, const std::string& to) const;
    bool removeFile(const std::string& fullPath) const;
    bool createDirectories(const std::string& fullPath) const;
    bool isDirectoryExist(const std::string& fullPath) const;

private:
    std::string resolveSearchPath(const std::string& path) const;
    std::string lookUp(const std::string& name) const;
    void clearCache() const;

    std::string _resourceRoot;
    std::vector<std::string> _searchPaths{""};
    std::vector<std::string> _resolutionOrder;
    std::string _writablePath;

    mutable std::mutex _cacheMutex;
    mutable std::unordered_map<std::string, std::string> _fullPathCache;
};

} // namespace engine
