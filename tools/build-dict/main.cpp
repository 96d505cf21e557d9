// vesko-build-dict: writes dict.sqlite from the Hán-Việt sources.
//
//   han_viet(char, am)        one row per reading, in the source file's (preferred) order
//   kadrel(char, gloss, full) short gloss and full meaning; a simplified form without an entry
//                             takes that of the traditional form it stands for
//   corpus_freq(char, n)      corpus counts; the corpus counts simplified text, so a traditional
//                             form takes the count of a simplified form that stands for it alone
//                             when that is larger
//
// The output is written to a temporary file and renamed into place, so a failed run never
// leaves a half-built database behind.

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

struct Options {
    std::string readings, provenance, glosses, freq, variants, out;
};

[[noreturn]] void fail(const std::string& msg) {
    std::cerr << "vesko-build-dict: " << msg << "\n";
    std::exit(1);
}

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> cols;
    std::string::size_type start = 0;
    for (;;) {
        auto tab = line.find('\t', start);
        cols.push_back(
            line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return cols;
}

std::string stripCR(std::string s) {
    if (!s.empty() && s.back() == '\r') s.pop_back();
    return s;
}

std::vector<std::vector<std::string>> readTsv(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + path);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        line = stripCR(line);
        if (line.empty() || line[0] == '#') continue;
        rows.push_back(splitTabs(line));
    }
    return rows;
}

// "U+6578" -> UTF-8 text of that code point.
std::string codePointToUtf8(const std::string& tok) {
    if (tok.size() < 3 || tok[0] != 'U' || tok[1] != '+') return {};
    unsigned long cp = std::strtoul(tok.c_str() + 2, nullptr, 16);
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x110000) {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// The Jun Da list ships as a JavaScript module holding one template string:
// rank<TAB>char<TAB>count<TAB>...
std::unordered_map<std::string, long long> readJunDa(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + path);
    std::unordered_map<std::string, long long> counts;
    std::string line;
    while (std::getline(in, line)) {
        line = stripCR(line);
        auto prefix = line.find('`');
        if (prefix != std::string::npos && line.rfind("module.exports", 0) == 0)
            line = line.substr(prefix + 1);
        auto cols = splitTabs(line);
        if (cols.size() < 3 || cols[1].empty()) continue;
        long long n = std::atoll(cols[2].c_str());
        if (n <= 0) continue;
        auto [it, inserted] = counts.emplace(cols[1], n);
        if (!inserted && n > it->second) it->second = n;
    }
    if (counts.size() < 1000) fail("frequency list looks wrong: " + path);
    return counts;
}

using CharSet = std::set<std::string>;

// From Unihan's kSimplifiedVariant and kTraditionalVariant (read both ways): the traditional
// forms of each simplified form, itself included where Unihan lists it as its own traditional
// form.
std::unordered_map<std::string, CharSet> readTraditionalOf(const std::string& path) {
    std::unordered_map<std::string, CharSet> trad;
    for (const auto& cols : readTsv(path)) {
        if (cols.size() < 3) continue;
        std::string from = codePointToUtf8(cols[0]);
        std::istringstream targets(cols[2]);
        std::string tok;
        while (targets >> tok) {
            std::string to = codePointToUtf8(tok);
            if (from.empty() || to.empty()) continue;
            if (cols[1] == "kSimplifiedVariant") {
                // A form listed as its own simplified form (瞭) is also written unchanged in
                // simplified text; that names no traditional form.
                if (to != from) trad[to].insert(from);
            } else if (cols[1] == "kTraditionalVariant") {
                trad[from].insert(to);
            }
        }
    }
    return trad;
}

// The traditional form that the provenance file names for each character's preferred (first)
// reading, where that reading was taken from one ("T:聲/A" -> 聲).
std::unordered_map<std::string, std::string> readPreferredReadingFrom(const std::string& path) {
    std::unordered_map<std::string, std::string> from;
    std::unordered_set<std::string> seen;
    for (const auto& cols : readTsv(path)) {
        if (cols.size() < 3 || cols[0].empty() || !seen.insert(cols[0]).second) continue;
        const std::string& source = cols[2];
        if (source.rfind("T:", 0) != 0) continue;
        std::string traditional = source.substr(2, source.find_first_of("/?", 2) - 2);
        if (!traditional.empty()) from.emplace(cols[0], traditional);
    }
    return from;
}

