#!/usr/bin/env python3
"""Writes server/lessons.json, the curated lesson feed, from a built dict.sqlite.

Usage: make_lessons.py DICT_SQLITE OUT_JSON

Readings are all of a character's readings in the dictionary's preferred order joined by
", " (the form the study deck keeps), the gloss is the dictionary's short gloss. Each item's
uid is "char:" and the character, the uid the deck gives that character everywhere, so a
lesson never duplicates a card the deck already holds.
"""
import json
import sqlite3
import sys

# (id, slug, title, han_label, tier, ord, characters)
LESSONS = [
    (1, "so-dem", "Số đếm", "數", 0, 1, "一二三四五六七八九十百千萬"),
    (2, "ngu-hanh", "Ngũ hành", "五行", 0, 2, "木火土金水"),
    (3, "luc-dam", "Lục dâm – tà khí", "邪", 1, 1, "風寒暑濕燥火熱涼淫邪"),
    (4, "khi-huyet", "Khí huyết tân dịch", "氣", 1, 2, "正氣血津液精神痰飲汗涎涕唾魂魄營衛"),
    (5, "bat-cuong", "Bát cương", "陰", 1, 3, "陰陽表裏寒熱虛實"),
    (6, "tang-phu", "Tạng phủ", "臟", 1, 4, "心肝脾肺腎胃膽膀胱焦腸腑臟包脘脅脹"),
    (7, "kinh-lac", "Kinh lạc – huyệt", "經", 1, 5, "經絡脈穴俞募"),
    (8, "co-the", "Cơ thể", "骨", 1, 6, "筋骨髓肌膚皮肉目舌口鼻耳咽喉齒髮爪膜"),
    (9, "ngu-vi", "Ngũ vị", "味", 2, 1, "五味酸苦甘辛鹹淡甜"),
    (10, "quan-than-ta-su", "Quân thần tá sứ", "君", 2, 2, "君臣佐使"),
    (11, "mach-tuong", "Mạch tượng", "脈", 2, 3, "浮沉遲數滑澀弦緊洪細微弱濡芤"),
    (12, "phep-chua", "Phép chữa", "治", 2, 4, "汗吐下和溫清消補瀉導利散"),
    (13, "benh-chung", "Bệnh chứng", "病", 2, 5,
     "病證症痛腫瘡癰疽疹痺痿厥痢嘔咳喘嗽瘧疳癥瘕積聚鬱眩暈痙淋癲狂瘀勞滯痞悸疰疫"),
    (14, "thuoc", "Thuốc và bào chế", "藥", 2, 6, "藥針灸湯丸膏丹毒"),
    (15, "dieu-tri", "Điều trị – dưỡng sinh", "養", 2, 7, "治療醫養調攝益滋防欲堅收斂固潤煦"),
]


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    db = sqlite3.connect(f"file:{sys.argv[1]}?mode=ro", uri=True)
    lessons = []
    for lid, slug, title, han_label, tier, order, chars in LESSONS:
        if len(set(chars)) != len(chars):
            raise SystemExit(f"lesson {slug}: a character is listed twice")
        items = []
        for i, ch in enumerate(chars):
            readings = [r for (r,) in db.execute(
                "SELECT am FROM han_viet WHERE char=? ORDER BY rowid", (ch,))]
            if not readings:
                raise SystemExit(f"lesson {slug}: {ch} has no reading in the dictionary")
            row = db.execute("SELECT gloss FROM kadrel WHERE char=?", (ch,)).fetchone()
            gloss = row[0] if row and row[0] else None
            items.append({"uid": "char:" + ch, "front": ch, "am": ", ".join(readings),
                          "gloss": gloss, "ord": i + 1})
        lessons.append({"id": lid, "slug": slug, "title": title, "han_label": han_label,
                        "tier": tier, "ord": order, "kind": "char", "items": items})
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        json.dump({"lessons": lessons}, out, ensure_ascii=False, indent=1)
        out.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
