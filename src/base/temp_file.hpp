// The new file that a careful write fills before it takes the target's place: made beside the
// target, unnamed where it can be, and gone again unless it was put in place.
#pragma once

#include <string>

#include "base/descriptors.hpp"
#include "base/result.hpp"

// A file of our own next to another, removed again when it goes unless it was put in place and
// marked kept. An unnamed file (O_TMPFILE) has an empty path until it gets a name; one that
// never gets one leaves nothing behind, even when the program is killed while writing it.
struct TempFile {
    std::string path;
    UniqueFd fd;
    bool kept = false;

    TempFile() = default;
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&&) = delete;
    ~TempFile();
};

// A new file in the directory of target, close-on-exec, with 0666 before the umask: an
// unnamed one where the file system has them and procfs, at proc_root, is there to name it
// later, else one under a short random name of a fixed length (".wireGauge-" and 16 hex digits,
// so that it fits beside a name of any length), created exclusively (never one that someone
// else made first).
Result<TempFile> create_file_beside(const std::string& target, const std::string& proc_root);

// Gives the file a second name (an unnamed one its first, through procfs at proc_root), or the
// errno of the failure: EEXIST when the name is taken.
int link_temp_file(const TempFile& temp, const std::string& name, const std::string& proc_root);

// Gives an unnamed file a random name beside target, as a named one would have had from the
// start; a named one keeps its own.
Result<void> name_temp_file(TempFile& temp, const std::string& target,
                            const std::string& proc_root);
