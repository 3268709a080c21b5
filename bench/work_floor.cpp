// The work floor of the side-by-side benchmark: the least a program can do that does the dock's
// work, written plainly on xcb, FreeType and POSIX with nothing of wireGauge's own. Every 200 ms
// it drains its X events; every 2 whole seconds it opens, reads and closes the two counter files
// and draws the whole face with FreeType into a buffer (the same font, texts, positions, colours
// and size, no glyph cache), then sends the square as one PutImage and flushes.
//
//   work_floor FONT [INTERFACE [SIZE]]    (defaults: lo, 96)
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <xcb/xcb.h>

namespace {

struct Color {
    std::uint8_t red, green, blue;
};

// The dock's default colours and its default bevel, ring by ring from the outside.
constexpr Color MAIN {0, 255, 0};
constexpr Color DIM {0, 200, 0};
// In each pair the first colour goes on the top and left edges and the second on the bottom and
// right ones; draw_face indexes the four rings by their distance in pixels from the edge.
constexpr std::array<std::array<Color, 2>, 4> BEVEL {{
    {{{30, 30, 30}, {160, 160, 160}}},
    {{{38, 38, 38}, {146, 146, 146}}},
    {{{46, 46, 46}, {133, 133, 133}}},
    {{{55, 55, 55}, {120, 120, 120}}},
}};

// A square of size by size pixels at four bytes each, row after row without padding. lsb_first
// carries the X server's image byte order, so the buffer can be sent without converting it.
struct Image {
    int size;
    bool lsb_first;
    std::vector<std::uint8_t> pixels;
};

// Pixels outside the square are dropped, so callers need not clip. Coverage runs from 0 to 255 and
// scales the colour towards black; nothing is blended with what the buffer holds. DIM's green of
// 200 at coverage 128 becomes 200 * 128 / 255 = 100.
void put_pixel(Image& image, int x, int y, Color color, unsigned coverage) {
    if (x < 0 || y < 0 || x >= image.size || y >= image.size)
        return;
    std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.size + x) * 4];
    const auto channel = [coverage](std::uint8_t c) {
        return static_cast<std::uint8_t>(c * coverage / 255);
    };
    const std::uint8_t r = channel(color.red), g = channel(color.green), b = channel(color.blue);
    // Both branches store the same 32-bit value, with red in bits 16 to 23, green in 8 to 15 and
    // blue in 0 to 7; only the byte order differs.
    if (image.lsb_first) {
        p[0] = b, p[1] = g, p[2] = r, p[3] = 0;
    } else {
        p[0] = 0, p[1] = r, p[2] = g, p[3] = b;
    }
}

