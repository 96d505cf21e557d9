// The deck: seeding, lookup cards, lesson cards, the lookup history and the deck count.

#include "../support/TestFileSystem.h"
#include "DictFixture.h"

#include "core/DictionaryStore.h"

#include <sqlite3.h>

using namespace vesko;
using namespace vesko::test;

namespace {

// One card as the tests compare it. Members stand in the column order of the SELECT in cardRows,
// since both that function and the expected lists fill them by position. Columns not listed here,
// such as due or suspended, go unchecked by a comparison of rows.
struct CardRow {
    std::string uid, front, am, gloss, source;
    std::int64_t freqRank, addedDay, updatedAt, reps;
    friend bool operator==(const CardRow&, const CardRow&) = default;
};

// Lets a failed EXPECT_EQ print the rows as readable text.
std::ostream& operator<<(std::ostream& os, const CardRow& r) {
    return os << r.uid << "|" << r.front << "|" << r.am << "|" << r.gloss << "|" << r.source << "|"
              << r.freqRank << "|" << r.addedDay << "|" << r.updatedAt << "|" << r.reps;
}

std::vector<CardRow> cardRows(const sql::Connection& db) {
    // Ordering by id fixes the sequence, so whole vectors can be compared element by element.
    sql::Statement st(db, "SELECT uid, front, am, gloss, source, freq_rank, added_day, updated_at, "
                          "reps FROM card ORDER BY id");
    std::vector<CardRow> out;
    while (st.step())
        out.push_back({st.textOr(0), st.textOr(1), st.textOr(2), st.textOr(3), st.textOr(4),
                       st.int64(5), st.int64(6), st.int64(7), st.int64(8)});
    return out;
}

} // namespace

using Deck = StoreFixture;

TEST_F(Deck, SeedsAnEmptyDeckInFrequencyOrder) {
    const std::string dictPath =
        makeDictionary(dir, {{"的", {"đích", "để"}, "của", 900},
                             {"不", {}, "không", 800}, // no reading: skipped, takes no rank
                             {"一", {"nhất"}, "một", 700},
                             {"是", {"thị"}, std::nullopt, 600},
                             {"人", {"nhân"}, "", 500}});
    DictionaryStore dict(dictPath);
    store->seedIfEmpty(dict);
    const std::int64_t d = kDayMarch10;
    // Ranks count only the cards made: 一 is third in the dictionary but gets rank 1, because 不 was
    // passed over. Several readings are joined with a comma, and a missing gloss and an empty one
    // both end up as empty text. Seeded cards keep updated_at 0, unlike lookup and lesson cards,
    // which carry the clock's time.
    EXPECT_EQ(cardRows(raw), (std::vector<CardRow>{
                                 {"char:的", "的", "đích, để", "của", "freq", 0, d, 0, 0},
                                 {"char:一", "一", "nhất", "một", "freq", 1, d, 0, 0},
                                 {"char:是", "是", "thị", "", "freq", 2, d, 0, 0},
                                 {"char:人", "人", "nhân", "", "freq", 3, d, 0, 0},
                             }));

    // A deck that holds any card is never seeded again.
    ASSERT_TRUE(raw.exec("DELETE FROM card WHERE freq_rank > 0"));
    // Only 的 with rank 0 is left. Seeding that filled gaps would bring the count back to 4.
    store->seedIfEmpty(dict);
    EXPECT_EQ(queryInt(raw, "SELECT COUNT(*) FROM card"), 1);
}

TEST_F(Deck, SeedingFromAnEmptyDictionaryAddsNothingAndLeavesNoTransactionOpen) {
    DictionaryStore dict(makeDictionary(dir, {}));
    store->seedIfEmpty(dict);
    EXPECT_EQ(queryInt(raw, "SELECT COUNT(*) FROM card"), 0);
    // Another connection can write, so the seed's transaction was closed.
    EXPECT_TRUE(raw.exec("INSERT INTO cfg (k, v) VALUES ('x', '1')"));
    // The store's own connection must be able to write again too, not just the second one.
    EXPECT_TRUE(store->addLookupCard("char:人", "人", "Nhân", ""));
}

