/*
 * Gives a test its own scratch folder: the constructor makes it, write and read take names
 * relative to it, and the destructor deletes the whole tree.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "toytown-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern must be writable and holds the real name
    // afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    _path = pattern + "/";
}

TempDir::~TempDir()
{
    // Collects filesystem errors, which would otherwise be thrown out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& contents) const
{
    std::filesystem::path full = std::filesystem::path(_path) / name;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary);
    out << contents;
    return full.string();
}

std::string TempDir::read(const std::string& name) const
{
    std::ifstream in(std::filesystem::path(_path) / name, std::ios::binary);
    std::stringstream buffer;
    // A missing file gives an empty string, just as an empty one does.
    buffer << in.rdbuf();
    return buffer.str();
}

} // namespace testsupport