// One line of text with its top at y: every glyph rendered once and kept for the line, so that
// a right-aligned line knows its ink's right edge before it is drawn.
void draw_line(Image& image, FT_Face face, const std::string& text, float px, float x, float y,
               bool align_right, Color color) {
    // x and y place the bitmap's top left corner relative to the start of the line; offset is
    // where its rows begin in the shared coverage array.
    struct Glyph {
        int x, y, width, height;
        std::size_t offset;
    };
    // Fixed arrays keep the line off the heap. Text past 16 glyphs, or past the point where the
    // coverage array is full, is left out.
    std::array<Glyph, 16> glyphs;
    std::array<std::uint8_t, 8192> coverage;
    std::size_t count = 0, used = 0;
    // FreeType takes the size in 64ths of a point, and at 72 dpi a point is one pixel: 13.5 px
    // becomes 864. The width of 0 means the same as the height.
    FT_Set_Char_Size(face, 0, std::lround(px * 64.0f), 72, 72);
    const float scale = px / static_cast<float>(face->units_per_EM);
    const float ascent = std::max(0.0f, std::ceil(static_cast<float>(face->ascender) * scale));
    float pen = 0.0f;
    for (const unsigned char c : text) {
        if (count == glyphs.size())
            break;
        const FT_UInt index = FT_Get_Char_Index(face, c);
        // Rendering without hinting or embedded bitmaps gives one coverage byte per pixel from the
        // outline. A glyph that fails to load is skipped and does not move the pen.
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER) !=
            0)
            continue;
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        const std::size_t bytes = std::size_t {bitmap.width} * bitmap.rows;
        if (used + bytes > coverage.size())
            break;
        // The face has a single glyph slot that the next load overwrites, so the bitmap is copied
        // out here. Going row by row drops any padding between pitch and width.
        for (unsigned row = 0; row < bitmap.rows; ++row)
            std::memcpy(&coverage[used + std::size_t {row} * bitmap.width],
                        bitmap.buffer + std::ptrdiff_t {row} * bitmap.pitch, bitmap.width);
        // bitmap_top counts upwards from the baseline while y grows downwards, so it is subtracted
        // from the ascent, which is the baseline's distance below the top of the line.
        glyphs[count++] = {static_cast<int>(pen) + face->glyph->bitmap_left,
                           static_cast<int>(ascent) - face->glyph->bitmap_top,
                           static_cast<int>(bitmap.width), static_cast<int>(bitmap.rows), used};
        used += bytes;
        // The linear advance is in 16.16 fixed point, hence the division by 65536. Rounding up
        // keeps the pen on whole pixels: 7.2 moves it by 8.
        pen += std::ceil(static_cast<float>(face->glyph->linearHoriAdvance) / 65536.0f);
    }
    // For a right-aligned line x comes in as the right edge. With x = 88.5 and a last glyph at 20
    // that is 7 wide, the line starts at 61.5 and the last ink column is 87.
    if (align_right && count > 0)
        x -= static_cast<float>(glyphs[count - 1].x + glyphs[count - 1].width);
    for (std::size_t i = 0; i < count; ++i) {
        const Glyph& g = glyphs[i];
        const int x0 = static_cast<int>(x + static_cast<float>(g.x));
        const int y0 = static_cast<int>(y + static_cast<float>(g.y));
        // Zero coverage is skipped because put_pixel overwrites: where two glyph boxes overlap,
        // the empty part of the later one would otherwise erase ink of the earlier one.
        for (int r = 0; r < g.height; ++r)
            for (int col = 0; col < g.width; ++col)
                if (const std::uint8_t v =
                        coverage[g.offset + static_cast<std::size_t>(r * g.width + col)];
                    v != 0)
                    put_pixel(image, x0 + col, y0 + r, color, v);
    }
}

// Powers of 1024, as the dock shows them.
std::string speed_text(double rate) {
    char text[32];
    // Written as a negation so that a NaN also ends up as "0". draw_face uses the same 0.5 limit
    // to pick the dim colour.
    if (!(rate >= 0.5))
        return "0";
    if (rate < 1024.0) {
        std::snprintf(text, sizeof text, "%uB", static_cast<unsigned>(rate));
        return text;
    }
    double v = rate / 1024.0;
    char unit = 'K';
    // At most two further divisions, and G is the last unit however large the value. 12897484
    // gives 12595.2 K, then 12.3 M, and prints as "12M".
    for (const char next : {'M', 'G'})
        if (v >= 1024.0) {
            v /= 1024.0;
            unit = next;
        }
    // From 100 up, K and M values are truncated, not rounded: 1048575 is 1023.999 K and shows as
    // "1023K", where rounding would give "1024K".
    if (v < 10.0)
        std::snprintf(text, sizeof text, "%.1f%c", v, unit);
    else if (v < 100.0 || unit == 'G')
        std::snprintf(text, sizeof text, "%.0f%c", v, unit);
    else
        std::snprintf(text, sizeof text, "%u%c", static_cast<unsigned>(v), unit);
    return text;
}

