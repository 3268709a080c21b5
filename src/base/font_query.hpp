// Asking fontconfig's fc-match which file it would use for the family "monospace".
#pragma once

#include <optional>
#include <string>

// What `fc-match --format %{file} monospace` answers, trimmed, with fc-match found on the search
// path (PATH's form); absent when there is no search path or no fc-match on it, or it cannot run
// or fails.
std::optional<std::string> query_monospace_font(const std::optional<std::string>& search_path);
