#!/usr/bin/env bash
# Runs a command against a PostgreSQL server of its own: a new cluster in a temporary folder, started on
# 127.0.0.1 and a free port, stopped and removed when the command ends. The command finds the server in
# TARVEL_TEST_PG ("host:port:database:user"). PostgreSQL refuses to run as root, so as root the server
# runs as the postgres system user the Debian package creates.
set -euo pipefail
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)
[ -x "$bin/initdb" ] || { echo "with-postgres: PostgreSQL server programs not found (package postgresql)" >&2; exit 1; }
dir=$(mktemp -d "${TMPDIR:-/tmp}/tarvel-pg.XXXXXX")
as=()
if [ "$(id -u)" -eq 0 ]; then
  chown postgres: "$dir"
  as=(runuser -u postgres --)
fi
cleanup() {
  "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"${as[@]}" "$bin/initdb" -D "$dir/data" -U tarvel --auth=trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
  { cat "$dir/initdb.log" >&2; exit 1; }
# Every role connects without a password except tarvel_lozinka, which a test creates to see the
# program ask for a password and keep it.
hba="$dir/data/pg_hba.conf"
{ echo "host all tarvel_lozinka 127.0.0.1/32 scram-sha-256"; cat "$hba"; } >"$dir/hba.new"
"${as[@]}" cp "$dir/hba.new" "$hba"
# A test server: nothing of it outlives the test, so it need not wait for the disk.
"${as[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
  -o "-h 127.0.0.1 -p $port -k $dir -c fsync=off -c synchronous_commit=off -c full_page_writes=off" start >/dev/null ||
  { cat "$dir/server.log" >&2; exit 1; }
"$bin/psql" -h 127.0.0.1 -p "$port" -U tarvel -d postgres -qAt -c "CREATE DATABASE tarvel" >/dev/null
export TARVEL_TEST_PG="127.0.0.1:$port:tarvel:tarvel"
set +e
"$@"
rc=$?
set -e
exit $rc