// The layout is laid down for a 128 pixel square and scaled by s. At size 96, s is 0.75, so the
// margin is 6, the text 13.5 px high, and the text edges lie at 7.5 and 88.5.
void draw_face(Image& image, FT_Face face, const std::string& interface, double rx, double tx) {
    const float s = static_cast<float>(image.size) / 128.0f;
    const int margin = static_cast<int>(8.0f * s);
    const float px = 18.0f * s;
    const float left = 2.0f * s + static_cast<float>(margin);
    const float right = static_cast<float>(image.size - margin) - 2.0f * s;
    // The buffer still holds the previous face, and drawing touches only inked pixels, so old
    // digits would show through without this.
    std::fill(image.pixels.begin(), image.pixels.end(), 0);
    draw_line(image, face, "NET", px, left, 6.0f * s, false, MAIN);
    // Only the first six bytes of the name are drawn: "enp0s31f6" appears as "enp0s3".
    draw_line(image, face, interface.substr(0, 6), px, right, 6.0f * s, true, DIM);
    for (int x = margin; x < image.size - margin; ++x)
        put_pixel(image, x, static_cast<int>(26.0f * s), DIM, 255);
    draw_line(image, face, "DN", px, left, 38.0f * s, false, DIM);
    draw_line(image, face, speed_text(rx), px, right, 38.0f * s, true, rx >= 0.5 ? MAIN : DIM);
    draw_line(image, face, "UP", px, left, 68.0f * s, false, DIM);
    draw_line(image, face, speed_text(tx), px, right, 68.0f * s, true, tx >= 0.5 ? MAIN : DIM);
    const int last = image.size - 1;
    for (int k = 0; k < 4; ++k) {
        for (int i = k; i <= last - k; ++i) {
            put_pixel(image, i, k, BEVEL[k][0], 255);
            put_pixel(image, k, i, BEVEL[k][0], 255);
        }
        // This second pass also covers the top right and bottom left corners, which the first pass
        // has already painted, so the bottom and right colour wins there. Swapping the loops would
        // change those corners.
        for (int i = k; i <= last - k; ++i) {
            put_pixel(image, i, last - k, BEVEL[k][1], 255);
            put_pixel(image, last - k, i, BEVEL[k][1], 255);
        }
    }
}

// Open, read, close; 0 for anything that is not a counter.
std::uint64_t read_counter(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return 0;
    // A 64-bit count has at most 20 digits, so one read takes in the whole number and its newline;
    // the last byte is kept for the terminator.
    char text[64];
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0)
        return 0;
    text[got] = '\0';
    return std::strtoull(text, nullptr, 10);
}

