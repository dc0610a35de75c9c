#pragma once
// A fresh folder under the system's temporary folder, removed with
// everything in it when the object goes away.

#include <string>

namespace testsupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Ends in '/'.
    const std::string& path() const { return _path; }
    std::string file(const std::string& name) const { return _path + name; }
    // Writes a file (creating folders on the way); returns its full path.
    std::string write(const std::string& name, const std::string& contents) const;
    std::string read(const std::string& name) const;

private:
    std::string _path;
};

} // namespace testsupport
