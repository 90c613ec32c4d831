#!/usr/bin/env bash
# A throwaway PostgreSQL server for a test run, reachable only through a Unix
# socket in its own temporary folder.
#
#   postgres-server.sh start STATE   make a cluster, start it, write STATE
#   postgres-server.sh pause STATE   stop the server, keep its data
#   postgres-server.sh resume STATE  start it again
#   postgres-server.sh freeze STATE  stop its processes (SIGSTOP): it keeps
#                                    its connections but answers nothing
#   postgres-server.sh thaw STATE    let them go on (SIGCONT)
#   postgres-server.sh stop STATE    stop it and remove its folder and STATE
#
# STATE holds key=value lines: folder, host (the socket folder), port, user,
# password; with TLS also tls (the folder of the certificates). The folder also holds a copy of the driver manager's list of
# drivers with the PostgreSQL driver's communication log off, for the tests to
# use as ODBCSYSINI: Debian's list turns it on, so every test process would
# leave a log file in the temporary folder. The role may create databases; its password holds ';' and '}' so
# that every path that carries it is tested with both.
#
# With PERLONA_PG_TLS_PORT and PERLONA_PG_TLS_NAME set, start also listens on
# 127.0.0.1 at that port (the socket takes the same port), by password, with
# TLS: a throwaway authority (tls/root.crt) signs the server's certificate for
# that name, and tls/other.crt is a root that signed nothing.
set -euo pipefail

command=${1:?command}
state=${2:?state file}

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bindir/initdb" ] || { echo "PostgreSQL server programs not found (Debian package postgresql)" >&2; exit 1; }

# The server refuses to run as root: as root it runs as the postgres account.
as_server() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

read_state() {
  sed -n "s/^$1=//p" "$state" | head -n 1
}

pg_ctl_start() {
  local folder=$1
  as_server "$bindir/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -s -t 30 start || {
    cat "$folder/server.log" >&2
    exit 1
  }
}

# The server's processes: the postmaster first, then its children.
server_pids() {
  local folder=$1 main
  main=$(head -n 1 "$folder/data/postmaster.pid" 2>/dev/null) || return 0
  [ -n "$main" ] || return 0
  echo "$main"
  ps -o pid= --ppid "$main" || true
}

signal_server() {
  local pid
  for pid in $(server_pids "$1"); do
    kill "-$2" "$pid" 2>/dev/null || true
  done
}

stop_server() {
  [ -f "$state" ] || return 0
  local folder
  folder=$(read_state folder)
  # A frozen server would never take the stop.
  signal_server "$folder" CONT
  case $folder in
  /tmp/perlona-pg.*)
    as_server "$bindir/pg_ctl" -D "$folder/data" -w -s -m immediate stop >/dev/null 2>&1 || true
    rm -rf -- "$folder"
    ;;
  esac
  rm -f -- "$state"
}

case $command in
start)
  # A run that was cut short left its server behind.
  stop_server
  folder=$(mktemp -d /tmp/perlona-pg.XXXXXX)
  chmod 0755 "$folder"
  mkdir "$folder/data" "$folder/socket"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$folder" "$folder/data" "$folder/socket"
  chmod 0700 "$folder/data"
  # The server's own account signs in through the socket by peer; every other
  # role by password.
  as_server "$bindir/initdb" -D "$folder/data" -U postgres -E UTF8 --locale=C.UTF-8 -N \
    --auth-local=peer --auth-host=reject >"$folder/initdb.log" 2>&1 || {
    cat "$folder/initdb.log" >&2
    exit 1
  }
  printf '%s\n' "local all postgres peer" "local all all scram-sha-256" >"$folder/data/pg_hba.conf"
  port=5432
  tls_state=()
  if [ -n "${PERLONA_PG_TLS_PORT:-}" ]; then
    port=$PERLONA_PG_TLS_PORT
    tls=$folder/tls
    mkdir "$tls"
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Perlona test root" \
      -keyout "$tls/root.key" -out "$tls/root.crt" >/dev/null 2>&1
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Perlona other root" \
      -keyout "$tls/other.key" -out "$tls/other.crt" >/dev/null 2>&1
    openssl req -newkey rsa:2048 -nodes -subj "/CN=$PERLONA_PG_TLS_NAME" \
      -keyout "$folder/data/server.key" -out "$tls/server.csr" >/dev/null 2>&1
    printf 'subjectAltName=DNS:%s\n' "$PERLONA_PG_TLS_NAME" >"$tls/server.ext"
    openssl x509 -req -in "$tls/server.csr" -CA "$tls/root.crt" -CAkey "$tls/root.key" -CAcreateserial \
      -days 2 -extfile "$tls/server.ext" -out "$folder/data/server.crt" >/dev/null 2>&1
    chmod 0600 "$folder/data/server.key"
    chmod 0755 "$tls"
    chmod 0644 "$tls/root.crt" "$tls/other.crt"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$folder/data/server.key" "$folder/data/server.crt"
    echo "host all all 127.0.0.1/32 scram-sha-256" >>"$folder/data/pg_hba.conf"
    printf '%s\n' "ssl = on" "listen_addresses = '127.0.0.1'" >"$folder/data/tls.conf"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$folder/data/tls.conf"
    tls_state=("tls=$tls")
  fi
  [ "$(id -u)" -eq 0 ] && chown postgres: "$folder/data/pg_hba.conf"
  cat >>"$folder/data/postgresql.conf" <<EOF
listen_addresses = ''
unix_socket_directories = '$folder/socket'
port = $port
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 200
shared_buffers = 32MB
lc_messages = 'C'
EOF
  if [ -f "$folder/data/tls.conf" ]; then echo "include 'tls.conf'" >>"$folder/data/postgresql.conf"; fi
  pg_ctl_start "$folder"
  user=perlona_test
  password="pw;x}y'z"
  printf '%s\n' "create role $user login createdb password :'password';" |
    as_server "$bindir/psql" -h "$folder/socket" -p "$port" -U postgres -d postgres -q -X \
      -v ON_ERROR_STOP=1 -v password="$password"
  for driver in "PostgreSQL Unicode" SQLite3; do
    odbcinst -q -d -n "$driver" | sed 's/^CommLog=.*/CommLog=0/'
    echo
  done >"$folder/odbcinst.ini"
  umask 077
  printf '%s\n' "folder=$folder" "host=$folder/socket" "port=$port" "user=$user" "password=$password" \
    "${tls_state[@]}" >"$state"
  ;;
pause)
  folder=$(read_state folder)
  as_server "$bindir/pg_ctl" -D "$folder/data" -w -s -m fast stop
  ;;
resume)
  pg_ctl_start "$(read_state folder)"
  ;;
freeze)
  signal_server "$(read_state folder)" STOP
  ;;
thaw)
  signal_server "$(read_state folder)" CONT
  ;;
stop)
  stop_server
  ;;
*)
  echo "unknown command: $command" >&2
  exit 2
  ;;
esac
