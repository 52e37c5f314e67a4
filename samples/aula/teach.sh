#!/bin/sh
# Drives the teaching control as two pages would, through comhost: the teacher's page opens a
# lesson package from its loopback HTTP server, names its server, and runs a viewer command, which
# leaves the control as the OperationOut and OperationOutString events; the follower's page opens
# the same package to follow and hands that text to OperationInString, which replays it.
#
#   samples/aula/teach.sh [BUILD_DIR]     (default build/dev)
set -eu
build=$(cd "${1:-build/dev}" && pwd)
work=$(mktemp -d)
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT

export SUITE_REGISTRY_FILE="$work/registry.reg" TMPDIR="$work/tmp"
mkdir -p "$TMPDIR" "$work/web/edu"
printf '[CT]\nLung 1500 -600\n' > "$work/web/edu/WLValues.dat"
printf 'hello from the page\n' > "$work/web/edu/hello.txt"
(cd "$work/web/edu" && python3 -c "import zipfile; z=zipfile.ZipFile('lesson1.zip','w'); z.writestr('Info.xml', '<Info><UploadInfo PatientName=\"Chest CT\" FilePath=\"lesson1\"/></Info>'); z.close()")

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/web" >/dev/null 2>&1 &
server=$!
for _ in $(seq 50); do python3 -c "import socket; socket.create_connection(('127.0.0.1',$port))" 2>/dev/null && break; sleep 0.1; done

base="http://127.0.0.1:$port"
printf "<cfg><Server IPAddr='127.0.0.1' ShareName='edu' WebPort='%s'/></cfg>\n" "$port" > "$work/web/edu/server.xml"
comhost="$build/platform/com/comhost"
library="$build/aula/libAula.so"

echo "== the teacher's page ($base/edu/teach.htm)"
cat > "$work/teacher.txt" <<SCRIPT
call GetVersion
call SetServer "server.xml"
call RunURL "$base/edu/hello.txt"
call RunURL "http://192.0.2.1/elsewhere.txt"
set WLValueFileName "$base/edu/WLValues.dat"
get WLValueFileName
set IsOperationOutString true
call StartOperation "$base/edu/lesson1.zip" i2:1
call RunCommand i2:5004
wait 2
SCRIPT
"$comhost" --register "$library" --url "$base/edu/teach.htm" --progid AULA.AulaCtrl.1 "$work/teacher.txt" |
  tee "$work/teacher.out"

# The text of the operation, as the teacher's page would pass it on to its followers.
text=$(sed -n 's/^event 2 ("\(.*\)")$/\1/p' "$work/teacher.out" | head -n 1)
[ -n "$text" ] || { echo "no OperationOutString event" >&2; exit 1; }

echo "== the follower's page"
cat > "$work/follower.txt" <<SCRIPT
call StartOperation "$base/edu/lesson1.zip" i2:2
call OperationInString "$text"
call OperationIn 305419896 i2:24
call RunCommand i2:5002
pump 300
SCRIPT
"$comhost" --register "$library" --url "$base/edu/follow.htm" --progid AULA.AulaCtrl.1 "$work/follower.txt"
echo "(a following viewer sends nothing: no events above; a buffer of another control is refused)"
