#!/usr/bin/env python3
"""Writes the sample template database (a SQLite file, named LemLib.Dll by the program).

    make_template_db.py OUT [--extra N]

Tables exam_report_pattern (one row per template) and template_vs_item (templates linked to
examination items). Texts are Chinese, kept as SQLite keeps text (UTF-8); the program reads them
in GBK. Text columns compare without case, as the template database always did.

--extra N adds N generated templates (directories with children, package and description
templates at the top level, public and private) to the class 超声, for measuring searches over a
large database.
"""
import argparse
import os
import sqlite3

PATTERN_COLUMNS = [
    "exam_class", "exam_sub_class", "desc_item", "item_index", "desc_name", "owner", "is_abnormal",
    "exam_para", "description", "impression", "recommendation", "input_code", "limits",
]

# exam_class, exam_sub_class, desc_item, item_index, desc_name, owner, is_abnormal,
# exam_para, description, impression, recommendation, input_code, limits
TEMPLATES = [
    ("超声", "常规超声", "A01", "A01", "肝脏", "0", "0", "", "", "", "", "GZ", ""),
    ("超声", "常规超声", "A0101", "A01", "脂肪肝", "0", "1", "",
     "肝脏形态饱满，包膜光滑，实质回声细密增强，后方回声衰减。", "脂肪肝", "低脂饮食，定期复查。", "ZFG", ""),
    ("超声", "常规超声", "A0102", "A01", "肝囊肿", "01", "1", "",
     "肝内见一无回声区，边界清晰，后方回声增强。", "肝囊肿", "", "GNZ", ""),
    ("超声", "常规超声", "A0103", "A01", "肝血管瘤", "0;超声科", "2", "",
     "肝内见一高回声团，边界清，形态规则。", "肝血管瘤可能", "", "GXGL", ""),
    ("超声", "常规超声", "A0104", "A01", "肝硬化", "zhang", "1", "",
     "肝脏体积缩小，表面呈结节状，实质回声粗糙。", "肝硬化", "", "GYH", ""),
    ("超声", "常规超声", "B01", "B01", "胆囊正常", "0", "1", "",
     '<TEXT T="胆囊大小形态正常，壁光滑，腔内未见异常回声。"/>', "胆囊未见异常", "", "DNZC", ""),
    ("超声", "常规超声", "C01", "C01", "肾脏", "0", "0", "", "", "", "", "SZ", ""),
    ("超声", "常规超声", "C0101", "C01", "肾结石", "zhang", "1", "",
     "肾内见强回声，后方伴声影。", "肾结石", "多饮水。", "SJS", ""),
    ("超声", "常规超声", "C0102", "C01", "肾囊肿", "0", "1", "",
     "肾内见无回声区，边界清晰。", "肾囊肿", "", "SNZ", ""),
    ("超声", "常规超声", "D01", "D01", "甲状腺结节", "zhang", "1", "",
     "甲状腺内见低回声结节，边界清。", "甲状腺结节", "建议细针穿刺。", "JZXJJ", "结构化"),
    ("超声", "常规超声", "E01", "E01", "颈动脉50%狭窄", "0", "2", "",
     "颈动脉内中膜增厚，管腔狭窄约50%。", "颈动脉狭窄", "", "JDM50%XZ", ""),
    ("超声", "常规超声", "F01", "F01", "B_超测量", "0", "2", "", "测量值见下表。", "", "", "B_CCL", ""),
    ("超声", "常规超声", "G01", "G01", "O'Brien征", "0", "2", "", "见O'Brien征。", "", "", "O'BRIENZ", ""),
    ("超声", "常规超声", "K01", "K01", "乳腺增生", "01", "1", "",
     "双侧乳腺腺体增厚，回声不均。", "乳腺增生", "", "RXZS", ""),
    ("超声", "心脏超声", "H01", "H01", "心脏正常", "0", "1", "",
     "各房室大小正常，室壁运动协调。", "心脏结构及功能未见异常", "", "XZZC", ""),
    ("超声", "心脏超声", "H02", "H02", "二尖瓣狭窄", "0", "1", "",
     "二尖瓣增厚，开放受限，瓣口狭窄。", "二尖瓣狭窄", "", "EJBXZ", ""),
    ("CT", "头部CT", "T01", "T01", "头颅平扫正常", "0", "1", "",
     "脑实质内未见异常密度影，脑室系统未见扩大。", "颅脑CT平扫未见异常", "", "TLPSZC", ""),
    ("CT", "头部CT", "T02", "T02", "脑梗死", "0", "1", "",
     "左侧基底节区见低密度影。", "左侧基底节区脑梗死", "", "NGS", ""),
    ("CT", "胸部CT", "S01", "S01", "肺结节", "0", "1", "",
     "右肺上叶见一小结节影。", "右肺上叶小结节", "建议随访。", "FJJ", ""),
    ("放射", "胸片", "X01", "X01", "胸片正常", "0", "1", "",
     "两肺纹理清晰，心影大小正常。", "心肺未见异常", "", "XPZC", ""),
]