TEST_F(Deck, SeedsEightHundredCardsFromTheRealDictionary) {
    DictionaryStore dict(realDictionaryPath());
    store->seedIfEmpty(dict);
    EXPECT_EQ(queryInt(raw, "SELECT COUNT(*) FROM card"), 800);
    // 800 distinct ranks within 0 to 799, in a deck of 800 cards, mean that each rank is used
    // exactly once, with no gap.
    EXPECT_EQ(queryInt(raw, "SELECT COUNT(DISTINCT freq_rank) FROM card WHERE freq_rank BETWEEN 0 "
                            "AND 799"),
              800);
    EXPECT_EQ(queryInt(raw, "SELECT COUNT(*) FROM card WHERE am='' OR am IS NULL"), 0);
    // In SQLite || binds tighter than !=, so this compares uid with the whole text 'char:' plus
    // front.
    EXPECT_EQ(queryInt(raw, "SELECT COUNT(*) FROM card WHERE uid != 'char:' || front"), 0);
    const auto top = dict.topCharsByFreq(1);
    ASSERT_EQ(top.size(), 1u);
    // This holds only while the most frequent character has a reading, as seeding passes over
    // those without one.
    EXPECT_EQ(queryText(raw, "SELECT front FROM card WHERE freq_rank=0"), top[0]);
}

TEST_F(Deck, LookupHistoryCountsEachText) {
    // An empty text leaves no history row.
    store->recordLookup("", "");
    EXPECT_EQ(queryInt(raw, "SELECT COUNT(*) FROM lookup_history"), 0);

    store->recordLookup("學", "學");
    clock.set(kNoonMarch10 + 3600);
    store->recordLookup("學", "学 (another sample)");
    // The second lookup raises n to 2 and moves last_at an hour on, while first_at and the first
    // sample stay.
    EXPECT_EQ(queryText(raw, "SELECT sample_zh || '|' || n || '|' || first_at || '|' || last_at || "
                             "'|' || added FROM lookup_history WHERE key='學'"),
              "學|2|" + std::to_string(kNoonMarch10) + "|" + std::to_string(kNoonMarch10 + 3600) +
                  "|0");
}

// A lookup is recorded on the hot-key path, so its commit does not wait for a flush to the disk;
// it is still whole in the file, and the store's next commit flushes as before.
TEST_F(Deck, RecordingALookupDoesNotWaitForTheDisk) {
    installTestFileSystem();
    const std::string countedPath = dir.file("counted.sqlite");
    // The fixture's store was opened before the test body ran, so the syncs are counted on a
    // separate store opened after the test file system is in place.
    StudyStore counted(countedPath, clock.dayClock());

    const SyncCounter lookups;
    counted.recordLookup("學", "學");
    counted.recordLookup("數", "數");
    counted.recordLookup("學", "學");
    EXPECT_EQ(lookups.count(), 0);

    const SyncCounter card;
    EXPECT_TRUE(counted.addLookupCard("char:學", "學", "Học", "learn"));
    EXPECT_EQ(card.count(), 2); // its two commits, the card and the history's mark

    auto other = openRaw(countedPath);
    // The inner query sorts the keys before they are joined. Each entry is key, n and added run
    // together: 學 was looked up twice and then marked, giving 學21, and 數 once and not marked,
    // giving 數10.
    EXPECT_EQ(queryText(other, "SELECT group_concat(key || n || added, ' ') FROM "
                               "(SELECT * FROM lookup_history ORDER BY key)"),
              "學21 數10");
}

