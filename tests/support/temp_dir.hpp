// A temporary directory that removes itself, and small file helpers for fixtures.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

struct TempDir {
    std::filesystem::path path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// Writes the bytes to the file, creating missing directories.
void write_file(const std::filesystem::path& path, const std::string& bytes);
std::string read_file(const std::filesystem::path& path);

// How many entries the directory holds: what a failed write must not have left behind.
std::size_t entries_in(const std::filesystem::path& dir);
