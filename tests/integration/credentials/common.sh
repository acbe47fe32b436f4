# Shared by the credential integration tests: a private home and checks on the probe's answers.
# Expects $probe, the credential_probe binary.

fails=0

# A temporary home with every XDG folder inside it, so nothing of the user's is touched.
make_private_home() {
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  export HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/.local/share" XDG_CONFIG_HOME="$tmp/home/.config" \
    XDG_CACHE_HOME="$tmp/home/.cache" XDG_STATE_HOME="$tmp/home/.local/state" XDG_RUNTIME_DIR="$tmp/run"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$tmp/logs"
  chmod 700 "$XDG_RUNTIME_DIR"
}

# probe LABEL ARGS...: runs the probe as a process of its own; its answers land in $answers.
probe() {
  local label=$1; shift
  # Ask libsecret for its file backend: the store must ignore that and talk to the service only.
  answers=$(SECRET_BACKEND=file "$probe" "$@" 2>>"$tmp/logs/probe.stderr") || {
    echo "FAIL $label: probe exited with $?" >&2; fails=$((fails + 1)); answers=""; }
}

# expect LABEL EXPECTED...: compares the answers of the last probe, one JSON line each.
expect() {
  local label=$1; shift
  local wanted
  wanted=$(printf '%s\n' "$@")
  if [ "$answers" = "$wanted" ]; then
    echo "ok   $label"
  else
    echo "FAIL $label" >&2
    echo "  expected: $wanted" >&2
    echo "  got:      $answers" >&2
    fails=$((fails + 1))
  fi
}

# never_in_clear LABEL TEXT: TEXT appears in no file of the private home and not on the probe's stderr.
never_in_clear() {
  local label=$1 text=$2
  if grep -rqF -- "$text" "$tmp/home" "$tmp/run" "$tmp/logs" 2>/dev/null; then
    echo "FAIL $label: the token is readable in $(grep -rlF -- "$text" "$tmp/home" "$tmp/run" "$tmp/logs" | head -n1)" >&2
    fails=$((fails + 1))
  else
    echo "ok   $label"
  fi
}

null='{"value":null}'
value() { printf '{"value":"%s"}' "$1"; }
error() { printf '{"error":"%s"}' "$1"; }
unavailable=$(error "Secure credential store unavailable: No default store has been set, so cannot search or create entries")
invalid=$(error "Invalid Wrenlow controller credential.")