// Simplified form -> the one traditional form it stands for, for the simplified forms that are
// no character of their own: Unihan gives them exactly one traditional form besides themselves
// (学 -> 學), and either does not list them as their own traditional form or the dictionary took
// their preferred reading from that traditional form (Unihan lists 声 and 这 as their own
// traditional forms, yet their readings are those of 聲 and 這). 了 stands beside 瞭 and 面 beside
// 麵 as characters of their own; 发 stands for both 發 and 髮.
std::unordered_map<std::string, std::string>
soleTraditionalOf(const std::unordered_map<std::string, CharSet>& traditionalOf,
                  const std::unordered_map<std::string, std::string>& preferredReadingFrom) {
    std::unordered_map<std::string, std::string> sole;
    for (const auto& [simplified, forms] : traditionalOf) {
        const bool ownTraditional = forms.count(simplified) != 0;
        if (forms.size() != (ownTraditional ? 2u : 1u)) continue;
        const std::string& traditional =
            *forms.begin() == simplified ? *std::next(forms.begin()) : *forms.begin();
        if (ownTraditional) {
            auto from = preferredReadingFrom.find(simplified);
            if (from == preferredReadingFrom.end() || from->second != traditional) continue;
        }
        sole.emplace(simplified, traditional);
    }
    return sole;
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string trimAsciiSpaces(const std::string& s) {
    auto start = s.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    return s.substr(start, s.find_last_not_of(' ') - start + 1);
}

// A few glosses repeat the number of the first sense ("1 Mùa", "1: Của làm tin", "1"): the text
// without it. A number that runs into a letter is part of the text.
std::string withoutSenseNumber(const std::string& text) {
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos || !isAsciiDigit(text[i])) return text;
    while (i < text.size() && isAsciiDigit(text[i]))
        ++i;
    std::size_t rest = text.find_first_not_of(' ', i);
    if (rest == std::string::npos) return {};
    const bool mark = text[rest] == '.' || text[rest] == ':' || text[rest] == ';';
    if (!mark && rest == i) return text;
    return trimAsciiSpaces(text.substr(mark ? rest + 1 : rest));
}

// The short gloss as shown: without a sense number; when that leaves nothing, the first phrase
// of the first sense of the full meaning ("1 . Đồ đo, các đồ …" -> "Đồ đo").
std::string shortGloss(const std::string& gloss, const std::string& full) {
    std::string g = withoutSenseNumber(gloss);
    if (!g.empty()) return g;
    std::string first = withoutSenseNumber(full);
    return trimAsciiSpaces(first.substr(0, first.find_first_of(".,;:")));
}

// Headwords that the meanings file lists under another code point for the same character, which
// Unihan does not link: 增 is there as 増 (U+5897).
const std::pair<const char*, const char*> kListedAs[] = {{"增", "増"}};

struct Db {
    sqlite3* db = nullptr;
    explicit Db(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK)
            fail("cannot create " + path);
    }
    ~Db() { sqlite3_close(db); }
    void exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : "?";
            sqlite3_free(err);
            fail(std::string("SQL failed: ") + msg);
        }
    }
    void insertRows(const char* sql, const std::vector<std::vector<std::string>>& rows,
                    const std::vector<bool>& integerCols) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) fail("prepare failed");
        for (const auto& r : rows) {
            sqlite3_reset(st);
            for (std::size_t i = 0; i < r.size(); ++i) {
                int idx = static_cast<int>(i) + 1;
                if (i < integerCols.size() && integerCols[i])
                    sqlite3_bind_int64(st, idx, std::atoll(r[i].c_str()));
                else
                    sqlite3_bind_text(st, idx, r[i].data(), static_cast<int>(r[i].size()),
                                      SQLITE_TRANSIENT);
            }
            if (sqlite3_step(st) != SQLITE_DONE) fail(sqlite3_errmsg(db));
        }
        sqlite3_finalize(st);
    }
};

Options parseArgs(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--readings")
            o.readings = v;
        else if (k == "--provenance")
            o.provenance = v;
        else if (k == "--glosses")
            o.glosses = v;
        else if (k == "--freq")
            o.freq = v;
        else if (k == "--variants")
            o.variants = v;
        else if (k == "--out")
            o.out = v;
        else
            fail("unknown option " + k);
    }
    if (o.readings.empty() || o.provenance.empty() || o.glosses.empty() || o.freq.empty() ||
        o.variants.empty() || o.out.empty())
        fail("usage: vesko-build-dict --readings F --provenance F --glosses F --freq F "
             "--variants F --out F");
    return o;
}

} // namespace

