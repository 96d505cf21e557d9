// The lessons window's model without the network: order, headers, counts, adding.

#include "windows/LessonsViewModel.h"

#include "WindowsTestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace vesko;
using vesko::test::StoreFixture;

namespace {

// Builds a lesson whose contents follow from its arguments, so the tests can spell out expected
// rows by hand. lesson(1, 1, 0, 2) holds two items with the fronts L1字0 and L1字1 and the uids
// lesson:L1字0 and lesson:L1字1. The tests pass such lessons through answer() into a model, call
// load() and compare its rows, with the fixture's store acting as the deck. Two lessons with the
// same id need different prefixes, or their items would share uids.
Lesson lesson(std::int64_t id, std::optional<std::int64_t> tier, std::int64_t ord = 0,
              int items = 0, const std::string& prefix = "L") {
    Lesson l;
    l.id = id;
    l.title = "Bài " + std::to_string(id);
    l.tier = tier;
    l.ord = ord;
    for (int i = 0; i < items; ++i) {
        const std::string front = prefix + std::to_string(id) + "字" + std::to_string(i);
        l.items.push_back({"lesson:" + front, front, "am" + std::to_string(i), "g", std::nullopt});
    }
    return l;
}

// A fetch that answers at once with the given lessons.
LessonsViewModel::Fetch answer(std::vector<Lesson> lessons, bool failed = false) {
    // The lambda owns copies of the lessons, so it can answer repeated loads after the arguments
    // are gone. It calls done before it returns, so load() needs no event loop here.
    return [lessons, failed](std::function<void(LessonsViewModel::FeedResult)> done) {
        done({lessons, failed});
    };
}

std::vector<std::int64_t> ids(const LessonsViewModel& m) {
    std::vector<std::int64_t> out;
    for (const Lesson& l : m.lessons())
        out.push_back(l.id);
    return out;
}

// An empty string marks a row that continues the group above it, so the result shows both the
// texts and where groups begin.
std::vector<QString> headers(const LessonsViewModel& m) {
    std::vector<QString> out;
    for (const LessonsViewModel::Row& r : m.rows())
        out.push_back(r.header);
    return out;
}

} // namespace

TEST(LessonsViewModel, SortsByTierOrdAndIdWithTierHeaders) {
    StoreFixture f;
    LessonsViewModel m(*f.store,
                       answer({lesson(4, 2), lesson(3, std::nullopt), lesson(2, 1), lesson(1, 0)}));
    m.load();
    EXPECT_EQ(ids(m), (std::vector<std::int64_t>{1, 3, 2, 4}));
    // An absent tier sorts like 0 but is a group of its own.
    EXPECT_EQ(headers(m), (std::vector<QString>{"Cơ bản", "Cơ bản", "Nhóm 1", "Nhóm 2"}));

    // Within a tier, ord decides before id: 6 and 9 share ord 1 and come before 7 with ord 2. Tier
    // -1 leads in spite of its ord 9, and it opens its own group although its header reads the
    // same as that of tier 0.
    LessonsViewModel n(*f.store, answer({lesson(7, 0, 2), lesson(6, 0, 1), lesson(5, -1, 9),
                                         lesson(9, 0, 1), lesson(8, 3)}));
    n.load();
    EXPECT_EQ(ids(n), (std::vector<std::int64_t>{5, 6, 9, 7, 8}));
    EXPECT_EQ(headers(n), (std::vector<QString>{"Cơ bản", "Cơ bản", "", "", "Nhóm 3"}));
}

TEST(LessonsViewModel, SortIsStable) {
    // Id, tier and ord are all equal, so the titles alone reveal whether the input order survived.
    std::vector<Lesson> ls{lesson(1, 1), lesson(1, 1), lesson(1, 1)};
    ls[0].title = "a";
    ls[1].title = "b";
    ls[2].title = "c";
    LessonsViewModel::sortLessons(ls);
    EXPECT_EQ(ls[0].title + ls[1].title + ls[2].title, "abc");
}

