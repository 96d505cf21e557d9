#pragma once
// Lookup results the popup tests show: 數學 (two characters, readings and glosses, no meaning),
// 學 alone (with its meaning), and long lookups of distinct characters.

#include "core/LookupResult.h"

#include <QString>

#include <string>

namespace vesko::test {

inline PhraseLookup soHoc() {
    PhraseLookup r;
    r.phrase = "數學";
    r.chars = {{"數", {"sác", "số", "sổ", "xúc"}, std::string("đếm")},
               {"學", {"học"}, std::string("bắt chước")}};
    return r;
}

inline PhraseLookup hoc() {
    PhraseLookup r;
    r.phrase = "學";
    r.chars = {{"學", {"học"}, std::string("bắt chước")}};
    r.nghia = "1. Bắt chước, chịu nghe người ta dạy bảo mà bắt chước làm gọi là học.";
    r.matchedSubphrase = "學";
    return r;
}

// `count` different characters from the `first`-th on.
inline PhraseLookup longLookup(int count, int first = 0) {
    PhraseLookup r;
    for (int i = 0; i < count; ++i) {
        const std::string c = QString(QChar(0x4E00 + (first + i) * 7)).toStdString();
        r.phrase += c;
        r.chars.push_back({c, {"âm"}, std::string("nghĩa")});
    }
    return r;
}

} // namespace vesko::test
