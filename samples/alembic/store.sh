#!/bin/sh
# Sends the sample CT study with the conversion object's store task, as a script outside would,
# through comhost: a storescp of DCMTK's, started here on 127.0.0.1 (each association handed to
# `storescp --inetd`), receives it; the task runs on the object's own thread while the script
# polls its status every 100 ms, printed until the task is done. Received files go to
# out/alembic-store/received/, the script and its answers beside them (store.txt, store.out).
#
#   samples/alembic/store.sh [BUILD_DIR]     (default build/dev)
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-build/dev}" && pwd)
out="$top/out/alembic-store"
work=$(mktemp -d)
listener=""
trap '[ -n "$listener" ] && kill "$listener" 2>/dev/null; rm -rf "$work"' EXIT
rm -rf "$out"
mkdir -p "$out/received" "$work/tmp"
export SUITE_REGISTRY_FILE="$work/registry.reg" TMPDIR="$work/tmp" SUITE_DISPLAY=headless

python3 "$top/samples/study/make-ct-study.py" "$work/study" 40 512 >/dev/null

# The peer: a listening socket on 127.0.0.1 only, one storescp per association.
python3 - "$out/received" "$work/port" <<'PY' &
import socket, subprocess, sys
folder, port_file = sys.argv[1], sys.argv[2]
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(4)
with open(port_file + ".new", "w") as f:
    f.write(str(server.getsockname()[1]))
import os
os.rename(port_file + ".new", port_file)
while True:
    conn, _ = server.accept()
    subprocess.Popen(["storescp", "--inetd", "-aet", "STORESCP", "-od", folder],
                     stdin=conn, stdout=conn, stderr=subprocess.DEVNULL)
    conn.close()
PY
listener=$!
for _ in $(seq 100); do [ -f "$work/port" ] && break; sleep 0.05; done
port=$(cat "$work/port")

script="$out/store.txt"
{
  echo "get DicomSCU \"<DicomSCU Cmd='Store' TaskID='1' CallingAeTitle='ALEMBIC' CalledAeTitle='STORESCP' CalledIPAddr='127.0.0.1' CalledPort='$port' ImageDir='$work/study' UseThread='1' LogFile='store.log' LogLevel='3'/>\""
  for _ in $(seq 100); do
    echo "pump 100"
    echo "get DicomSCUStatus"
  done
} > "$script"
"$build/platform/com/comhost" --register "$build/alembic/libAlembic.so" --progid Alembic.Dicom "$script" \
  2>/dev/null > "$out/store.out"
# The answer, then each status up to the first that is no longer running.
awk '{ print } /Running=\\"0\\"/ { exit }' "$out/store.out"
echo "received: $(ls "$out/received" | wc -l) files in $out/received"
cp "$work/tmp/Alembic/Log/store.log" "$out/store.log" 2>/dev/null || true
