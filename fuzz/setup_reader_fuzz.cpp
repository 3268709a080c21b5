// Connection setups: any bytes are read without a read past their end (AddressSanitizer
// watches), and a setup is whole or refused: a screen that reads well means every screen
// before it does, its maximum request length (16 bits at byte 26) is at least 4096, and bytes
// after the announced length change nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "x11dock/setup_reader.hpp"

namespace {

bool same(const Result<ScreenSetup>& a, const Result<ScreenSetup>& b) {
    if (a.ok() != b.ok())
        return false;
    if (!a.ok())
        return a.error().message == b.error().message;
    const ScreenSetup& x = a.value();
    const ScreenSetup& y = b.value();
    return x.root == y.root && x.root_visual == y.root_visual && x.black_pixel == y.black_pixel &&
           x.width == y.width && x.height == y.height && x.root_depth == y.root_depth &&
           x.lsb_first == y.lsb_first && x.bits_per_pixel == y.bits_per_pixel &&
           x.visual_class == y.visual_class && x.red_mask == y.red_mask &&
           x.green_mask == y.green_mask && x.blue_mask == y.blue_mask;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    bool earlier_ok = true;
    for (unsigned screen = 0; screen < 4; ++screen) {
        const Result<ScreenSetup> read = read_setup(bytes, screen);
        if (read.ok() && !earlier_ok)
            std::abort();
        std::uint16_t maximum_request_length = 0;
        if (read.ok())
            std::memcpy(&maximum_request_length, bytes.data() + 26, 2);
        if (read.ok() && maximum_request_length < 4096)
            std::abort();
        earlier_ok = read.ok();
        // A copy of its own, so that AddressSanitizer sees the end of what was given.
        const std::string longer = std::string(bytes) + std::string(64, '\xff');
        const bool cut_short =
            !read.ok() && (read.error().message.find("its header") != std::string::npos ||
                           read.error().message.find("its length") != std::string::npos);
        if (!cut_short && !same(read, read_setup(longer, screen)))
            std::abort();
    }
    return 0;
}