TEST_F(Deck, LookupCardsAreAddedOnceAndMarkTheHistory) {
    store->recordLookup("學", "學");
    EXPECT_TRUE(store->addLookupCard("char:學", "學", "Học", "learn"));
    EXPECT_EQ(queryInt(raw, "SELECT added FROM lookup_history WHERE key='學'"), 1);
    // Clearing the mark by hand shows that the next call sets it again even though it adds no
    // card.
    ASSERT_TRUE(raw.exec("UPDATE lookup_history SET added=0"));
    clock.set(kNoonMarch10 + 86400);
    EXPECT_FALSE(store->addLookupCard("char:學", "學", "Other", "other"));
    EXPECT_EQ(queryInt(raw, "SELECT added FROM lookup_history WHERE key='學'"), 1);
    // The first call's texts, day and time survive the second call a day later. Rank 100000 puts
    // lookup cards behind seeded ones (from 0) and lesson ones (from 50001) when new cards are
    // taken by freq_rank.
    EXPECT_EQ(cardRows(raw), (std::vector<CardRow>{{"char:學", "學", "Học", "learn", "lookup",
                                                    100000, kDayMarch10, kNoonMarch10, 0}}));
    // No history row for the text: nothing to mark, the card is still made. Texts left out are
    // stored empty, never NULL.
    EXPECT_TRUE(store->addLookupCard("phrase:學生", "學生", {}, {}));
    EXPECT_EQ(queryInt(raw, "SELECT COUNT(*) FROM lookup_history"), 1);
    // A NULL would not match am='', so the count of 1 also proves that empty text was stored.
    EXPECT_EQ(queryInt(raw, "SELECT COUNT(*) FROM card WHERE uid='phrase:學生' AND am='' AND "
                            "gloss=''"),
              1);
}

TEST_F(Deck, LookupOfASeededCharacterLeavesTheSeededCard) {
    DictionaryStore dict(makeDictionary(dir, {{"人", {"nhân"}, "người", 5}}));
    store->seedIfEmpty(dict);
    const auto before = cardRows(raw);
    EXPECT_FALSE(store->addLookupCard("char:人", "人", "Nhân", "người ta"));
    // The refused lookup changes none of the compared columns, so the dictionary's gloss stays.
    EXPECT_EQ(cardRows(raw), before);
}

TEST_F(Deck, LessonCardsSkipEmptyItemsAndKeepTheirPositions) {
    const std::vector<LessonItem> lesson = {
        {"l:一", "一", "nhất", "một", 1},
        {"l:empty-front", "", "x", std::nullopt, 2},
        {"l:二", "二", std::nullopt, std::nullopt, std::nullopt},
        {"", "三", "tam", "ba", 4},
        {"l:四", "四", "tứ", "bốn", 5},
    };
    EXPECT_EQ(store->addLessonCards(lesson), 3);
    const std::int64_t d = kDayMarch10, t = kNoonMarch10;
    // Skipped items still use up their place: 二 is third in the list and gets 50003 although it
    // gives no number itself.
    EXPECT_EQ(cardRows(raw), (std::vector<CardRow>{
                                 {"l:一", "一", "nhất", "một", "lesson", 50001, d, t, 0},
                                 {"l:二", "二", "", "", "lesson", 50003, d, t, 0},
                                 {"l:四", "四", "tứ", "bốn", "lesson", 50005, d, t, 0},
                             }));
    // The uids are in the deck already, so a repeated lesson adds nothing.
    EXPECT_EQ(store->addLessonCards(lesson), 0);
    EXPECT_EQ(store->addLessonCards({}), 0);
}

TEST_F(Deck, CountInDeckCountsEachCardOnce) {
    addCards(3);
    EXPECT_EQ(store->countInDeck({}), 0);
    EXPECT_EQ(store->countInDeck({"c0", "c2", "c2", "missing"}), 2);
    // More uids than SQLite takes parameters: the statement cannot be prepared.
    const int maxParams = sqlite3_limit(raw.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    // Passing -1 to sqlite3_limit reads the limit without changing it. It is read on the raw
    // connection, so the test relies on the store's connection having the same one.
    std::vector<std::string> many(static_cast<std::size_t>(maxParams) + 1, "c0");
    // Exactly as many uids as the limit still works, and the repeated c0 counts once. One more
    // makes the answer 0 rather than an exception.
    EXPECT_EQ(store->countInDeck(std::vector<std::string>(many.begin() + 1, many.end())), 1);
    EXPECT_EQ(store->countInDeck(many), 0);
}
