#pragma once
// Lookup results the popup tests show: 數學 (two characters, readings and glosses, no meaning)
// and 學 alone (with its meaning).

#include "core/LookupResult.h"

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

} // namespace vesko::test
