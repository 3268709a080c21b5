// Opening the X connection, and turning libxcb's connection error codes into words.
#include "x11dock/connection.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "text/text_rules.hpp"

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
        saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (saved_ >= 0 && dup2(ends[1], STDERR_FILENO) >= 0) {
            read_end_ = ends[0];
        } else {
            close(ends[0]);
            restore();
        }
        close(ends[1]);
    }
    ~StderrCapture() {
        restore();
        if (read_end_ >= 0)
            close(read_end_);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Puts standard error back and gives what was written meanwhile.
    std::string finish() {
        restore();
        std::string text;
        char buffer[512];
        while (read_end_ >= 0) {
            const ssize_t got = read(read_end_, buffer, sizeof buffer);
            if (got > 0)
                text.append(buffer, static_cast<std::size_t>(got));
            else if (got == 0 || errno != EINTR)
                break;
        }
        return text;
    }

  private:
    int saved_ = -1;
    int read_end_ = -1;

    void restore() {
        if (saved_ < 0)
            return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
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
