// Opening the X connection, and turning libxcb's connection error codes into words.
#include "x11dock/connection.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>

#include "base/files.hpp"
#include "base/text_rules.hpp"

namespace {

std::string connection_error_text(int code) {
    switch (code) {
    case XCB_CONN_ERROR:
        return "the X server could not be reached, refused the connection or closed it "
               "(socket or stream error)";
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
        return "the X server does not support an extension the connection needs";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
        return "out of memory";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
        return "a request was longer than the X server accepts";
    case XCB_CONN_CLOSED_PARSE_ERR:
        return "the display name is malformed (expected [host]:display[.screen], for example :0)";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return "the X server has no such screen";
    case XCB_CONN_CLOSED_FDPASSING_FAILED:
        return "passing a file descriptor to the X server failed";
    default:
        return "unknown connection error " + std::to_string(code);
    }
}

// libxcb writes the reason a server gives for refusing a connection (a missing or wrong
// authorization cookie, say) straight to standard error. While connecting, standard error
// goes into a pipe instead, so that the failure reads as one line that carries the reason.
// The reason is at most 255 bytes, well within a pipe's buffer.
class StderrCapture {
  public:
    StderrCapture() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        UniqueFd read_end(ends[0]);
        const UniqueFd write_end(ends[1]);
        saved_ = UniqueFd(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0));
        if (saved_ && dup2(write_end.get(), STDERR_FILENO) >= 0)
            read_end_ = std::move(read_end);
        else
            restore();
    }
    ~StderrCapture() { restore(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Puts standard error back and gives what was written meanwhile. With standard error
    // restored no writer is left, so reading ends where libxcb's text does.
    std::string finish() {
        restore();
        if (!read_end_)
            return {};
        Result<std::string> text = read_to_end(read_end_.get());
        return text ? std::move(text).value() : std::string();
    }

  private:
    UniqueFd saved_;
    UniqueFd read_end_;

    void restore() {
        if (!saved_)
            return;
        dup2(saved_.get(), STDERR_FILENO);
        saved_.reset();
    }
};

// The server's reason as one line of valid text.
std::string one_line(const std::string& bytes) {
    std::string text = utf8_lossy(bytes);
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return std::string(trim(text));
}

} // namespace

Result<XcbConnection> connect_display(const char* display, int& screen_number) {
    if (display == nullptr || *display == '\0')
        return Error::x11("DISPLAY is not set: start the dock inside an X session, or set DISPLAY "
                          "(for example DISPLAY=:0)");
    StderrCapture capture;
    // libxcb opens its socket close-on-exec, so click commands never inherit the connection.
    XcbConnection connection(xcb_connect(display, &screen_number));
    const std::string refusal = one_line(capture.finish());
    const int code = xcb_connection_has_error(connection.get());
    if (code == 0)
        return connection;
    const std::string why = refusal.empty() ? connection_error_text(code)
                                            : "the X server refused the connection: " + refusal;
    return Error::x11("cannot open display " + quoted(display) + ": " + why);
}

Result<void> check_connection(xcb_connection_t* connection) {
    const int code = xcb_connection_has_error(connection);
    if (code == 0)
        return {};
    return Error::x11(connection_error_text(code));
}
