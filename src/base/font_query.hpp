// Asking fontconfig's fc-match which file it would use for the family "monospace".
#pragma once

#include <optional>
#include <string>

// What `fc-match --format %{file} monospace` answers, trimmed; absent when it cannot run or fails.
std::optional<std::string> query_monospace_font();
