# shellcheck shell=bash
# A private X session for runs without a display: Xvfb on a free display number, Fluxbox with
# its slit, loopback traffic for the dock to show, and a teardown that stops everything the
# session started whatever happens. Sourced by scripts/run_headless, scripts/make_pictures and
# the benchmarks in bench/.
#
#   headless_start WIDTHxHEIGHT [INIT_LINES]  Xvfb and Fluxbox (extra lines for its init file);
#                                             sets DISPLAY and the traps that call headless_stop
#   headless_start_xvfb WIDTHxHEIGHT          Xvfb alone, for runs that need no window manager;
#                                             sets DISPLAY, headless_xvfb_pid and the traps
#   headless_spawn COMMAND...                 a child in a process group of its own; $! is its
#                                             pid, the program's own once setsid has run
#   headless_stop_group PID                   stops one spawned group before the session ends
#   headless_start_traffic TOOL SECONDS       loopback traffic from TOOL (a built loopback_traffic)
#   headless_wait_for_docks COUNT             until COUNT docks sit in the slit
#   headless_capture_docks TOOL OUTPUT MARGIN the docks' part of the screen as a PNG file
#   headless_stop                             stops every dock that left its group and every
#                                             other group at once, then Fluxbox, then the X
#                                             server, and removes the session's temporary folder
#
# Each group is sent TERM once: Fluxbox 1.3.5 crashes when a second TERM arrives while it is
# already exiting, and its TERM handler can hang in XSync when a client it manages goes at the
# same time, so it goes after the programs it manages. A program of ours that ends by another
# signal than the TERM it was sent, or that is still there at the deadline and is killed, is
# named on standard error.

headless_dir=""
headless_groups=()
headless_xvfb_pid=""
headless_wm_pid=""
declare -A headless_names=()

headless_fail() {
  echo "${0##*/}: $*" >&2
  exit 1
}

