#!/bin/sh
# Drives the viewer control as a page would, through comhost: a generated CT study is opened from
# a loopback HTTP server (an open parameter of type 3) and from a zip package, viewer commands
# run through DoFuns, and everything is closed again.
#
#   samples/prism/open-study.sh [BUILD_DIR]     (default build/dev)
set -eu
build=$(cd "${1:-build/dev}" && pwd)
work=$(mktemp -d)
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT

export SUITE_REGISTRY_FILE="$work/registry.reg" TMPDIR="$work/tmp"
mkdir -p "$TMPDIR" "$work/web"
"$build/prism/make-test-study" "$work/web/ct" 4
(cd "$work/web" && python3 -c "import zipfile,glob; z=zipfile.ZipFile('ctpkg.zip','w'); [z.write(f,f.split('/')[-1]) for f in glob.glob('ct/*.dcm')]; z.close()")

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/web" >/dev/null 2>&1 &
server=$!
for _ in $(seq 50); do python3 -c "import socket; socket.create_connection(('127.0.0.1',$port))" 2>/dev/null && break; sleep 0.1; done

base="http://127.0.0.1:$port"
cat > "$work/web/open.xml" <<XML
<exam><Study Type='3' DisplayName='Sample CT' StudyDetail='S1|E1' Root='$base/ct/'>
  <Item>CT001.dcm</Item><Item>CT002.dcm</Item><Item>CT003.dcm</Item><Item>CT004.dcm</Item>
</Study></exam>
XML
cat > "$work/drive.txt" <<SCRIPT
get Version
call SetBaseURL "$base"
call Open "open.xml"
pump 1500
call GetStudyDetail 0
call Open "$base/ctpkg.zip"
pump 3000
call DoFuns "1,1;;999,sample"
pump 500
call GetStudyDetail -1
call Close -1
call GetStudyDetail 0
call CleanUp
SCRIPT
"$build/platform/com/comhost" --register "$build/prism/libPrism.so" --progid PRISM.PrismCtrl.1 "$work/drive.txt"
echo "run log:"
cat "$TMPDIR/Optic/Run.log"
