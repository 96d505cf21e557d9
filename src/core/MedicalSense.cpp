#include "MedicalSense.h"

#include "Text.h"

#include <array>
#include <string>
#include <unordered_set>

namespace vesko::MedicalSense {
namespace {

// Characters of the medical vocabulary, one line per topic: pathogenic factors, body substances,
// the eight principles, organs, channels and points, the five flavours, the roles in a formula,
// pulse qualities, treatment methods, diseases and symptoms, body parts, medicines and
// preparations, treatment verbs.
constexpr std::string_view kTcmChars = R"(
風风寒暑濕湿燥火熱热涼凉淫邪正
氣气血津液精神痰飲饮汗涎涕唾魂魄營营衛卫
陰阴陽阳虛虚實实表裏里
心肝脾肺腎肾胃膽胆膀胱焦腸肠腑臟脏包脘脅胁脹胀
經经絡络脈脉穴俞募
五味酸苦甘辛鹹咸淡甜
君臣佐使
浮沉遲迟數数滑澀涩弦緊紧洪細细微弱濡芤
吐下和溫清消補瀉導导利散
病證证症痛腫肿瘡疮癰痈疽疹痺痹痿厥痢泻嘔呕咳喘嗽瘧疟疳癥瘕積积聚鬱郁眩暈晕痙痉淋癲癫狂瘀勞痨滯滞痞悸疰疫
筋骨髓肌膚肤皮肉目舌口鼻耳咽喉齒齿髮发爪膜
藥药針针灸温湯汤丸膏丹毒
治療疗醫医養养調调攝摄补益滋防欲堅坚收斂敛固潤润煦
)";

// Simplified forms of that vocabulary.
constexpr std::string_view kSimplifiedForms = R"(
风湿热凉气饮营卫阴阳虚实里肾胆肠脏胀胁经络脉咸数迟涩紧细导证
症肿疮痈呕疟积郁晕痉癫泻痨滞肤齿发药针汤疗医养调摄补坚敛润
)";

// Phrases with which a gloss marks a variant, vulgar, old, abbreviated or simplified form.
constexpr std::array<std::string_view, 11> kVariantMarkers = {
    "tục dùng như", "tục tự",       "tục viết",     "dạng cổ của", "dạng cổ chữ",   "giản thể",
    "lối viết tắt", "viết tắt của", "cũng viết là", "chữ cổ của",  "lối viết khác",
};

// Medical terms of the glosses.
constexpr std::array<std::string_view, 59> kGlossTerms = {
    "tà",          "đông y",    "trúng phong", "kinh lạc",   "tạng phủ",   "huyệt",
    "châm cứu",    "lá phổi",   "lá lách",     "bệnh",       "chứng",      "thũng",
    "ung nhọt",    "mạch",      "khí huyết",   "tân dịch",   "tả hỏa",     "táo thấp",
    "thanh nhiệt", "tả hạ",     "hoạt huyết",  "hành khí",   "khu phong",  "tán hàn",
    "hóa đàm",     "lợi thủy",  "lợi tiểu",    "ích khí",    "bổ huyết",   "an thần",
    "sinh tân",    "giải biểu", "ôn trung",    "khai khiếu", "vị thuốc",   "cố tinh",
    "tả lị",       "trừ thấp",  "vị khổ",      "vị cay",     "vị ngọt",    "vị mặn",
    "vị chua",     "điều trị",  "trị liệu",    "chữa bệnh",  "chữa",       "trị bệnh",
    "thầy thuốc",  "dưỡng âm",  "dưỡng huyết", "điều hòa",   "bồi bổ",     "liệu pháp",
    "thu liễm",    "cố sáp",    "nhuận",       "ôn ấm",      "nuôi dưỡng",
};

template <std::size_t N> constexpr bool allNonEmpty(const std::array<std::string_view, N>& a) {
    for (std::string_view v : a)
        if (v.empty()) return false;
    return true;
}
// An empty entry would match every gloss.
static_assert(allNonEmpty(kVariantMarkers) && allNonEmpty(kGlossTerms));

// Members are kept in NFC so that canonically equivalent characters (a compatibility ideograph
// and its unified form) test alike.
using CharSet = std::unordered_set<std::string>;

CharSet buildSet(std::string_view literal) {
    CharSet set;
    for (const std::string& c : text::characters(literal))
        if (!text::trim(c).empty()) set.insert(text::nfc(c));
    return set;
}

const CharSet& tcmChars() {
    static const CharSet set = buildSet(kTcmChars);
    return set;
}

const CharSet& simplifiedForms() {
    static const CharSet set = buildSet(kSimplifiedForms);
    return set;
}

template <std::size_t N>
bool containsAny(const std::string& haystack, const std::array<std::string_view, N>& needles) {
    for (std::string_view n : needles)
        if (haystack.find(n) != std::string::npos) return true;
    return false;
}

// Lower-cased and composed, so that the precomposed phrases above also find decomposed glosses.
std::optional<std::string> folded(const std::optional<std::string>& gloss) {
    if (!gloss) return std::nullopt;
    return text::nfc(text::toLower(*gloss));
}

bool isVariantOrSimplified(const std::string& key, const std::optional<std::string>& gloss) {
    if (simplifiedForms().count(key)) return true;
    return gloss && containsAny(*gloss, kVariantMarkers);
}

bool glossLooksMedical(const std::optional<std::string>& gloss) {
    return gloss && containsAny(*gloss, kGlossTerms);
}

} // namespace

std::int64_t score(std::string_view ch, const std::optional<std::string>& gloss) {
    std::string key = text::nfc(ch);
    std::optional<std::string> lowered = folded(gloss);
    std::int64_t s = tcmChars().count(key) ? 10 : 0;
    if (isVariantOrSimplified(key, lowered)) s -= 1;
    if (glossLooksMedical(lowered)) s += 1;
    return s;
}

} // namespace vesko::MedicalSense
