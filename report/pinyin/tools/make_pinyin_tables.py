#!/usr/bin/env python3
"""Writes src/PinyinTables.cpp, the constant tables of CPinyinConverter.

Run once from the repository root when the tables are to change; the output is checked in, so
the build needs no ICU:

    python3 report/pinyin/tools/make_pinyin_tables.py report/pinyin/src/PinyinTables.cpp

Needs python3 (3.7 or later) and uconv from icu-devtools. The readings come from ICU's Han-Latin
transliteration (one reading per character); the few readings fixed in FIXED_READINGS and
FIXED_LEVEL2 win over ICU's. Given the same ICU version the output is the same byte for byte.

What it makes:
- the syllable list (405 toneless syllables, numbered from 1; v stands for u with diaeresis);
- the GBK index: the syllable number of every code, lead 0x81-0xFE by trail 0x40-0xFE, 0 when the
  code is no ideograph or ICU's reading is not in the list;
- the GB2312 first-level ranges: GB2312 orders zones 16-55 by pinyin, so the ranges are the
  labelling in that order that disagrees least with ICU (polyphones such as 长 stay in their
  range);
- the GB2312 second-level syllables, zones 56-87, one per position.
"""

import subprocess
import sys
import unicodedata

# The syllable list: the syllables in alphabetical order, then the later additions.
MAIN_SYLLABLES = """
a ai an ang ao
ba bai ban bang bao bei ben beng bi bian biao bie bin bing bo bu
ca cai can cang cao ce ceng cha chai chan chang chao che chen cheng chi chong chou chu chuai chuan
chuang chui chun chuo ci cong cou cu cuan cui cun cuo
da dai dan dang dao de deng di dian diao die ding diu dong dou du duan dui dun duo
e en er
fa fan fang fei fen feng fo fou fu
ga gai gan gang gao ge gei gen geng gong gou gu gua guai guan guang gui gun guo
ha hai han hang hao he hei hen heng hong hou hu hua huai huan huang hui hun huo
ji jia jian jiang jiao jie jin jing jiong jiu ju juan jue jun
ka kai kan kang kao ke ken keng kong kou ku kua kuai kuan kuang kui kun kuo
la lai lan lang lao le lei leng li lia lian liang liao lie lin ling liu long lou lu luan lue lun luo
ma mai man mang mao me mei men meng mi mian miao mie min ming miu mo mou mu
na nai nan nang nao ne nei nen neng ni nian niang niao nie nin ning niu nong nu nuan nue nuo
o ou
pa pai pan pang pao pei pen peng pi pian piao pie pin ping po pu
qi qia qian qiang qiao qie qin qing qiong qiu qu quan que qun
ran rang rao re ren reng ri rong rou ru ruan rui run ruo
sa sai san sang sao se sen seng sha shai shan shang shao she shen sheng shi shou shu shua shuai
shuan shuang shui shun shuo si song sou su suan sui sun suo
ta tai tan tang tao te teng ti tian tiao tie ting tong tou tu tuan tui tun tuo
wa wai wan wang wei wen weng wo wu
xi xia xian xiang xiao xie xin xing xiong xiu xu xuan xue xun
ya yan yang yao ye yi yin ying yo yong you yu yuan yue yun
za zai zan zang zao ze zei zen zeng zha zhai zhan zhang zhao zhe zhen zheng zhi zhong zhou zhu
zhua zhuai zhuan zhuang zhui zhun zhuo zi zong zou zu zuan zui zun zuo
""".split()
ADDED_SYLLABLES = ["jv", "qv", "xv", "lv", "nv", "ei", "m", "n", "dia", "cen", "nou"]
SYLLABLES = MAIN_SYLLABLES + ADDED_SYLLABLES

