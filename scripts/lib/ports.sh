# shellcheck shell=bash
# TCP ports of this machine, for the servers of a run: sourced by scripts/lib/pgserver.sh and
# scripts/lib/fbserver.sh.

# The ports that something listens on.
listening_ports() {
    cat /proc/net/tcp /proc/net/tcp6 2>/dev/null | while read -r _ address _ state _; do
        [[ $state == 0A ]] && echo $((16#${address##*:}))
    done
    return 0
}

# The inodes of the sockets that listen on this port, on any address.
listening_inodes() {
    local port=$1 address state inode
    cat /proc/net/tcp /proc/net/tcp6 2>/dev/null | while read -r _ address _ state _ _ _ _ _ inode _; do
        [[ $state == 0A ]] && (($((16#${address##*:})) == port)) && echo "$inode"
    done
    return 0
}

# Whether the process listens on this port.
process_listens() {
    local pid=$1 port=$2 inode fd
    for inode in $(listening_inodes "$port"); do
        for fd in /proc/"$pid"/fd/*; do
            [[ $(readlink "$fd" 2>/dev/null) == "socket:[$inode]" ]] && return 0
        done
    done
    return 1
}
