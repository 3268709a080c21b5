# The hardening a Debian package's binary is expected to carry, for an optimised build that gets
# no flags from its packager. A packager's own flags (CXXFLAGS and LDFLAGS, or CMAKE_CXX_FLAGS and
# CMAKE_EXE_LINKER_FLAGS, from dpkg-buildflags for example) already say what they want, so
# nothing is added to them. Sanitizer and fuzz builds stay as they are: fortified functions hide
# faults from AddressSanitizer.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

# WIREGAUGE_HARDENING tells the package test what to hold the binary to: "sanitized", "hardened"
# (by us or by the packager's flags, which are expected to harden) or "unhardened".
if(WIREGAUGE_SANITIZE OR WIREGAUGE_FUZZ)
    set(WIREGAUGE_HARDENING sanitized)
    return()
endif()
if(NOT CMAKE_CXX_FLAGS STREQUAL "" OR NOT CMAKE_EXE_LINKER_FLAGS STREQUAL "")
    set(WIREGAUGE_HARDENING hardened)
    return()
endif()

# Fortified functions need the optimiser, so a Debug build (-O0) goes without them all
# (`optimised` is set by the top-level CMakeLists.txt).
set(WIREGAUGE_HARDENING "$<IF:${optimised},hardened,unhardened>")
add_compile_definitions("$<${optimised}:_FORTIFY_SOURCE=2>")
# Each flag only where this compiler and linker know it: -fcf-protection exists on x86 alone.
foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "WIREGAUGE_HAS${flag}" known)
    check_cxx_compiler_flag(${flag} ${known})
    if(${known})
        add_compile_options("$<${optimised}:${flag}>")
    endif()
endforeach()
foreach(flag -Wl,-z,relro -Wl,-z,now)
    string(MAKE_C_IDENTIFIER "WIREGAUGE_HAS${flag}" known)
    check_linker_flag(CXX ${flag} ${known})
    if(${known})
        add_link_options("$<${optimised}:${flag}>")
    endif()
endforeach()
