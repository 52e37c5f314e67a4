#!/bin/sh
# Runs the web client on the sample site: `samples/harbor/run.sh BUILD` serves site/ on
# 127.0.0.1:8765 with python3's http.server and starts BUILD/harbor/harbor with the sample profile
# (a copy in a folder of its own, so the program's writes stay there). Two tabs show the local and
# the remote system; closing the window logs out of the remote one (GET /remote/LoginOut.aspx in
# the server's log).
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: run.sh BUILD}
profile=$(mktemp -d)
cp -r "$here/profile/." "$profile/"
python3 -m http.server 8765 --bind 127.0.0.1 --directory "$here/site" &
server=$!
trap 'kill $server; rm -rf "$profile"' EXIT
sleep 1
SUITE_PROFILE_DIR="$profile" "$build/harbor/harbor"
