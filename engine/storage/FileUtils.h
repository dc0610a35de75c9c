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
// name can climb out of the search paths. An absolute name is found only
// inside the resource root, an absolute search path or the writable folder
// (logged and not found elsewhere).
//
// Reads are bounded by the kind of file (FileKind): a file over its kind's
// limit is refused with a log line, never read into memory.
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

// What a file holds, for the size bound of reads.
enum class FileKind {
    Settings,   // the stored settings
    Document,   // property lists, promotion documents, skeleton and atlas text
    Picture,    // PNG and JPEG files
    Other,      // fonts, sounds and anything else
};

enum class ReadResult { Ok, NotFound, TooLarge, Failed };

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

    // The largest file of a kind that is read, in bytes.
    static std::uint64_t maxReadSize(FileKind kind);

    // Full path of name, or "" when no search path holds it.
    std::string fullPathForFilename(const std::string& name) const;
    bool isFileExist(const std::string& name) const;
    bool isAbsolutePath(const std::string& path) const { return !path.empty() && path[0] == '/'; }

    // Contents of a file by name or full path; empty when missing, too
    // large for its kind or unreadable (logged).
    std::string getStringFromFile(const std::string& name, FileKind kind = FileKind::Other) const;
    std::vector<std::uint8_t> getDataFromFile(const std::string& name, FileKind kind = FileKind::Other) const;
    // Reads the file at fullPath itself (no search, no root check) into out,
    // and says why when it could not; logs everything but NotFound.
    ReadResult readFile(const std::string& fullPath, FileKind kind, std::string& out) const;

    // The writable folder, ending in '/'. Created on first use. Unless set,
    // it is $XDG_DATA_HOME/toytown/ (or ~/.local/share/toytown/). A relative
    // folder is made absolute against the working folder when it is set, so
    // it never depends on the search paths or on a later change of folder.
    // On first use of a folder, temporary files that writers which no longer
    // run left there (killed mid-write) are removed.
    void setWritablePath(const std::string& path);
    std::string getWritablePath() const;

    // Writes through a temporary file of a name no other writer uses
    // (fullPath + ".tmp-<pid>-<n>", in the same folder), fsync and rename,
    // then fsyncs the folder, so a crash leaves either the old or the new
    // contents, and two processes writing the same file never mix theirs.
    // The file is readable by its owner only (0600). A symbolic link at
    // fullPath is replaced, never written through. On failure the old file
    // is left untouched and the temporary file removed.
    bool writeFileAtomically(const std::string& fullPath, const std::string& contents) const;
    bool renameFile(const std::string& from, const std::string& to) const;
    bool removeFile(const std::string& fullPath) const;
    bool createDirectories(const std::string& fullPath) const;
    bool isDirectoryExist(const std::string& fullPath) const;

private:
    std::string resolveSearchPath(const std::string& path) const;
    std::string lookUp(const std::string& name) const;
    bool isInsideKnownFolders(const std::string& absolutePath) const;
    void clearCache() const;

    std::string _resourceRoot;
    std::string _resourceFolder;   // the root, absolute and normal, for the inside check
    std::vector<std::string> _searchPaths{""};
    std::vector<std::string> _resolutionOrder;
    std::string _writablePath;

    mutable std::mutex _cacheMutex;
    mutable std::unordered_map<std::string, std::string> _fullPathCache;
};

} // namespace engine
