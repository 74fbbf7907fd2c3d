# Sourced by the end-to-end sessions: the show's window on the X server.
# Prints the id of the show's visible window once it exists (within 60 s);
# nothing, and status 1, when it never appears.
show_window() {
    local wid=""
    for _ in $(seq 1 600); do
        wid=$(xdotool search --onlyvisible --name '^Zantor - Norix 1999$' 2>/dev/null | tail -n 1 || true)
        [ -n "$wid" ] && break
        sleep 0.1
    done
    [ -n "$wid" ] || return 1
    echo "$wid"
}