int main(int argc, char** argv) {
    Options opt = parseArgs(argc, argv);

    std::vector<std::vector<std::string>> hanViet;
    std::vector<std::string> readingChars; // first-seen order
    std::unordered_set<std::string> seen;
    for (auto& cols : readTsv(opt.readings)) {
        if (cols.size() < 2 || cols[0].empty() || cols[1].empty()) continue;
        if (seen.insert(cols[0]).second) readingChars.push_back(cols[0]);
        hanViet.push_back({cols[0], cols[1]});
    }

    auto counts = readJunDa(opt.freq);
    auto soleTraditional = soleTraditionalOf(readTraditionalOf(opt.variants),
                                             readPreferredReadingFrom(opt.provenance));

    std::vector<std::vector<std::string>> kadrel;
    std::unordered_map<std::string, std::size_t> entryOf; // character -> row in kadrel
    for (auto& cols : readTsv(opt.glosses)) {
        if (cols.size() < 3 || cols[0].empty() || entryOf.count(cols[0])) continue;
        entryOf.emplace(cols[0], kadrel.size());
        kadrel.push_back({cols[0], shortGloss(cols[1], cols[2]), cols[2]});
    }
    // A character with readings but no entry takes the entry of the form it stands for, as its
    // readings already do.
    std::size_t takenEntries = 0;
    auto takeEntry = [&](const std::string& ch, const std::string& from) {
        auto source = entryOf.find(from);
        if (entryOf.count(ch) || source == entryOf.end()) return;
        std::vector<std::string> row = kadrel[source->second];
        row[0] = ch;
        entryOf.emplace(ch, kadrel.size());
        kadrel.push_back(std::move(row));
        ++takenEntries;
    };
    for (const auto& [ch, listedAs] : kListedAs)
        if (seen.count(ch)) takeEntry(ch, listedAs);
    for (const auto& ch : readingChars) {
        auto traditional = soleTraditional.find(ch);
        if (traditional != soleTraditional.end()) takeEntry(ch, traditional->second);
    }

    // Every counted character; a traditional form with readings takes the count of the
    // simplified form that stands for it alone when that count is higher than its own.
    std::map<std::string, long long> freq(counts.begin(), counts.end());
    CharSet borrowedCounts;
    for (const auto& [simplified, traditional] : soleTraditional) {
        auto c = counts.find(simplified);
        if (c == counts.end() || !seen.count(traditional)) continue;
        long long& n = freq[traditional];
        if (c->second > n) {
            n = c->second;
            borrowedCounts.insert(traditional);
        }
    }
    std::vector<std::vector<std::string>> freqRows;
    for (const auto& [ch, n] : freq)
        if (n > 0) freqRows.push_back({ch, std::to_string(n)});

    std::string tmp = opt.out + ".tmp";
    std::remove(tmp.c_str());
    {
        Db db(tmp);
        db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"
                "CREATE TABLE han_viet(char TEXT NOT NULL, am TEXT NOT NULL);"
                "CREATE TABLE kadrel(char TEXT NOT NULL, gloss TEXT, full TEXT);"
                "CREATE TABLE corpus_freq(char TEXT NOT NULL, n INTEGER NOT NULL);");
        db.insertRows("INSERT INTO han_viet(char, am) VALUES (?, ?)", hanViet, {false, false});
        db.insertRows("INSERT INTO kadrel(char, gloss, full) VALUES (?, ?, ?)", kadrel,
                      {false, false, false});
        db.insertRows("INSERT INTO corpus_freq(char, n) VALUES (?, ?)", freqRows, {false, true});
        db.exec("CREATE INDEX han_viet_char ON han_viet(char);"
                "CREATE INDEX han_viet_lower_am ON han_viet(lower(am));"
                "CREATE UNIQUE INDEX kadrel_char ON kadrel(char);"
                "CREATE INDEX corpus_freq_char ON corpus_freq(char);"
                "COMMIT; ANALYZE; VACUUM;");
    }
    if (std::rename(tmp.c_str(), opt.out.c_str()) != 0) fail("cannot move into " + opt.out);

    std::cout << "dict.sqlite: " << readingChars.size() << " characters with readings, "
              << hanViet.size() << " readings, " << kadrel.size() << " glosses (" << takenEntries
              << " from another form), " << freqRows.size() << " counts (" << borrowedCounts.size()
              << " from a simplified form)\n";
    return 0;
}
