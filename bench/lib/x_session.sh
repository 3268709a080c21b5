# shellcheck shell=bash
# A private X session for the benchmarks: Xvfb on a display number it picks itself, optionally
# with Fluxbox. Source it, call x_session_start, and call x_session_stop from the EXIT trap.
#
#   x_session_start WORKDIR [fluxbox]   sets X_DISPLAY (":N"), X_SERVER_PID and X_WM_PID

X_DISPLAY='' X_SERVER_PID='' X_WM_PID=''

x_session_start() {
  local work=$1 number
  mkfifo "$work/display"
  # Xvfb writes its display number once it accepts connections.
  Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
  X_SERVER_PID=$!
  read -r -t 15 number <"$work/display" || { echo "x_session: Xvfb did not start" >&2; return 1; }
  X_DISPLAY=":$number"
  if [[ "${2:-}" == fluxbox ]]; then
    mkdir -p "$work/fluxbox-home"
    HOME="$work/fluxbox-home" DISPLAY="$X_DISPLAY" fluxbox >/dev/null 2>&1 &
    X_WM_PID=$!
    sleep 2 # Fluxbox sets up its slit before the docks arrive
    kill -0 "$X_WM_PID" 2>/dev/null || { echo "x_session: Fluxbox did not start" >&2; return 1; }
  fi
}

x_session_stop() {
  [[ -n "$X_WM_PID" ]] && kill "$X_WM_PID" 2>/dev/null
  [[ -n "$X_SERVER_PID" ]] && kill "$X_SERVER_PID" 2>/dev/null
  X_WM_PID='' X_SERVER_PID=''
  return 0
}