# exam_class, exam_sub_class, desc_item, exam_item
ITEM_LINKS = [
    ("超声", "常规超声", "B01", "胆囊"),
    ("超声", "常规超声", "A01", "肝脏"),
    ("超声", "心脏超声", "H01", "心脏"),
    ("超声", "心脏超声", "H01", "心脏彩超"),
    ("超声", "常规超声", "D01", "甲状腺"),
    ("CT", "头部CT", "T01", "头颅平扫"),
]

WORDS = ["肝", "胆", "脾", "胰", "肾", "膀胱", "前列腺", "子宫", "卵巢", "甲状腺", "乳腺", "颈部", "血管"]
STATES = ["正常", "增大", "结节", "囊肿", "结石", "钙化", "占位", "积液", "炎症", "狭窄"]


def extra_templates(count):
    """Groups of a directory with four children and five templates of their own at the top level;
    every fifth child or template is private."""
    rows = []
    n = 0
    group = 0
    while n < count:
        word = WORDS[group % len(WORDS)]
        parent = "X%06d" % group
        rows.append(("超声", "常规超声", parent, parent, "%s组%d" % (word, group), "0", "0",
                     "", "", "", "", "ZU", ""))
        n += 1
        for k in range(9):
            if n >= count:
                break
            state = STATES[(group + k) % len(STATES)]
            key = "%s%02d" % (parent, k)
            owner = "user%d" % (group % 7) if k % 5 == 4 else "0"
            kind = "1" if k % 2 == 0 else "2"
            index = parent if k < 4 else key
            rows.append(("超声", "常规超声", key, index, "%s%s%d" % (word, state, n), owner, kind, "",
                         "%s%s，第%d例，回声均匀，边界清晰。" % (word, state, n), "%s%s" % (word, state),
                         "", "ZD", ""))
            n += 1
        group += 1
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--extra", type=int, default=0)
    args = parser.parse_args()

    tmp = args.out + ".tmp"
    if os.path.exists(tmp):
        os.remove(tmp)
    db = sqlite3.connect(tmp)
    db.execute("create table exam_report_pattern (%s)" %
               ", ".join("%s text collate nocase" % c for c in PATTERN_COLUMNS))
    db.execute("create table template_vs_item (exam_class text collate nocase, exam_sub_class text collate nocase,"
               " desc_item text collate nocase, exam_item text collate nocase)")
    marks = ", ".join("?" * len(PATTERN_COLUMNS))
    db.executemany("insert into exam_report_pattern values (%s)" % marks, TEMPLATES + extra_templates(args.extra))
    db.executemany("insert into template_vs_item values (?, ?, ?, ?)", ITEM_LINKS)
    db.execute("create index pattern_class on exam_report_pattern (exam_class, exam_sub_class, item_index)")
    db.commit()
    db.close()
    os.replace(tmp, args.out)


if __name__ == "__main__":
    main()
