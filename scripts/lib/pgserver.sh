# shellcheck shell=bash
# A PostgreSQL cluster of one run: sourced by scripts/test and scripts/bench. The server is the
# installed one: the newest version under /usr/lib/postgresql (Debian's packages put each there).
#
#   pg_reclaim LINK       stops a server left at LINK by an interrupted run, and removes a folder of it
#                         that lay outside (under /tmp)
#   pg_start DIR HBA      makes a cluster in DIR (or, when the postgres user cannot reach DIR or its
#                         socket path would be too long, in a folder of /tmp linked from DIR), with HBA
#                         as its pg_hba.conf, and starts it on a free port. Sets pg_dir, pg_socket and
#                         pg_port. Fast and unsafe on a crash: fsync off.
#   pg_stop_started RUN   stops the server of pg_start and removes its /tmp folder (not one under RUN)
#   pg_as CMD...          runs CMD as the cluster's owner
#   pgbin                 the folder of the server's programs (initdb, pg_ctl, psql ...)

# shellcheck source-path=SCRIPTDIR source=ports.sh
source "$(dirname "${BASH_SOURCE[0]}")/ports.sh"

pgbin=$(for ctl in /usr/lib/postgresql/*/bin/pg_ctl; do
    [[ -x $ctl && -x ${ctl%/pg_ctl}/initdb ]] && echo "${ctl%/pg_ctl}"
done | sort -V | tail -n 1)
pg_dir=
pg_socket=
pg_port=

# As root the cluster belongs to the postgres user; anyone else owns it themselves.
pg_as() {
    if ((EUID == 0)); then runuser -u postgres -- "$@"; else "$@"; fi
}

pg_stop_dir() {
    local data=$1/data
    if [[ -f $data/postmaster.pid ]]; then
        pg_as "$pgbin/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
}

pg_reclaim() {
    local link=$1
    if [[ -e $link ]]; then
        pg_stop_dir "$(readlink -f "$link")"
        [[ -L $link ]] && rm -rf "$(readlink -f "$link")"
    fi
    return 0
}

pg_stop_started() {
    local run=$1
    if [[ -n $pg_dir ]]; then
        pg_stop_dir "$pg_dir"
        # A folder outside the run is not left behind.
        [[ $pg_dir == "$run"/* ]] || rm -rf "$pg_dir"
    fi
    return 0
}

# The ports that something listens on.
pg_listening_ports() {
    local _ address state
    cat /proc/net/tcp /proc/net/tcp6 2>/dev/null | while read -r _ address _ state _; do
        [[ $state == 0A ]] && echo $((16#${address##*:}))
    done
}

pg_start() {
    local dir=$1 hba=$2 owner port
    if [[ -z $pgbin ]]; then
        echo "no PostgreSQL server is installed under /usr/lib/postgresql (postgresql-15)" >&2
        return 1
    fi
    # initdb refuses root: then the postgres user owns the cluster, and must reach its folder.
    pg_dir=$dir
    owner=$(id -un)
    ((EUID == 0)) && owner=postgres
    mkdir -p "$pg_dir"
    chown "$owner": "$pg_dir"
    if ! pg_as test -w "$pg_dir" || ((${#pg_dir} > 80)); then
        rmdir "$pg_dir"
        pg_dir=$(mktemp -d /tmp/trasvold-pg.XXXXXX)
        chown "$owner": "$pg_dir"
        ln -s "$pg_dir" "$dir"
    fi
    pg_socket=$pg_dir/socket
    pg_as mkdir "$pg_socket"
    pg_as "$pgbin/initdb" -D "$pg_dir/data" -U postgres -A trust -E UTF8 --no-locale \
        --no-sync >"$pg_dir/initdb.log" 2>&1 || { cat "$pg_dir/initdb.log" >&2; return 1; }
    printf '%s\n' "$hba" >"$pg_dir/data/pg_hba.conf"
    cat >>"$pg_dir/data/postgresql.conf" <<EOF
unix_socket_directories = '$pg_socket'
listen_addresses = '127.0.0.1'
fsync = off
synchronous_commit = off
full_page_writes = off
EOF
    # A free port of its own: not Debian's 5432, none another program listens on.
    pg_port=
    for _ in 1 2 3 4 5 6 7 8; do
        port=$((20000 + RANDOM % 40000))
        listening_ports | grep -qx "$port" && continue
        if pg_as "$pgbin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" -w -t 30 \
            -o "-p $port" start >/dev/null; then
            pg_port=$port
            break
        fi
    done
    if [[ -z $pg_port ]]; then
        echo "the PostgreSQL server did not start:" >&2
        cat "$pg_dir/server.log" >&2
        return 1
    fi
}