# Readings that win over ICU's: those the converter's users rely on (font face names) and a few
# where ICU gives a reading in context rather than the character's own.
FIXED_READINGS = {
    b"\x81\x40": "yu",
    "宋".encode("gbk"): "song", "体".encode("gbk"): "ti", "黑".encode("gbk"): "hei",
    "微".encode("gbk"): "wei", "软".encode("gbk"): "ruan", "雅".encode("gbk"): "ya",
    "楷".encode("gbk"): "kai", "隶".encode("gbk"): "li", "仿".encode("gbk"): "fang",
    "华".encode("gbk"): "hua", "文".encode("gbk"): "wen", "中".encode("gbk"): "zhong",
    "明".encode("gbk"): "ming", "新".encode("gbk"): "xin", "曾".encode("gbk"): "ceng",
    "单".encode("gbk"): "dan", "长".encode("gbk"): "zhang", "行".encode("gbk"): "hang",
    "重".encode("gbk"): "zhong", "乐".encode("gbk"): "le",
    # ICU gives the neutral-tone bo of 萝卜; the character's own reading is bu (and GB2312 puts it
    # in the bu range).
    "卜".encode("gbk"): "bu",
}
# Second-level GB2312 syllables fixed by zone-position number.
FIXED_LEVEL2 = {5601: "CHU", 5603: "WU", 5604: "GAI", 5605: "NIAN"}

LEADS = range(0x81, 0xFF)
TRAILS = range(0x40, 0xFF)
# Zone-position numbers of the first-level characters; zone 55 ends at position 89.
LEVEL1_NUMBERS = [zone * 100 + pos for zone in range(16, 56) for pos in range(1, 95)
                  if not (zone == 55 and pos > 89)]


def toneless(latin):
    """ICU's toned reading as a toneless lower-case syllable with v for u-diaeresis, or None."""
    text = unicodedata.normalize("NFD", latin).replace("u\u0308", "v").replace("U\u0308", "V")
    text = "".join(ch for ch in text if not unicodedata.combining(ch)).lower()
    if not text or not all("a" <= ch <= "z" for ch in text):
        return None
    # The list spells lue and nue without v: after l and n, ue is always the diaeresis one.
    return {"lve": "lue", "nve": "nue"}.get(text, text)


def icu_readings(codes):
    """The toneless ICU reading of each two-byte GBK code (None for no ideograph)."""
    chars = []
    for code in codes:
        try:
            chars.append(code.decode("gbk"))
        except UnicodeDecodeError:
            chars.append("")
    # One character per line, so that no reading depends on its neighbours.
    result = subprocess.run(["uconv", "-f", "utf-8", "-t", "utf-8", "-x", "Han-Latin"],
                            input="\n".join(chars).encode("utf-8") + b"\n",
                            stdout=subprocess.PIPE, check=True)
    lines = result.stdout.decode("utf-8").split("\n")
    readings = []
    for ch, out in zip(chars, lines):
        readings.append(toneless(out) if ch and out != ch else None)
    return readings


def gb_order_key(syllable):
    # GB2312 sorts u-diaeresis right after u: lu, lv, luan, lue (for lve), lun.
    return (syllable.replace("v", "u"), syllable)


def edit_distance(a, b):
    row = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        prev, row[0] = row[0], i
        for j, cb in enumerate(b, 1):
            prev, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, prev + (ca != cb))
    return row[-1]


def level1_ranges(readings):
    """[(first, last, syllable)] from the readings of the characters of LEVEL1_NUMBERS."""
    alphabet = sorted(set(MAIN_SYLLABLES + ["lv", "nv"]), key=gb_order_key)
    # Integer costs in tiers: fewest disagreements with ICU; among those, most ranges, so that each
    # syllable gets its own (佛 fo and 否 fou before 夫 fu, even where ICU reads 佛 as fu); then a
    # character ICU reads otherwise joins the neighbouring range nearest its reading (捕 bu, not bo;
    # 谁 shei in shui); last, ranges start as late as they can.
    mismatch, new_range, distance = 10 ** 12, 10 ** 9, 10 ** 6
    k_count = len(alphabet)
    nearness = {}

    def here(i, k):
        reading, label = readings[i], alphabet[k]
        if reading == label:
            return k
        if reading is None:
            return mismatch + k
        if (reading, label) not in nearness:
            nearness[(reading, label)] = edit_distance(reading, label)
        return mismatch + distance * nearness[(reading, label)] + k

    cost = [here(0, k) for k in range(k_count)]
    back = []  # back[i - 1][k]: the label of position i - 1 on the best path that labels i with k
    for i in range(1, len(readings)):
        best_before, best_k = None, -1  # the cheapest label below k at position i - 1
        choice, new_cost = [0] * k_count, [0] * k_count
        for k in range(k_count):
            prev, prev_cost = k, cost[k]
            if best_before is not None and best_before - new_range < prev_cost:
                prev, prev_cost = best_k, best_before - new_range
            choice[k] = prev
            new_cost[k] = prev_cost + here(i, k)
            if best_before is None or cost[k] < best_before:
                best_before, best_k = cost[k], k
        back.append(choice)
        cost = new_cost
    k = min(range(k_count), key=lambda j: (cost[j], -j))
    labels = [k]
    for choice in reversed(back):
        k = choice[k]
        labels.append(k)
    labels.reverse()
    ranges = []
    for number, k in zip(LEVEL1_NUMBERS, labels):
        if ranges and ranges[-1][2] == alphabet[k]:
            ranges[-1][1] = number
        else:
            ranges.append([number, number, alphabet[k]])
    return [(a, b, s.upper()) for a, b, s in ranges]


