// The deck: seeding from the dictionary, cards from lookups and lessons, the lookup history.

#include "study/StudyStore.h"

#include "core/DictionaryStore.h"
#include "study/StudyBind.h"

#include <optional>
#include <string>

namespace vesko {

using study_detail::nonNull;

namespace {

std::string joinReadings(const std::vector<std::string>& readings) {
    std::string joined;
    for (const auto& reading : readings) {
        if (!joined.empty()) joined += ", ";
        joined += reading;
    }
    return joined;
}

// Lets the commits made while it lives skip waiting for the disk, and puts the connection's
// own setting back afterwards. Only in WAL mode, where such a commit is still all or nothing.
class RelaxedSync {
public:
    explicit RelaxedSync(sql::Connection& db) : db_(db) {
        {
            sql::Statement mode(db_, "PRAGMA journal_mode");
            if (!mode.step() || mode.textOr(0) != "wal") return;
        }
        sql::Statement st(db_, "PRAGMA synchronous");
        if (!st.step()) return;
        saved_ = st.int64(0);
        if (*saved_ > 1) db_.exec("PRAGMA synchronous=NORMAL");
    }
    ~RelaxedSync() {
        if (saved_ && *saved_ > 1) db_.exec("PRAGMA synchronous=" + std::to_string(*saved_));
    }
    RelaxedSync(const RelaxedSync&) = delete;
    RelaxedSync& operator=(const RelaxedSync&) = delete;

private:
    sql::Connection& db_;
    std::optional<std::int64_t> saved_;
};

} // namespace

void StudyStore::seedIfEmpty(const DictionaryStore& from) {
    if (count("SELECT COUNT(*) FROM card") != 0) return;
    const std::int64_t day = today();
    const std::vector<std::string> chars = from.topCharsByFreq(deckSize);

    // The seed is made again from the dictionary at the next launch when it is missing, so a
    // seed that a power failure takes back costs nothing: its commit does not wait for the disk
    // (in WAL mode a commit then stays atomic), and the next commit that does wait makes it
    // durable with its own.
    RelaxedSync relaxed(db_);
    // One transaction and one reused statement: the whole seed is a single write to the file.
    sql::Transaction tx(db_);
    if (!tx.begun()) return;
    sql::Statement insert(db_,
                          "INSERT OR IGNORE INTO card (uid, front, am, gloss, source, freq_rank, "
                          "added_day)\nVALUES (?,?,?,?, 'freq', ?, ?)");
    if (!insert.ok()) return; // the transaction rolls back
    const std::vector<std::vector<std::string>> readings = from.lookupChars(chars);
    const std::vector<std::optional<std::string>> glosses = from.charGlosses(chars);
    std::int64_t rank = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const std::string& ch = chars[i];
        insert.reset();
        const std::string uid = "char:" + ch;
        const std::string am = joinReadings(readings[i]);
        const std::string gloss = glosses[i].value_or(std::string());
        insert.bind(1, std::string_view(uid))
            .bind(2, std::string_view(ch))
            .bind(3, std::string_view(am))
            .bind(4, std::string_view(gloss))
            .bind(5, rank++)
            .bind(6, day);
        insert.run();
    }
    insert.reset();
    tx.commit();
}

void StudyStore::recordLookup(std::string_view key, std::string_view sampleZh) {
    if (key.empty()) return;
    const std::int64_t t = now();
    // Recorded on the hot-key path, where a flush to the disk (tens of ms) would hold the
    // panel back. A power failure may take back the latest counts; the next commit that
    // waits for the disk makes them durable.
    const RelaxedSync relaxed(db_);
    sql::Statement st(db_, "INSERT INTO lookup_history (key, sample_zh, n, first_at, last_at)\n"
                           "VALUES (?,?,1,?,?)\n"
                           "ON CONFLICT(key) DO UPDATE SET n = n + 1, last_at = excluded.last_at");
    st.bind(1, nonNull(key)).bind(2, nonNull(sampleZh)).bind(3, t).bind(4, t).run();
}

bool StudyStore::addLookupCard(std::string_view uid, std::string_view front, std::string_view am,
                               std::string_view gloss) {
    const std::int64_t day = today();
    const std::int64_t before = count("SELECT COUNT(*) FROM card");
    const std::int64_t t = now();
    {
        sql::Statement st(db_, "INSERT OR IGNORE INTO card (uid, front, am, gloss, source, "
                               "freq_rank, added_day, updated_at)\n"
                               "VALUES (?,?,?,?, 'lookup', 100000, ?, ?)");
        st.bind(1, nonNull(uid))
            .bind(2, nonNull(front))
            .bind(3, nonNull(am))
            .bind(4, nonNull(gloss))
            .bind(5, day)
            .bind(6, t)
            .run();
    }
    const std::int64_t after = count("SELECT COUNT(*) FROM card");
    {
        sql::Statement st(db_, "UPDATE lookup_history SET added = 1 WHERE key = ?");
        st.bind(1, nonNull(front)).run();
    }
    return after > before;
}

std::int64_t StudyStore::addLessonCards(const std::vector<LessonItem>& items) {
    const std::int64_t day = today();
    const std::int64_t t = now();
    const std::int64_t before = count("SELECT COUNT(*) FROM card");
    std::int64_t index = 0;
    for (const auto& item : items) {
        const std::int64_t rank = 50001 + index++;
        if (item.uid.empty() || item.front.empty()) continue;
        sql::Statement st(db_, "INSERT OR IGNORE INTO card (uid, front, am, gloss, source, "
                               "freq_rank, added_day, updated_at)\n"
                               "VALUES (?,?,?,?, 'lesson', ?, ?, ?)");
        st.bind(1, std::string_view(item.uid))
            .bind(2, std::string_view(item.front))
            .bind(3, item.am ? std::string_view(*item.am) : std::string_view(""))
            .bind(4, item.gloss ? std::string_view(*item.gloss) : std::string_view(""))
            .bind(5, rank)
            .bind(6, day)
            .bind(7, t)
            .run();
    }
    return count("SELECT COUNT(*) FROM card") - before;
}

std::int64_t StudyStore::countInDeck(const std::vector<std::string>& uids) const {
    if (uids.empty()) return 0;
    std::string sqlText = "SELECT COUNT(*) FROM card WHERE uid IN (";
    for (std::size_t i = 0; i < uids.size(); ++i)
        sqlText += i == 0 ? "?" : ",?";
    sqlText += ")";
    sql::Statement st(db_, sqlText);
    if (!st.ok()) return 0; // more uids than SQLite takes parameters
    int index = 1;
    for (const auto& uid : uids)
        st.bind(index++, std::string_view(uid));
    return st.step() ? st.int64(0) : 0;
}

} // namespace vesko
