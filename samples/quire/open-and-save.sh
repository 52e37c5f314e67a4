#!/bin/sh
# Drives the report control as a page would, through comhost: the sample examination is given
# as XML text (OpenExamDoc), the findings are written into the report, and the report is saved;
# comhost prints the events: one OnSaveExam (event 1) without the report images, then one
# OnSaveImage (event 5) per image with a file path.
#
#   samples/quire/open-and-save.sh [BUILD_DIR]     (default build/dev)
#
# On an X display (DISPLAY, with SUITE_DISPLAY=x11) the report window stays until it is closed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
samples=$(dirname "$here")
build=$(cd "${1:-build/dev}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export SUITE_REGISTRY_FILE="$work/registry.reg" TMPDIR="$work/tmp"
mkdir -p "$TMPDIR" "$work/bin"
# The control's folder: the library, its settings, the template database and the report mode.
ln -s "$build/quire/libQuire.so" "$work/bin/libQuire.so"
cp "$build/quire/LemLib.Dll" "$work/bin/LemLib.Dll"
cp -r "$samples/report-mode/CT" "$work/bin/CT"
printf '[Config]\r\nLogLevel=1\r\n[Template]\r\nDB=LemLib.Dll\r\n' >"$work/bin/Scrivo.ini"

# The sample examination in the report mode "CT", with its key image as a report image twice
# and once without a file, as one line of UTF-8 text for the script.
exam=$(iconv -f GBK -t UTF-8 "$samples/exam/ct_chest_exam.xml" | sed '1d' | tr -d '\r\n' |
  sed -e 's|<info |<info RPTModeDir="CT" |' \
      -e "s|</exam>|<report_image file_path=\"$samples/exam/ct_chest_key.png\"/><report_image/><report_image file_path=\"$samples/exam/ct_chest_key.png\" note=\"2\"/></exam>|" |
  sed -e 's|\\|\\\\|g' -e 's|"|\\"|g')

cat >"$work/drive.txt" <<SCRIPT
get Version
get OpenExamDoc "$exam"
get DoCmd "SetReportItemText" "exam_report.description,0,双肺纹理清晰，右肺上叶见一约8mm实性结节，边缘光整。纵隔未见肿大淋巴结，未见胸腔积液。"
get DoCmd "SetReportItemText" "exam_report.impression,0,右肺上叶小结节，建议6个月后复查CT。"
get IsModify
get DoCmd "SaveReport" ""
SCRIPT
"$build/platform/com/comhost" --register "$work/bin/libQuire.so" --progid QUIRE.QuireCtrl.1 "$work/drive.txt"