# Started with setsid from a shell without job control, the child leads a new group whose id
# is its pid; signalling the pid as well covers the moment before setsid has run.
headless_spawn() {
  setsid "$@" &
  headless_groups+=("$!")
  headless_names[$!]=${1##*/}
}

headless_running() {
  kill -0 -- "-$1" 2>/dev/null || kill -0 "$1" 2>/dev/null
}

# One signal to a group, or to the pid alone in the moment before setsid has made the group:
# the leader is in its group, so signalling both would reach it twice.
headless_signal() {
  kill "-$1" -- "-$2" 2>/dev/null || kill "-$1" "$2" 2>/dev/null || true
}

# TERM to every group given, one deadline for all of them to go, then KILL to whatever is
# left: a busy machine slows every process down alike, so one shared wait ends the teardown
# in the time the slowest one takes, not in their sum. A child of this shell that ended by
# another signal than TERM, and any group that had to be killed, is named.
headless_stop_groups() {
  local deadline=$((SECONDS + 15)) pid running status name
  (($# > 0)) || return 0
  for pid in "$@"; do
    headless_signal TERM "$pid"
  done
  while ((SECONDS < deadline)); do
    running=""
    for pid in "$@"; do
      if headless_running "$pid"; then
        running=$pid
        break
      fi
    done
    [[ -n $running ]] || break
    sleep 0.1
  done
  for pid in "$@"; do
    name=${headless_names[$pid]:-pid $pid}
    if headless_running "$pid"; then
      echo "${0##*/}: $name (pid $pid) did not end within 15 s of TERM: killed" >&2
      headless_signal KILL "$pid"
    fi
    # The status of a child of this shell; 127 for any other process.
    status=0
    wait "$pid" 2>/dev/null || status=$?
    if ((status > 128 && status - 128 != $(kill -l TERM) && status - 128 != $(kill -l KILL))); then
      echo "${0##*/}: $name (pid $pid) ended by SIG$(kill -l "$status"), not by the TERM it was sent" >&2
    fi
    unset "headless_names[$pid]"
  done
}

# Stops one spawned group before the session ends.
headless_stop_group() {
  local pid=$1 j kept=()
  headless_stop_groups "$pid"
  for j in "${headless_groups[@]}"; do
    [[ $j == "$pid" ]] || kept+=("$j")
  done
  headless_groups=("${kept[@]}")
}

# A dock set to background forks a child that starts a session of its own, so it is in none
# of the session's groups; every program the session starts inherits its marker, which finds
# such a dock again. Only shell builtins read /proc: a command per process would take
# seconds on a busy machine.
headless_escaped_docks=()
headless_find_escaped_docks() {
  local environ pid comm entry entries
  headless_escaped_docks=()
  [[ -n "$headless_dir" ]] || return 0
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    read -r comm 2>/dev/null <"/proc/$pid/comm" || continue
    [[ $comm == wireGauge ]] || continue
    mapfile -d '' entries 2>/dev/null <"$environ" || continue
    for entry in "${entries[@]}"; do
      if [[ $entry == "WIREGAUGE_HEADLESS_SESSION=$headless_dir" ]]; then
        headless_escaped_docks+=("$pid")
        break
      fi
    done
  done
}

# Every client at once, then the window manager, then the X server: the docks go before the
# server they draw on and print no error about a lost connection, and Fluxbox has no client
# leaving while it exits.
headless_stop() {
  local pid clients=()
  headless_find_escaped_docks
  clients=("${headless_escaped_docks[@]}")
  for pid in "${headless_groups[@]}"; do
    [[ $pid == "$headless_xvfb_pid" || $pid == "$headless_wm_pid" ]] || clients+=("$pid")
  done
  headless_stop_groups "${clients[@]}"
  if [[ -n "$headless_wm_pid" ]]; then
    headless_stop_groups "$headless_wm_pid"
  fi
  if [[ -n "$headless_xvfb_pid" ]]; then
    headless_stop_groups "$headless_xvfb_pid"
  fi
  headless_groups=()
  headless_xvfb_pid=""
  headless_wm_pid=""
  if [[ -n "$headless_dir" ]]; then
    rm -rf -- "$headless_dir"
    headless_dir=""
  fi
}

# A sleep that a signal interrupts at once: bash runs its traps only between commands.
headless_sleep() {
  sleep "$1" &
  wait "$!"
}

# Polls a command every tenth of a second until it succeeds or the given seconds have passed
# by the clock (a busy machine makes each poll slower, not the deadline later).
headless_poll() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    headless_sleep 0.1
  done
}

headless_display_known() {
  [[ -s "$headless_dir/display" ]]
}

# Where the session starts looking for a display: above a desktop's own displays.
headless_first_display=500

# A display no server holds, by the rule the tests keep (tests/support/free_display.hpp): no
# socket file and no lock file (a dangling link counts), and no abstract socket of that name,
# which a server whose /tmp is its own (a container, a chroot, a service with PrivateTmp) still
# shares with us. /proc/net/unix shows an abstract name with a leading @. Xvfb's own search
# (-displayfd without a number) minds neither file.
headless_display_free() {
  local number=$1 path
  for path in "/tmp/.X11-unix/X$number" "/tmp/.X$number-lock"; do
    [[ -e $path || -L $path ]] && return 1
  done
  ! grep -q -- " @/tmp/.X11-unix/X$number\$" /proc/net/unix
}

# Xvfb has told its display number, or has ended.
headless_xvfb_settled() {
  headless_display_known || ! kill -0 "$headless_xvfb_pid" 2>/dev/null
}

headless_start_xvfb() {
  local geometry=$1 number=$headless_first_display deadline=$((SECONDS + 15))
  trap headless_stop EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  command -v Xvfb >/dev/null || headless_fail "Xvfb is missing: run scripts/setup"
  headless_dir=$(mktemp -d "${TMPDIR:-/tmp}/wiregauge-headless.XXXXXX")
  export WIREGAUGE_HEADLESS_SESSION=$headless_dir
  # The check and the start are two steps: a display that another server takes in between
  # makes Xvfb end with its own words, and the session goes on to the next free one.
  while :; do
    until headless_display_free "$number"; do
      number=$((number + 1))
    done
    # Xvfb writes the number down once it takes connections.
    headless_spawn Xvfb ":$number" -displayfd 3 -screen 0 "${geometry}x24" -nolisten tcp \
      -noreset 3>"$headless_dir/display" </dev/null >/dev/null 2>"$headless_dir/xvfb.log"
    # shellcheck disable=SC2034 # for the benchmarks, which measure the server too
    headless_xvfb_pid=$!
    headless_poll $((deadline - SECONDS)) headless_xvfb_settled || break
    headless_display_known && break
    grep -q -e "Server is already active for display" \
      -e "Cannot establish any listening sockets" "$headless_dir/xvfb.log" || break
    headless_stop_group "$headless_xvfb_pid"
    number=$((number + 1))
  done
  headless_display_known ||
    headless_fail "Xvfb did not start on :$number: $(tail -n 3 "$headless_dir/xvfb.log")"
  DISPLAY=":$(head -n 1 "$headless_dir/display")"
  export DISPLAY
  unset XAUTHORITY
}

headless_start() {
  local geometry=$1 fluxbox_init=${2:-}
  command -v fluxbox >/dev/null || headless_fail "fluxbox is missing: run scripts/setup"
  command -v xdotool >/dev/null || headless_fail "xdotool is missing: run scripts/setup"
  headless_start_xvfb "$geometry"
  mkdir -p "$headless_dir/home/.fluxbox"
  # A plain black desktop: with no wallpaper program installed, Fluxbox's fbsetbg would put
  # up a message window asking for one, so the session gets an fbsetbg that does nothing.
  mkdir -p "$headless_dir/bin"
  printf '#!/bin/sh\nexit 0\n' >"$headless_dir/bin/fbsetbg"
  chmod +x "$headless_dir/bin/fbsetbg"
  # Fluxbox's own default stretches the toolbar across a small screen, over the slit;
  # at half the width it leaves room beside it for the largest dock.
  # No clock on it, so that pictures made again differ only where the dock does.
  printf '%s\n' "session.screen0.toolbar.widthPercent: 50" \
    "session.screen0.toolbar.tools: iconbar, prevworkspace, workspacename, nextworkspace" \
    "session.screen0.slit.placement: RightBottom" "$fluxbox_init" \
    >"$headless_dir/home/.fluxbox/init"

  HOME="$headless_dir/home" PATH="$headless_dir/bin:$PATH" headless_spawn fluxbox \
    </dev/null >/dev/null 2>"$headless_dir/fluxbox.log"
  headless_wm_pid=$!
  headless_poll 15 headless_window_manager_running ||
    headless_fail "Fluxbox did not start on $DISPLAY: $(tail -n 3 "$headless_dir/fluxbox.log")"
}

# Fluxbox announces its desktops once it manages the screen.
headless_window_manager_running() {
  xdotool get_num_desktops >/dev/null 2>&1
}

headless_docks() {
  xdotool search --onlyvisible --name '^wireGauge$' 2>/dev/null || true
}

# A dock becomes visible only once Fluxbox has taken it into the slit.
headless_docks_shown() {
  [[ $(headless_docks | wc -l) -ge $1 ]]
}

headless_wait_for_docks() {
  headless_poll 15 headless_docks_shown "$1"
}

# Loopback traffic for the given seconds at 1.3 MB/s, so the docks show live speeds; the
# rate keeps clear of a step of the speed text, so pictures made again match.
headless_start_traffic() {
  local tool=$1 seconds=$2
  headless_spawn "$tool" 1300000 "$seconds" </dev/null
}

# Saves the part of the screen that holds every dock, with a margin of the given pixels
# (cut at the screen's edges), as a PNG file.
headless_capture_docks() {
  # xdotool's --shell output sets WINDOW and SCREEN too.
  # shellcheck disable=SC2034
  local tool=$1 output=$2 margin=$3 window X Y WIDTH HEIGHT SCREEN WINDOW
  local left=100000 top=100000 right=0 bottom=0 screen_width screen_height
  read -r screen_width screen_height < <(xdotool getdisplaygeometry)
  for window in $(headless_docks); do
    eval "$(xdotool getwindowgeometry --shell "$window")"
    left=$((X < left ? X : left))
    top=$((Y < top ? Y : top))
    right=$((X + WIDTH > right ? X + WIDTH : right))
    bottom=$((Y + HEIGHT > bottom ? Y + HEIGHT : bottom))
  done
  ((right > 0)) || headless_fail "no dock to capture"
  left=$((left > margin ? left - margin : 0))
  top=$((top > margin ? top - margin : 0))
  right=$((right + margin < screen_width ? right + margin : screen_width))
  bottom=$((bottom + margin < screen_height ? bottom + margin : screen_height))
  "$tool" "$output" "$left" "$top" "$((right - left))" "$((bottom - top))"
}
