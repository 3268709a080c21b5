# shellcheck shell=bash
# The test command's two build trees. They are its own, apart from build/, which belongs to the
# developer: a tree's cache keeps the flags it was configured with, and a later
# "cmake -S . -B build" by hand would inherit the packager's flags. Sourced by scripts/check
# and scripts/soak, so that the soak runs what the test command built.
CHECK_TREE=build-check
CHECK_SANITIZE_TREE=build-check-sanitize

# A Release build with the flags a Debian packager uses and warnings left as warnings (the
# build a user or a distribution makes).
configure_check_tree() {
  # All of Debian's hardening, bindnow included, as the package's lintian test expects.
  local -x DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cmake -S . -B "$CHECK_TREE" -DCMAKE_BUILD_TYPE=Release -DWIREGAUGE_WERROR=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
}

# AddressSanitizer and UndefinedBehaviorSanitizer, with warnings as errors.
configure_check_sanitize_tree() {
  cmake -S . -B "$CHECK_SANITIZE_TREE" -DCMAKE_BUILD_TYPE=Debug -DWIREGAUGE_SANITIZE=ON \
    -DWIREGAUGE_WERROR=ON >/dev/null
}
