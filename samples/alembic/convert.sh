#!/bin/sh
# Drives the conversion object "Alembic.Dicom" as a script outside would, through comhost, on the
# sample CT study: a JPEG of each slice at 256 pixels wide, the middle slice at its own size with
# its corner information and beside it at 128 pixels without, an anonymised copy of that slice,
# the study zipped into one archive per slice and unpacked again, and the hash of every file
# written. Everything goes to out/alembic/ (the script comhost ran is there as convert.txt, its
# answers as convert.out).
#
#   samples/alembic/convert.sh [BUILD_DIR]     (default build/dev)
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-build/dev}" && pwd)
out="$top/out/alembic"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$out"
mkdir -p "$out/jpeg" "$out/zip" "$out/unzipped" "$work/tmp"
export SUITE_REGISTRY_FILE="$work/registry.reg" TMPDIR="$work/tmp" SUITE_DISPLAY=headless

python3 "$top/samples/study/make-ct-study.py" "$work/study" 6 512 >/dev/null
slices=$(cd "$work/study" && ls)
middle=$(echo "$slices" | sed -n 3p)

script="$out/convert.txt"
{
  for slice in $slices; do
    echo "call ToJPG \"$work/study/$slice\" \"$out/jpeg/${slice%.*}.jpg\" 256"
  done
  echo "get ToJpeg2 \"$work/study/$middle\" \"$out/middle-info.jpg\" 0 1 \"$out/middle-small.jpg\" 128 0"
  echo "get MakePrivate \"$work/study/$middle\" \"$out/middle-anonymised.dcm\""
  echo "call ZipFile \"$work/study/$middle\" \"$out/zip/middle.zip\""
  echo "get DoUnZip \"$out/zip/middle.zip\" \"$out/unzipped\""
  echo "get LastError"
  echo "# a missing file and a file that is no DICOM image"
  echo "call ToJPG \"$work/study/missing.dcm\" \"$out/missing.jpg\" 0"
  echo "get ToJpeg2 \"$script\" \"$out/not-dicom.jpg\" 0 0 \"\" 0 0"
} > "$script"
comhost="$build/platform/com/comhost"
"$comhost" --register "$build/alembic/libAlembic.so" --progid Alembic.Dicom "$script" | tee "$out/convert.out"

# The hashes as the object gives them, checked against md5sum's.
(cd "$out" && find . -type f ! -name 'convert.*' | sort | sed 's|^\./||') > "$work/files.txt"
sed "s|.*|get FileMD5 \"$out/&\"|" "$work/files.txt" > "$work/hashes.txt"
"$comhost" --progid Alembic.Dicom "$work/hashes.txt" | sed 's/^= BSTR "\(.*\)"$/\1/' |
  paste -d ' ' - "$work/files.txt" > "$out/MD5.txt"
(cd "$out" && xargs md5sum < "$work/files.txt") | awk '{print toupper($1), $2}' > "$work/md5sum.txt"
if diff "$out/MD5.txt" "$work/md5sum.txt" >&2; then
  echo "MD5.txt: $(wc -l < "$out/MD5.txt") files, each hash the same as md5sum's"
else
  echo "MD5.txt differs from md5sum" >&2
  exit 1
fi
echo "written to $out"