def c_rows(items, per_row, first_label, indent="    "):
    lines = []
    for start in range(0, len(items), per_row):
        label = first_label(start)
        lines.append(indent + "/* %s */ " % label + ", ".join(items[start:start + per_row]) + ",")
    return lines


def main():
    out_path = sys.argv[1] if len(sys.argv) > 1 else None
    assert len(SYLLABLES) == 405 and len(set(SYLLABLES)) == 405
    number_of = {s: i + 1 for i, s in enumerate(SYLLABLES)}

    codes = [bytes([lead, trail]) for lead in LEADS for trail in TRAILS]
    readings = dict(zip(codes, icu_readings(codes)))
    for code, syllable in FIXED_READINGS.items():
        if readings[code] != syllable:
            print("fixed %s: ICU %s, table %s" % (code.hex(), readings[code], syllable), file=sys.stderr)
        readings[code] = syllable
    missing = sorted({r for r in readings.values() if r and r not in number_of})
    print("ICU readings outside the list (index 0): %s" % " ".join(missing), file=sys.stderr)

    level1 = level1_ranges([readings[bytes([0xA0 + n // 100, 0xA0 + n % 100])] for n in LEVEL1_NUMBERS])
    level2 = {}
    for zone in range(56, 88):
        for pos in range(1, 95):
            number = zone * 100 + pos
            reading = readings[bytes([0xA0 + zone, 0xA0 + pos])]
            level2[number] = reading.upper() if reading else "?"
    for number, syllable in FIXED_LEVEL2.items():
        if level2[number] != syllable:
            print("fixed %d: ICU %s, table %s" % (number, level2[number], syllable), file=sys.stderr)
        level2[number] = syllable

    icu = subprocess.run(["uconv", "--version"], stdout=subprocess.PIPE, check=True).stdout.decode().split()
    icu_version = icu[icu.index("ICU") + 1] if "ICU" in icu else "?"
    lines = [
        "// Generated by tools/make_pinyin_tables.py from the Han-Latin transliteration of ICU %s;" % icu_version,
        "// edit the generator, not this file. The tables are described in PinyinTables.h.",
        "// clang-format off",
        '#include "PinyinTables.h"',
        "",
        "namespace pinyin {",
        "",
        "const char* const g_syllables[kSyllableCount] = {",
    ]
    lines += c_rows(['"%s"' % s for s in SYLLABLES], 10, lambda i: "%3d" % (i + 1))
    lines += ["};", "", "const unsigned short g_gbkIndex[kGbkLeadCount][kGbkTrailCount] = {"]
    for lead in LEADS:
        row = [str(number_of.get(readings[bytes([lead, t])], 0)) for t in TRAILS]
        lines.append("  {  // %02X" % lead)
        lines += c_rows(row, 16, lambda i, lead=lead: "%02X%02X" % (lead, 0x40 + i))
        lines.append("  },")
    lines += ["};", "", "const Gb2312Range g_gb2312Level1[] = {"]
    for start in range(0, len(level1), 6):
        lines.append("    " + " ".join('{%d, %d, "%s"},' % r for r in level1[start:start + 6]))
    lines += ["};", "const int g_gb2312Level1Count = (int)(sizeof g_gb2312Level1 / sizeof g_gb2312Level1[0]);",
              "", "const char* const g_gb2312Level2[kGb2312Level2Zones][94] = {"]
    for zone in range(56, 88):
        row = ['"%s"' % level2[zone * 100 + pos] for pos in range(1, 95)]
        lines.append("  {  // zone %d" % zone)
        lines += c_rows(row, 10, lambda i, zone=zone: "%d" % (zone * 100 + i + 1))
        lines.append("  },")
    lines += ["};", "", "}  // namespace pinyin", ""]
    text = "\n".join(lines)
    if out_path:
        with open(out_path, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
