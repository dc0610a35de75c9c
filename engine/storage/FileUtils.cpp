#include "engine/storage/FileUtils.h"

#include "engine/base/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

std::unique_ptr<FileUtils> gInstance;
std::mutex gInstanceMutex;

bool isRegularFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// True when a '/'-separated name has a ".." component.
bool climbsUp(const std::string& name)
{
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (end - start == 2 && name.compare(start, 2, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

std::string withSlash(std::string path)
{
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

std::string folderOf(const std::string& fullPath)
{
    std::size_t slash = fullPath.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return fullPath.substr(0, slash);
}

bool writeAll(int fd, const std::string& contents)
{
    const char* data = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

bool readAll(const std::string& path, std::string& out)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    out.clear();
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        out.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return true;
}

} // namespace

FileUtils* FileUtils::getInstance()
{
    std::lock_guard<std::mutex> lock(gInstanceMutex);
    if (!gInstance) gInstance = std::make_unique<FileUtils>();
    return gInstance.get();
}

void FileUtils::destroyInstance()
{
    std::lock_guard<std::mutex> lock(gInstanceMutex);
    gInstance.reset();
}

void FileUtils::setResourceRoot(const std::string& root)
{
    _resourceRoot = root;
    clearCache();
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths)
{
    _searchPaths = paths;
    clearCache();
}

void FileUtils::addSearchPath(const std::string& path, bool front)
{
    if (std::find(_searchPaths.begin(), _searchPaths.end(), path) != _searchPaths.end()) return;
    if (front)
        _searchPaths.insert(_searchPaths.begin(), path);
    else
        _searchPaths.push_back(path);
    clearCache();
}

void FileUtils::setSearchResolutionsOrder(const std::vector<std::string>& folders)
{
    _resolutionOrder = folders;
    clearCache();
}

void FileUtils::addSearchResolutionsOrder(const std::string& folder, bool front)
{
    if (std::find(_resolutionOrder.begin(), _resolutionOrder.end(), folder) != _resolutionOrder.end())
        return;
    if (front)
        _resolutionOrder.insert(_resolutionOrder.begin(), folder);
    else
        _resolutionOrder.push_back(folder);
    clearCache();
}

std::string FileUtils::resolveSearchPath(const std::string& path) const
{
    if (isAbsolutePath(path)) return withSlash(path);
    if (path.empty() || path == ".") return withSlash(_resourceRoot);
    if (_resourceRoot.empty()) return withSlash(path);
    return withSlash(_resourceRoot) + withSlash(path);
}

std::string FileUtils::lookUp(const std::string& name) const
{
    for (const std::string& searchPath : _searchPaths) {
        std::string base = resolveSearchPath(searchPath);
        for (const std::string& folder : _resolutionOrder) {
            std::string candidate = base + withSlash(folder) + name;
            if (isRegularFile(candidate)) return candidate;
        }
        std::string candidate = base + name;
        if (isRegularFile(candidate)) return candidate;
    }
    return "";
}

std::string FileUtils::fullPathForFilename(const std::string& name) const
{
    if (name.empty()) return "";
    if (isAbsolutePath(name)) return isRegularFile(name) ? name : "";
    if (climbsUp(name)) {
        log("FileUtils: refusing name that climbs out of the search paths: %s", name.c_str());
        return "";
    }
    {
        std::lock_guard<std::mutex> lock(_cacheMutex);
        auto it = _fullPathCache.find(name);
        if (it != _fullPathCache.end()) return it->second;
    }
    // Misses are not cached: a file may be written or downloaded later.
    std::string found = lookUp(name);
    if (!found.empty()) {
        std::lock_guard<std::mutex> lock(_cacheMutex);
        _fullPathCache[name] = found;
    }
    return found;
}

bool FileUtils::isFileExist(const std::string& name) const { return !fullPathForFilename(name).empty(); }

std::string FileUtils::getStringFromFile(const std::string& name) const
{
    std::string path = fullPathForFilename(name);
    if (path.empty()) {
        log("FileUtils: file not found: %s", name.c_str());
        return "";
    }
    std::string contents;
    if (!readAll(path, contents)) {
        log("FileUtils: cannot read %s: %s", path.c_str(), std::strerror(errno));
        return "";
    }
    return contents;
}

std::vector<std::uint8_t> FileUtils::getDataFromFile(const std::string& name) const
{
    std::string contents = getStringFromFile(name);
    return std::vector<std::uint8_t>(contents.begin(), contents.end());
}

void FileUtils::setWritablePath(const std::string& path) { _writablePath = withSlash(path); }

std::string FileUtils::getWritablePath() const
{
    std::string path = _writablePath;
    if (path.empty()) {
        const char* dataHome = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        if (dataHome && *dataHome)
            path = withSlash(dataHome) + "toytown/";
        else if (home && *home)
            path = withSlash(home) + ".local/share/toytown/";
        else
            path = "toytown-data/";
    }
    if (!isDirectoryExist(path)) createDirectories(path);
    return path;
}

bool FileUtils::writeFileAtomically(const std::string& fullPath, const std::string& contents) const
{
    if (fullPath.empty() || fullPath.back() == '/') {
        log("FileUtils: cannot write to '%s': not a file name", fullPath.c_str());
        return false;
    }
    const std::string temporary = fullPath + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        log("FileUtils: cannot create %s: %s", temporary.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = writeAll(fd, contents);
    int savedErrno = errno;
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        log("FileUtils: cannot write %s: %s", temporary.c_str(), std::strerror(savedErrno));
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), fullPath.c_str()) != 0) {
        log("FileUtils: cannot replace %s: %s", fullPath.c_str(), std::strerror(errno));
        ::unlink(temporary.c_str());
        return false;
    }
    clearCache();
    // The rename itself is durable only once the folder entry is on disk.
    int dirFd = ::open(folderOf(fullPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        if (::fsync(dirFd) != 0)
            log("FileUtils: cannot sync folder of %s: %s", fullPath.c_str(), std::strerror(errno));
        ::close(dirFd);
    }
    return true;
}

bool FileUtils::renameFile(const std::string& from, const std::string& to) const
{
    if (::rename(from.c_str(), to.c_str()) != 0) {
        log("FileUtils: cannot rename %s to %s: %s", from.c_str(), to.c_str(), std::strerror(errno));
        return false;
    }
    clearCache();
    return true;
}

bool FileUtils::removeFile(const std::string& fullPath) const
{
    if (::unlink(fullPath.c_str()) != 0) {
        log("FileUtils: cannot remove %s: %s", fullPath.c_str(), std::strerror(errno));
        return false;
    }
    clearCache();
    return true;
}

bool FileUtils::createDirectories(const std::string& fullPath) const
{
    std::error_code error;
    std::filesystem::create_directories(fullPath, error);
    if (error || !isDirectoryExist(fullPath)) {
        log("FileUtils: cannot create folder %s: %s", fullPath.c_str(),
            error ? error.message().c_str() : "a file is in the way");
        return false;
    }
    return true;
}

bool FileUtils::isDirectoryExist(const std::string& fullPath) const
{
    struct stat st;
    return ::stat(fullPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void FileUtils::clearCache() const
{
    std::lock_guard<std::mutex> lock(_cacheMutex);
    _fullPathCache.clear();
}

} // namespace engine
