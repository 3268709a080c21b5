# shellcheck shell=bash
# shellcheck disable=SC2034 # isolate_where and isolate_enter are read by the scripts that source this
# A network namespace of a program's own for the benchmarks: its loopback carries only what the
# benchmark itself sends, so that an idle figure is idle and every program watches an interface
# that no other program shares. sysfs is mounted afresh in a mount namespace of its own, so
# that /sys/class/net shows the namespace's interfaces; /proc/net follows the namespace by
# itself. The loopback is brought up, so that traffic sent into the namespace counts.
#
#   isolate_init              sets isolate (a prefix for a command line: the program keeps its
#                             pid) and isolate_where (words for the output); where namespaces
#                             are not permitted, isolate is empty and isolate_where says so
#   isolate_enter_prefix PID  sets isolate_enter, a prefix for a command line that runs it in
#                             the network namespace of the isolated program PID (empty where
#                             isolate is)

isolate=()
isolate_where=""

isolate_init() {
  # shellcheck disable=SC2016 # the inner shell expands "$@"
  isolate=(unshare --net --mount sh -c 'ip link set lo up && mount -t sysfs sysfs /sys && exec "$@"' sh)
  if "${isolate[@]}" true 2>/dev/null; then
    isolate_where="a network namespace of its own"
  else
    isolate=()
    isolate_where="the machine's loopback, which may not be idle (no permission for a network namespace)"
  fi
}

isolate_enter=()
isolate_enter_prefix() {
  isolate_enter=()
  if ((${#isolate[@]} > 0)); then
    isolate_enter=(nsenter --net="/proc/$1/ns/net")
  fi
}
