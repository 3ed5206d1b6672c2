# Helpers for the test scripts that start a server or a relay in the background (sourced).

# start_logged LOG COMMAND...: starts COMMAND in the background, its output in LOG, and sets
# started_pid. The log is made before the start: the child opens a redirection only after the fork,
# and a wait that reads the log at once must find it empty, not missing.
start_logged() {
  local log="$1"
  shift
  : >"$log"
  "$@" >>"$log" 2>&1 &
  started_pid=$!
}

# port_in LOG PATTERN [PID]: the first match of PATTERN (sed -E, one group) in LOG, waiting up to 5 s
# for it and no longer than PID lives; empty when it never came.
port_in() {
  local log="$1" pattern="$2" pid="${3:-}" port=""
  for _ in $(seq 100); do
    port="$(sed -nE "$pattern" "$log" | head -n1)"
    [ -n "$port" ] && break
    [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null && break
    sleep 0.05
  done
  echo "$port"
}