double seconds(const timespec& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The monotonic clock does not jump when the wall clock is set, so rates and sleeps stay right.
timespec now() {
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

// Waits for the server's answer, one round trip per call, and creates the atom if it does not
// exist yet. A failed request yields XCB_ATOM_NONE. The reply is the caller's to free.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t result = reply != nullptr ? reply->atom : xcb_atom_t {XCB_ATOM_NONE};
    std::free(reply);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: work_floor FONT [INTERFACE [SIZE]]\n");
        return 2;
    }
    const std::string interface = argc > 2 ? argv[2] : "lo";
    const int size = argc > 3 ? std::atoi(argv[3]) : 96;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[1], 0, &face) != 0) {
        std::fprintf(stderr, "work_floor: cannot load the font %s\n", argv[1]);
        return 1;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        std::fprintf(stderr, "work_floor: cannot connect to the X server (is DISPLAY set?)\n");
        return 1;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;

    // A window the way a dockapp makes one, so that Fluxbox takes it into its slit: withdrawn,
    // with itself as its icon window, and an input-only window inside it for the clicks.
    const xcb_window_t window = xcb_generate_id(connection);
    // The values must follow the order of the mask bits, back pixel before event mask.
    const std::uint32_t values[] = {screen->black_pixel,
                                    XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(connection, screen->root_depth, window, screen->root, 0, 0, size, size, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const xcb_gcontext_t gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, window, 0, nullptr);
    const xcb_window_t click = xcb_generate_id(connection);
    const std::uint32_t click_events = XCB_EVENT_MASK_BUTTON_PRESS;
    // The four pixel inset matches the bevel's width. An input-only window must have depth 0,
    // which XCB_COPY_FROM_PARENT is, and no border.
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, click, window, 4, 4, size - 8, size - 8, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &click_events);
    xcb_map_window(connection, click);
    // WM_CLASS holds two strings, instance and class, each with its own terminator: 10 + 10 = 20
    // bytes.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, 20, "workfloor\0WorkFloor\0");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, 10, "work_floor");
    // The flags mark the input field, the initial state and the window group as set. State 0 is
    // withdrawn, and the last field makes the window its own group leader.
    const std::uint32_t hints[9] = {0x43, 1, 0, 0, 0, 0, 0, 0, window};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS,
                        XCB_ATOM_WM_HINTS, 32, 9, hints);
    // The flags announce a minimum and a maximum size; both are set to the same square, which asks
    // the window manager not to resize it.
    const std::uint32_t size_hints[18] = {0x30,
                                          0,
                                          0,
                                          0,
                                          0,
                                          static_cast<std::uint32_t>(size),
                                          static_cast<std::uint32_t>(size),
                                          static_cast<std::uint32_t>(size),
                                          static_cast<std::uint32_t>(size)};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                        atom(connection, "WM_SIZE_HINTS"), 32, 18, size_hints);
    const xcb_atom_t delete_window = atom(connection, "WM_DELETE_WINDOW");
    // With this property the window manager asks for a close by a client message, which the event
    // loop looks for, instead of cutting the connection.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "WM_PROTOCOLS"),
                        XCB_ATOM_ATOM, 32, 1, &delete_window);
    // Mapped only after the properties are set, since a window manager reads them when the window
    // appears.
    xcb_map_window(connection, window);
    xcb_flush(connection);

    Image image {size, setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST,
                 std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 4)};
    const std::string rx_path = "/sys/class/net/" + interface + "/statistics/rx_bytes";
    const std::string tx_path = "/sys/class/net/" + interface + "/statistics/tx_bytes";
    // These readings are only the baseline; both rates stay 0 until the first two seconds have
    // passed.
    std::uint64_t rx = read_counter(rx_path), tx = read_counter(tx_path);
    timespec last = now();
    double rx_rate = 0.0, tx_rate = 0.0;
    bool first = true;
    while (true) {
        bool redraw = first;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            // The top bit marks events sent by another client, as a window manager's close message
            // is; without the mask that message would not match its type.
            const std::uint8_t type = event->response_type & 0x7f;
            // A count of 0 marks the last of a run of expose events, so one uncovering leads to
            // one redraw.
            if (type == XCB_EXPOSE && reinterpret_cast<xcb_expose_event_t*>(event)->count == 0)
                redraw = true;
            const bool closed =
                type == XCB_DESTROY_NOTIFY ||
                (type == XCB_CLIENT_MESSAGE &&
                 reinterpret_cast<xcb_client_message_event_t*>(event)->data.data32[0] ==
                     delete_window);
            std::free(event);
            if (closed)
                return 0;
        }
        if (xcb_connection_has_error(connection) != 0)
            return 0; // the server went away: the run is over
        if (seconds(now()) - seconds(last) >= 2.0) {
            const std::uint64_t new_rx = read_counter(rx_path), new_tx = read_counter(tx_path);
            // Divides by the time really passed, as passes come only about every 200 ms: 4100
            // bytes in 2.05 s is 2000 a second, shown as "2.0K".
            const double elapsed = seconds(now()) - seconds(last);
            // A counter that went backwards, after a reset or a failed read, gives a rate of 0
            // where the unsigned subtraction would wrap to a huge number.
            rx_rate = static_cast<double>(new_rx > rx ? new_rx - rx : 0) / elapsed;
            tx_rate = static_cast<double>(new_tx > tx ? new_tx - tx : 0) / elapsed;
            rx = new_rx, tx = new_tx;
            last = now();
            redraw = true;
        }
        if (redraw) {
            draw_face(image, face, interface, rx_rate, tx_rate);
            xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, size, size, 0, 0, 0,
                          screen->root_depth, image.pixels.size(), image.pixels.data());
            xcb_flush(connection);
        }
        first = false;
        // 200 ms from the end of the pass, as the dock sleeps.
        timespec wake = now();
        wake.tv_nsec += 200L * 1000 * 1000;
        // Carries whole seconds over, since the nanoseconds must stay below 1000000000: 0.9 s plus
        // 0.2 s becomes one second more and 100000000 ns.
        wake.tv_sec += wake.tv_nsec / 1000000000L;
        wake.tv_nsec %= 1000000000L;
        // The wake time is absolute, so a sleep broken by a signal is resumed towards the same
        // moment and does not grow longer.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
        }
    }
}