TEST(LessonsViewModel, CardValues) {
    StoreFixture f;
    Lesson big = lesson(1, 1, 0, 20);
    Lesson none = lesson(2, 1);
    Lesson labelled = lesson(3, 1, 0, 2);
    labelled.han_label = "👨‍👩‍👧字"; // one grapheme cluster of several scalars
    Lesson terms = lesson(4, 1, 0, 3);
    terms.kind = "term";
    Lesson termCase = lesson(5, 1, 0, 3);
    termCase.kind = "Term";
    Lesson emptyLabel = lesson(6, 1, 0, 1);
    emptyLabel.han_label = "";
    // All six have the same tier and ord, so the ids keep the rows in the order of this list.
    LessonsViewModel m(*f.store, answer({big, none, labelled, terms, termCase, emptyLabel}));
    m.load();
    const auto& r = m.rows();
    ASSERT_EQ(r.size(), 6u);

    // Without a label the glyph is the first character of the first front, L1字0.
    EXPECT_EQ(r[0].glyph, "L");
    EXPECT_EQ(r[0].countLine, "20 chữ");
    std::string preview;
    // Twenty items, but the preview stops after fourteen fronts, L1字0 to L1字13, joined without a
    // separator.
    for (int i = 0; i < 14; ++i)
        preview += "L1字" + std::to_string(i);
    EXPECT_EQ(r[0].preview.toStdString(), preview);

    // No label and no items leaves the fixed glyph. Having zero of zero items in the deck does not
    // count as done.
    EXPECT_EQ(r[1].glyph, "學");
    EXPECT_EQ(r[1].countLine, "0 chữ");
    EXPECT_FALSE(r[1].hasItems);
    EXPECT_FALSE(r[1].done);
    EXPECT_EQ(r[1].buttonLabel, "Thêm vào ôn tập");

    EXPECT_EQ(r[2].glyph, "👨‍👩‍👧");
    EXPECT_EQ(r[3].countLine, "3 từ");
    // The kind is compared with case: "Term" is counted in chữ, "term" in từ.
    EXPECT_EQ(r[4].countLine, "3 chữ");
    // A label that is present but empty still wins; an absent one would have given "L".
    EXPECT_EQ(r[5].glyph, "");
}

TEST(LessonsViewModel, CountsDoneMarksAndAdding) {
    StoreFixture f;
    Lesson five = lesson(1, 1, 0, 5);
    Lesson empty = lesson(2, 1);
    // Two of the five items are in the deck already.
    f.store->addLessonCards({five.items[1], five.items[3]});
    LessonsViewModel m(*f.store, answer({five, empty}));
    int added = 0;
    m.onAdded = [&] { ++added; };
    m.load();
    // inDeck() is keyed by lesson id, while rows() and add() go by position: id 1 is row 0.
    EXPECT_EQ(m.inDeck().at(1), 2);
    EXPECT_EQ(m.rows()[0].countLine, "5 chữ · đã có 2");
    EXPECT_EQ(m.rows()[0].buttonLabel, "Thêm thẻ còn thiếu");
    EXPECT_FALSE(m.rows()[0].done);

    // Two of the five cards exist, so three are new and the total becomes 5, not 7. The callback
    // runs once for the whole call.
    m.add(0);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(m.inDeck().at(1), 5);
    EXPECT_TRUE(m.rows()[0].done);
    EXPECT_EQ(m.rows()[0].countLine, "5 chữ · đã có 5");
    EXPECT_EQ(f.store->summary().total, 5);

    m.add(0); // nothing missing: no card, no callback
    m.add(1); // no items
    m.add(7); // no such lesson
    EXPECT_EQ(added, 1);
    EXPECT_EQ(f.store->summary().total, 5);
}

