// vesko-build-dict: writes dict.sqlite from the Hán-Việt sources.
//
//   han_viet(char, am)        one row per reading, in the source file's (preferred) order
//   kadrel(char, gloss, full) short gloss and full meaning
//   corpus_freq(char, n)      corpus counts; a traditional form takes its simplified form's
//                             count when that is larger (the corpus counts simplified text)
//
// The output is written to a temporary file and renamed into place, so a failed run never
// leaves a half-built database behind.

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

struct Options {
    std::string readings, glosses, freq, variants, out;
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

// Traditional form -> its simplified forms, from kSimplifiedVariant and kTraditionalVariant.
std::unordered_map<std::string, std::vector<std::string>>
readSimplifiedOf(const std::string& path) {
    std::unordered_map<std::string, std::vector<std::string>> simp;
    for (const auto& cols : readTsv(path)) {
        if (cols.size() < 3) continue;
        std::string from = codePointToUtf8(cols[0]);
        std::istringstream targets(cols[2]);
        std::string tok;
        while (targets >> tok) {
            std::string to = codePointToUtf8(tok);
            if (to.empty() || to == from) continue;
            if (cols[1] == "kSimplifiedVariant")
                simp[from].push_back(to);
            else if (cols[1] == "kTraditionalVariant")
                simp[to].push_back(from);
        }
    }
    return simp;
}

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
    if (o.readings.empty() || o.glosses.empty() || o.freq.empty() || o.variants.empty() ||
        o.out.empty())
        fail("usage: vesko-build-dict --readings F --glosses F --freq F --variants F --out F");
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

    std::vector<std::vector<std::string>> kadrel;
    std::unordered_set<std::string> glossSeen;
    for (auto& cols : readTsv(opt.glosses)) {
        if (cols.size() < 3 || cols[0].empty()) continue;
        if (!glossSeen.insert(cols[0]).second) continue;
        kadrel.push_back({cols[0], cols[1], cols[2]});
    }

    auto counts = readJunDa(opt.freq);
    auto simplifiedOf = readSimplifiedOf(opt.variants);

    // Every counted character, plus every character with a reading whose simplified form is
    // counted higher than itself.
    std::map<std::string, long long> freq(counts.begin(), counts.end());
    for (const auto& ch : readingChars) {
        auto it = simplifiedOf.find(ch);
        if (it == simplifiedOf.end()) continue;
        long long best = 0;
        for (const auto& s : it->second) {
            auto c = counts.find(s);
            if (c != counts.end() && c->second > best) best = c->second;
        }
        if (best > freq[ch]) freq[ch] = best;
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
              << hanViet.size() << " readings, " << kadrel.size() << " glosses, " << freqRows.size()
              << " counts\n";
    return 0;
}
