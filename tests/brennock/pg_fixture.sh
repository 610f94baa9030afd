#!/bin/sh
# A private PostgreSQL server for the database tests: a fresh cluster in a
# temporary folder, reached through a Unix socket only (no TCP port), with a
# random password.  The connection string goes to a mode-600 file.
#
#   pg_fixture.sh start <connection file>
#   pg_fixture.sh stop  <connection file>
set -eu
action=$1
conn=$2
state="$conn.dir"
pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n1)
multiarch=$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)
as_postgres() {
    if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
case "$action" in
start)
    [ -f "$state" ] && "$0" stop "$conn" || true
    dir=$(mktemp -d)
    [ "$(id -u)" = 0 ] && chown postgres: "$dir"
    head -c 18 /dev/urandom | base64 | tr -d '/+=' > "$dir/pw"
    [ "$(id -u)" = 0 ] && chown postgres: "$dir/pw"
    chmod 600 "$dir/pw"
    as_postgres "$pgbin/initdb" -D "$dir/data" -U brennock --pwfile="$dir/pw" --auth=scram-sha-256 -E UTF8 \
        --locale=C.UTF-8 > "$dir/initdb.log" 2>&1
    as_postgres "$pgbin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
        -o "-k $dir -p 54329 -c listen_addresses=''" start > /dev/null
    mkdir -p "$(dirname "$conn")"
    umask 077
    printf 'DRIVER=/usr/lib/%s/odbc/psqlodbcw.so;SERVER=%s;PORT=54329;DATABASE=postgres;UID=brennock;PWD=%s' \
        "$multiarch" "$dir" "$(cat "$dir/pw")" > "$conn"
    printf '%s' "$dir" > "$state"
    ;;
stop)
    [ -f "$state" ] || exit 0
    dir=$(cat "$state")
    as_postgres "$pgbin/pg_ctl" -D "$dir/data" -m fast -w stop > /dev/null 2>&1 || true
    rm -rf "$dir" "$state" "$conn"
    ;;
esac