TEST(LessonsViewModel, RepeatedUidsNeverReachTheDoneMark) {
    StoreFixture f;
    Lesson l = lesson(1, 1, 0, 2);
    // Three items but two distinct uids, so at most two cards can exist and 2 never equals the
    // item count of 3. The second add finds nothing missing and stays silent.
    l.items.push_back(l.items[0]);
    LessonsViewModel m(*f.store, answer({l}));
    int added = 0;
    m.onAdded = [&] { ++added; };
    m.load();
    m.add(0);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(m.rows()[0].countLine, "3 chữ · đã có 2");
    EXPECT_FALSE(m.rows()[0].done);
    m.add(0);
    EXPECT_EQ(added, 1);
}

TEST(LessonsViewModel, SameIdsShareTheLaterCount) {
    StoreFixture f;
    // The ords put A first, and the prefixes keep the uids apart. A has no card and B has one, but
    // both counts are stored under id 1, so B's count replaces A's 0 in both rows.
    Lesson a = lesson(1, 1, 0, 2, "A");
    Lesson b = lesson(1, 1, 1, 3, "B");
    f.store->addLessonCards({b.items[0]});
    LessonsViewModel m(*f.store, answer({a, b}));
    m.load();
    EXPECT_EQ(m.rows()[0].countLine, "2 chữ · đã có 1");
    EXPECT_EQ(m.rows()[1].countLine, "3 chữ · đã có 1");
}

TEST(LessonsViewModel, LoadingAndEmptyStates) {
    StoreFixture f;
    std::function<void(LessonsViewModel::FeedResult)> pending;
    // Keeps the callback instead of calling it, so the test decides when the reply arrives.
    LessonsViewModel m(*f.store, [&](auto done) { pending = std::move(done); });
    EXPECT_TRUE(m.loading()); // a new window shows its spinner before the first load
    m.load();
    EXPECT_TRUE(m.loading());
    EXPECT_FALSE(m.failed());
    pending({{}, true});
    EXPECT_FALSE(m.loading());
    EXPECT_TRUE(m.failed());
    EXPECT_EQ(m.emptyTitle(), "Chưa tải được lộ trình");

    // A new load drops the failed state at once, before its reply is known.
    m.load();
    EXPECT_TRUE(m.loading());
    EXPECT_FALSE(m.failed());
    pending({{}, false});
    EXPECT_FALSE(m.failed());
    EXPECT_EQ(m.emptyTitle(), "Chưa có lộ trình");

    // Two loads in flight: the first reply hides the spinner, the last one decides the list.
    std::vector<std::function<void(LessonsViewModel::FeedResult)>> replies;
    LessonsViewModel two(*f.store, [&](auto done) { replies.push_back(std::move(done)); });
    two.load();
    two.load();
    ASSERT_EQ(replies.size(), 2u);
    // The second request is answered first, then the first. The later arrival replaces the list,
    // whatever the order of the requests.
    replies[1]({{lesson(2, 1)}, false});
    EXPECT_FALSE(two.loading());
    replies[0]({{lesson(1, 1), lesson(3, 1)}, false});
    EXPECT_EQ(ids(two), (std::vector<std::int64_t>{1, 3}));
}

TEST(LessonsViewModel, RowModelFollowsTheRows) {
    StoreFixture f;
    Lesson l = lesson(1, 2, 0, 3);
    LessonsViewModel m(*f.store, answer({l, lesson(2, 2)}));
    m.load();
    QAbstractListModel* rows = m.rowModel();
    ASSERT_EQ(rows->rowCount({}), 2);
    const QHash<int, QByteArray> roles = rows->roleNames();
    // Looks the role number up by its name, the way a QML delegate addresses it.
    auto value = [&](int row, const char* role) {
        return rows->data(rows->index(row), roles.key(role));
    };
    EXPECT_EQ(value(0, "header").toString(), "Nhóm 2");
    EXPECT_EQ(value(1, "header").toString(), "");
    EXPECT_EQ(value(0, "countLine").toString(), "3 chữ");
    int changed = 0;
    QObject::connect(rows, &QAbstractItemModel::dataChanged, [&] { ++changed; });
    // Adding three cards changes one row, so a single dataChanged is expected.
    m.add(0);
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(value(0, "done").toBool());
}

int main(int argc, char** argv) {
    // The application object keeps a reference to argc, which therefore has to outlive it.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
