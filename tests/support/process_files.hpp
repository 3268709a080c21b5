// Reading another process's files under /proc, where the process may end at any moment.
#pragma once

#include <optional>
#include <string>

// The whole file, or nullopt when it cannot be opened or its process ended while it was read:
// a process that is gone is an answer (it holds nothing, it is nobody's), not an error. A
// stream would throw on the read that finds the process gone ("No such process").
std::optional<std::string> read_process_file(const std::string& path);

// The same for a file opened earlier, whose process may have ended since.
std::optional<std::string> read_opened_process_file(int fd);
