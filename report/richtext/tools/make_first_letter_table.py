#!/usr/bin/env python3
"""Prints the rows of the first-letter table of CPinyinFirstLetter (GB2312 lead bytes 0xD8 to
0xF7, trail bytes 0xA1 to 0xFE), for pasting into src/PinyinFirstLetter.cpp.

Needs python3 and uconv from icu-devtools. Each letter is the initial of ICU's Han-Latin reading
of the character; the rows in PINNED are kept as the item has always had them (they settle the
readings of a few polyphones ICU reads otherwise).
"""

import subprocess

PINNED = {
    0: "CJWGNSPGCGNESYPBTYYZDXYKYGTDJNNJQMBSGZSCYJSYYQPGKBZGYCYWJKGKLJSWKPJQHYTWDDZLSGMRYPYWWCCKZNKYDG",
    3: "DTJZZKQHYLYGXFPTYJYYZPSZLFCHMQSHGMXXSXJJSDCSBBQBEFSJYHWWGZKPYLQBGLDLCCTNMAYDDKSSNGYCSGXLYZAYBN",
    29: "CTXMZYSCTLKPHTXHTLBJXJLXSCDQXCBBTJFQZFSLTJBTKQBXXJJLJCHCZDBZJDCZJDCPRNPQCJPFCZLCLZXZDMXMPHJSGZ",
    30: "GSZZQJYLWTJPFSYASMCJBTZKYCWMYTCSJJLJCQLWZMALBXYFBPNLSFHTGJWEJJXXGLLJSTGSHJQLZFKCGNNDSZFDEQFHBS",
}


def main():
    chars = []
    for row in range(32):
        for col in range(94):
            try:
                chars.append(bytes([0xD8 + row, 0xA1 + col]).decode("gb2312"))
            except UnicodeDecodeError:
                chars.append("?")
    out = subprocess.run(["uconv", "-x", "Han-Latin; Latin-ASCII; Upper"],
                         input=("\n".join(chars) + "\n").encode("utf-8"),
                         capture_output=True, check=True).stdout.decode("utf-8").split("\n")
    for row in range(32):
        text = PINNED.get(row)
        if text is None:
            text = ""
            for col in range(94):
                reading = out[row * 94 + col].strip()
                first = reading[:1]
                # A character without a reading, or one ICU leaves alone, gets the first letter of
                # the row's previous character so the row keeps its 94 capitals.
                text += first if first.isascii() and first.isalpha() else (text[-1:] or "Z")
        print('    "%s",' % text)


if __name__ == "__main__":
    main()
