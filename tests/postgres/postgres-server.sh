#!/usr/bin/env bash
# Starts or stops a throwaway PostgreSQL server of Debian's postgresql package for the tests.
#
#   postgres-server.sh start INFO_DIR   initdb in a new temporary folder, start the server on a
#                                        free loopback port, and write into INFO_DIR:
#                                        url (postgresql://tessaly@127.0.0.1:PORT, no password),
#                                        port, passfile (a libpq password file, mode 0600) and
#                                        datadir (the server's folder)
#   postgres-server.sh stop INFO_DIR    stop that server and remove its folder
#   postgres-server.sh halt INFO_DIR    stop that server, keeping its folder
#   postgres-server.sh resume INFO_DIR  start it again on its port
#
# The server refuses to run as root: run as root, the script runs initdb, pg_ctl and the server
# as the user "nobody", who owns the temporary folder. Only 127.0.0.1 is listened on; every
# connection needs the password (scram-sha-256).
set -euo pipefail

action="${1:?start or stop}"
info="${2:?the folder for the facts of the server}"
bin="${TESSALY_PG_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)}"
[ -x "$bin/initdb" ] || { echo "postgres-server.sh: no PostgreSQL server programs (apt-get install postgresql)" >&2; exit 1; }

as_server() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi
}

stop() {
  [ -f "$info/datadir" ] || return 0
  local data
  data="$(cat "$info/datadir")"
  if [ -d "$data/db" ]; then as_server "$bin/pg_ctl" -D "$data/db" -m immediate -w -t 30 stop >/dev/null 2>&1 || true; fi
  rm -rf "$data" "$info"
}

server_options() {
  echo "-p $1 -c listen_addresses=127.0.0.1 -c unix_socket_directories=$2 -c fsync=off -c max_connections=60"
}

if [ "$action" = stop ]; then stop; exit 0; fi
if [ "$action" = halt ]; then
  as_server "$bin/pg_ctl" -D "$(cat "$info/datadir")/db" -m fast -w -t 60 stop >/dev/null
  exit 0
fi
if [ "$action" = resume ]; then
  data="$(cat "$info/datadir")"
  as_server "$bin/pg_ctl" -D "$data/db" -l "$data/server.log" -w -t 60 -o "$(server_options "$(cat "$info/port")" "$data")" \
    start >/dev/null
  exit 0
fi
[ "$action" = start ] || { echo "postgres-server.sh: start or stop, not $action" >&2; exit 2; }

stop
mkdir -p "$info"
data="$(mktemp -d /tmp/tessaly-pg.XXXXXX)"
echo "$data" > "$info/datadir"
chmod 755 "$data"
password="$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24)"
umask 077
printf '%s\n' "$password" > "$data/pwfile"
if [ "$(id -u)" -eq 0 ]; then chown -R nobody:nogroup "$data"; fi
as_server "$bin/initdb" -D "$data/db" -U tessaly --pwfile="$data/pwfile" --auth=scram-sha-256 -E UTF8 \
  --locale=C.UTF-8 >"$data/initdb.log" 2>&1 || { cat "$data/initdb.log" >&2; exit 1; }
rm -f "$data/pwfile"

# A free port: one nothing answers on, that the server then manages to take.
for attempt in $(seq 1 20); do
  port=$(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then continue; fi
  if as_server "$bin/pg_ctl" -D "$data/db" -l "$data/server.log" -w -t 60 \
       -o "$(server_options "$port" "$data")" \
       start >/dev/null; then
    printf 'postgresql://tessaly@127.0.0.1:%s\n' "$port" > "$info/url"
    echo "$port" > "$info/port"
    printf '127.0.0.1:%s:*:tessaly:%s\n' "$port" "$password" > "$info/passfile"
    chmod 600 "$info/passfile"
    exit 0
  fi
done
echo "postgres-server.sh: the server did not start; its log:" >&2
cat "$data/server.log" >&2 || true
exit 1
