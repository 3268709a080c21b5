// Font files: whatever bytes FreeType accepts as a scalable font, the whole face can be drawn
// from them at each dock size without a fault.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

#include "base/descriptors.hpp"
#include "render/face.hpp"

namespace {

// The input as the program meets a font: a mapped file. A memory file keeps the disk out of
// every run.
Result<MappedFile> mapped_input(const std::uint8_t* data, std::size_t size) {
    const UniqueFd fd(::memfd_create("font", MFD_CLOEXEC));
    if (!fd)
        return Error::os(errno, "memfd_create");
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (Result<void> written = write_all(fd.get(), bytes, "font"); !written)
        return written.error();
    return MappedFile::map(fd.get(), size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > MAX_FONT_FILE_BYTES)
        return 0;
    Result<MappedFile> file = mapped_input(data, size);
    if (!file)
        return 0;
    const Result<FontFace> font = parse_font(std::move(file).value());
    if (!font)
        return 0;
    RateSampler sampler;
    sampler.interface = "enp0s31f6";
    sampler.rx_rate = 1048575.0;
    sampler.tx_rate = 12897484.0;
    for (const std::uint32_t side : {64u, 96u, 128u}) {
        Framebuffer framebuffer = Framebuffer::create(side, side, true);
        draw_face(framebuffer, font.value(), LiveSettings {.theme = "zenburn"}, sampler);
    }
    return 0;
}
