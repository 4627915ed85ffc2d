# shellcheck shell=bash
# A Firebird 3 server of one run: sourced by scripts/test. Never the system's service, its
# configuration or its security database.
#
#   fb_reclaim LINK       stops a server left at LINK by an interrupted run, and removes a folder of it
#                         that lay outside (under /tmp)
#   fb_start DIR          makes in DIR (or, when the firebird user cannot reach DIR, in a folder of /tmp
#                         linked from DIR) the server's configuration, a security database whose SYSDBA
#                         has a new password, and its lock, temporary and database folders; starts the
#                         server on 127.0.0.1 and a free port. Sets fb_dir, fb_port, fb_password and
#                         fb_data (the folder where the server makes database files).
#   fb_stop_started RUN   stops the server of fb_start and removes its /tmp folder (not one under RUN)
#   fb_as CMD...          runs CMD as the server's user

# shellcheck source-path=SCRIPTDIR source=ports.sh
source "$(dirname "${BASH_SOURCE[0]}")/ports.sh"

# shellcheck disable=SC2034 # the scripts that source this read them
{
    fb_dir=
    fb_port=
    fb_password=
    fb_data=
}
fb_server=
fb_system=

# As root the server runs as the firebird user, as the system's would; anyone else runs it themselves.
fb_as() {
    if ((EUID == 0)); then runuser -u firebird -- "$@"; else "$@"; fi
}

# The installed server and the system's Firebird folder (messages, plugins, character sets), found from
# the packages that installed them.
fb_find_installed() {
    local intl
    fb_server=$(dpkg-query -L firebird3.0-server 2>/dev/null | grep -m1 '/sbin/firebird$') || true
    intl=$(dpkg-query -L firebird3.0-server-core 2>/dev/null | grep -m1 '/intl/libfbintl\.so$') || true
    if [[ ! -x $fb_server || ! -f $intl ]]; then
        echo "the Firebird server is not installed (firebird3.0-server)" >&2
        return 1
    fi
    fb_system=$(dirname "$(dirname "$intl")")
}

# The pid of the server of a run folder, while it runs: the process that its pid file names, if that
# process has the folder's configuration.
fb_pid_of() {
    local dir=$1 pid
    [[ -f $dir/server.pid ]] || return 1
    pid=$(<"$dir/server.pid")
    [[ $pid =~ ^[0-9]+$ && -r /proc/$pid/environ ]] || return 1
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "FIREBIRD=$dir/root" || return 1
    echo "$pid"
}

fb_stop_dir() {
    local dir=$1 pid
    pid=$(fb_pid_of "$dir") || return 0
    # SIGTERM to the server itself: it shuts down at once (through runuser it would take 2 s).
    kill -TERM "$pid" 2>/dev/null || return 0
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null || true
}

fb_reclaim() {
    local link=$1
    if [[ -e $link ]]; then
        fb_stop_dir "$(readlink -f "$link")"
        [[ -L $link ]] && rm -rf "$(readlink -f "$link")"
    fi
    return 0
}

fb_stop_started() {
    local run=$1
    if [[ -n $fb_dir ]]; then
        fb_stop_dir "$fb_dir"
        # A folder outside the run is not left behind.
        [[ $fb_dir == "$run"/* ]] || rm -rf "$fb_dir"
    fi
    return 0
}

# firebird.conf of the run's server; the port comes with the start.
fb_write_conf() {
    local port=${1:-}
    {
        echo "SecurityDatabase = $fb_dir/root/security.fdb"
        if [[ -n $port ]]; then
            echo "RemoteServicePort = $port"
            echo "RemoteBindAddress = 127.0.0.1"
        fi
    } >"$fb_dir/root/firebird.conf"
}

fb_start() {
    local dir=$1 owner port pid job env
    fb_find_installed || return 1
    fb_dir=$dir
    owner=$(id -un)
    ((EUID == 0)) && owner=firebird
    mkdir -p "$fb_dir"
    chown "$owner": "$fb_dir"
    if ! fb_as test -w "$fb_dir"; then
        rmdir "$fb_dir"
        fb_dir=$(mktemp -d /tmp/trasvold-fb.XXXXXX)
        chown "$owner": "$fb_dir"
        chmod 755 "$fb_dir"
        ln -s "$fb_dir" "$dir"
    fi
    fb_data=$fb_dir/data
    # root is the server's own folder (FIREBIRD). The character sets' library must be a copy: through
    # a link the server finds no character set.
    mkdir -p "$fb_dir/root/intl" "$fb_dir/lock" "$fb_dir/tmp" "$fb_data"
    ln -s "$fb_system/plugins.conf" "$fb_system/firebird.msg" "$fb_dir/root/"
    cp "$fb_system/intl/libfbintl.so" "$fb_system/intl/fbintl.conf" "$fb_dir/root/intl/"
    cat >"$fb_dir/root/databases.conf" <<EOF
# The server's own security database: no client opens it.
$fb_dir/root/security.fdb = $fb_dir/root/security.fdb
{
    RemoteAccess = false
}
EOF
    fb_write_conf
    chown -R "$owner": "$fb_dir"
    env=(env "FIREBIRD=$fb_dir/root" "FIREBIRD_LOCK=$fb_dir/lock" "FIREBIRD_TMP=$fb_dir/tmp")

    # Made embedded, before the server starts: SYSDBA with a password of this run.
    fb_password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
    printf "CREATE DATABASE '%s' USER 'SYSDBA';\nCREATE USER SYSDBA PASSWORD '%s' USING PLUGIN Srp;\nCOMMIT;\n" \
        "$fb_dir/root/security.fdb" "$fb_password" |
        fb_as "${env[@]}" isql-fb -q -b >"$fb_dir/security.log" 2>&1 ||
        { cat "$fb_dir/security.log" >&2; return 1; }

    # A free port of its own: not the usual 3050, none another program listens on.
    fb_port=
    for _ in 1 2 3 4 5 6 7 8; do
        port=$((20000 + RANDOM % 40000))
        listening_ports | grep -qx "$port" && continue
        fb_write_conf "$port"
        rm -f "$fb_dir/server.pid"
        # shellcheck disable=SC2016 # $$ is the shell that becomes the server
        fb_as "${env[@]}" sh -c 'echo $$ >"$0/server.pid"; exec "$1"' "$fb_dir" "$fb_server" \
            >>"$fb_dir/server.log" 2>&1 </dev/null &
        job=$!
        for _ in $(seq 500); do
            if pid=$(fb_pid_of "$fb_dir") && process_listens "$pid" "$port"; then
                # shellcheck disable=SC2034 # read by the scripts that source this
                fb_port=$port
                return 0
            fi
            # Gone: the port was taken after all, or the server cannot run.
            kill -0 "$job" 2>/dev/null || break
            sleep 0.01
        done
        fb_stop_dir "$fb_dir"
    done
    echo "the Firebird server did not start:" >&2
    cat "$fb_dir/server.log" >&2
    return 1
}
