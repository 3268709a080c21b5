// The run mode's start-up order: interface, background, font, reaping, window, sampler, loop.
#include "control/run_dock.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/descriptors.hpp"
#include "control/event_loop.hpp"
#include "control/processes.hpp"
#include "netstat/interface.hpp"

Result<int> run_dock(Settings settings, const Arguments& args, const ProcessInputs& inputs) {
    // The interface is checked before detaching, so that a wrong name is reported in the
    // foreground; everything after the fork happens in the background child.
    const std::optional<std::string> interface = resolve_interface(
        settings.startup.interface, settings.live.quiet, inputs.proc_root, inputs.sys_root);
    if (!interface)
        return 1;
    if (settings.startup.background)
        detach(settings.live.quiet);

    const auto size = static_cast<std::uint16_t>(settings.startup.size);
    Result<FontFace> font = load_font(settings.startup.font, settings.live.quiet, inputs);
    if (!font)
        return font.error();
    // The font probe was the last child waited for; a click command is the next one started.
    hand_reaping_to_kernel();
    Result<DockWindow> dock = open_dock_window(size, inputs);
    if (!dock)
        return dock.error();
    RateSampler sampler = RateSampler::create(*interface, inputs.sys_root);
    if (!settings.live.quiet)
        print_err("wireGauge: running (" + std::to_string(size) + "x" + std::to_string(size) +
                  ")\n");
    Framebuffer framebuffer = Framebuffer::create(size, size, dock.value().lsb_first);

    DockState state {{settings.startup, std::move(settings.live),
                      LastLoadedStartup(std::move(settings.startup))},
                     args,
                     inputs,
                     std::move(sampler),
                     std::move(framebuffer),
                     std::move(font).value(),
                     std::move(dock).value()};
    if (Result<void> ran = run_event_loop(state); !ran)
        return ran.error();
    return 0;
}
