# Turns CHANGELOG.md into the package's Debian changelog: each "## VERSION (YYYY-MM-DD)" section
# becomes an entry, its "- " items the entry's "  * " lines, their two-space continuations
# four-space ones.
# Usage: awk -v package=NAME -v maintainer='Name <address>' -f changelog.awk CHANGELOG.md
function fail(message) {
    printf "%s:%d: %s\n", FILENAME, FNR, message > "/dev/stderr"
    failed = 1
    exit 1
}
function close_entry() {
    if (version != "")
        printf "\n -- %s  %s\n", maintainer, stamp
}
function emit(line) {
    if (version == "")
        fail("an item before the first \"## VERSION (YYYY-MM-DD)\" heading")
    # Debian's changelog tools take lines of up to 80 characters.
    if (length(line) > 80)
        fail("a line longer than 80 characters")
    print line
}
FNR == 1 && /^# / { next }
/^## / {
    if ($0 !~ /^## [0-9][0-9.]* \([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\)$/)
        fail("a release heading reads \"## VERSION (YYYY-MM-DD)\"")
    if (version != "") {
        close_entry()
        print ""
    }
    version = $2
    command = "date -uR -d " substr($3, 2, 10)
    if ((command | getline stamp) <= 0)
        fail("no date in " $3)
    close(command)
    printf "%s (%s) unstable; urgency=medium\n\n", package, version
    next
}
/^- / { emit("  * " substr($0, 3)); next }
/^  [^ ]/ { emit("    " substr($0, 3)); next }
/^$/ { next }
{ fail("a line that is not a heading, an item (\"- \") or its continuation (two spaces)") }
END {
    if (failed)
        exit 1
    if (version == "")
        fail("no \"## VERSION (YYYY-MM-DD)\" heading")
    close_entry()
}
