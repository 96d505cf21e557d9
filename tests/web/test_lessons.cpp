// The lesson feed client: the feed's all-or-nothing decoding and the request it makes.

#include "windows/LessonsService.h"

#include "platform/web/WebClient.h"

#include "../support/LogCapture.h"
#include "support/FakeServer.h"
#include "support/TestApp.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace vesko;
using namespace vesko::test;

namespace {

// The first lesson fills each field, and its second item has null for the optional ones. The
// second lesson mixes null fields with a missing `ord` and has a negative id. "description" and
// "version" are keys that the decoder has to pass over.
const char* kValidFeed = R"({
  "lessons": [
    {"id": 7, "slug": "so-dem", "title": "Số đếm", "han_label": "數", "tier": 1, "ord": 2,
     "kind": "char", "description": "ignored",
     "items": [{"uid": "char:一", "front": "一", "am": "nhất", "gloss": "một", "ord": 1},
               {"uid": "term:木火", "front": "木火", "am": null, "gloss": null, "ord": null}]},
    {"id": -3, "title": "Cơ bản", "slug": null, "han_label": null, "tier": null, "kind": null,
     "items": []}
  ],
  "version": 2
})";

// A feed of ten lessons with `bad` as the body of the fourth.
std::string tenLessonsWith(const std::string& bad) {
    // `bad` is inserted as raw JSON text, so it can be a value of any kind, even a bare 5. Three
    // good lessons stand before it and six after, so a decoder that stopped early or skipped the
    // bad one would still have lessons to return. The good ones carry only the required fields.
    std::string feed = R"({"lessons":[)";
    for (int i = 0; i < 10; ++i) {
        if (i) feed += ",";
        feed += i == 3 ? bad
                       : R"({"id":)" + std::to_string(i) +
                             R"(,"title":"L","items":[{"uid":"u","front":"一"}]})";
    }
    return feed + "]}";
}

} // namespace

TEST(LessonFeedDecoding, AValidFeedKeepsEveryFieldAndTheOrder) {
    const auto lessons = LessonsService::decodeFeed(kValidFeed);
    ASSERT_TRUE(lessons);
    ASSERT_EQ(lessons->size(), 2u);
    const Lesson& first = (*lessons)[0];
    EXPECT_EQ(first.id, 7);
    EXPECT_EQ(first.slug, "so-dem");
    EXPECT_EQ(first.title, "Số đếm");
    EXPECT_EQ(first.han_label, "數");
    EXPECT_EQ(first.tier, 1);
    EXPECT_EQ(first.ord, 2);
    EXPECT_EQ(first.kind, "char");
    ASSERT_EQ(first.items.size(), 2u);
    // The braces fill uid, front, am, gloss and ord in that order.
    EXPECT_EQ(first.items[0], (LessonItem{"char:一", "一", "nhất", "một", 1}));
    EXPECT_EQ(first.items[1],
              (LessonItem{"term:木火", "木火", std::nullopt, std::nullopt, std::nullopt}));
    const Lesson& second = (*lessons)[1];
    EXPECT_EQ(second.id, -3);
    EXPECT_EQ(second.slug, std::nullopt);
    EXPECT_EQ(second.han_label, std::nullopt);
    EXPECT_EQ(second.tier, std::nullopt); // null
    EXPECT_EQ(second.ord, std::nullopt);  // missing
    EXPECT_EQ(second.kind, std::nullopt);
    EXPECT_TRUE(second.items.empty());
}

TEST(LessonFeedDecoding, AcceptedShapes) {
    struct Case {
        const char* name;
        std::string body;
        size_t lessons;
    };
    // The order matters: the check after the loop takes the case of the 64-bit extremes by its
    // index 3.
    const Case cases[] = {
        {"empty feed", R"({"lessons":[]})", 0},
        {"empty uid and front",
         R"({"lessons":[{"id":1,"title":"","items":[{"uid":"","front":""}]}]})", 1},
        {"whole numbers with fraction or exponent",
         R"({"lessons":[{"id":1.0,"title":"t","tier":2e0,"items":[{"uid":"u","front":"f","ord":1e3}]}]})",
         1},
        {"64-bit extremes",
         R"({"lessons":[{"id":9223372036854775807,"title":"t","ord":-9223372036854775808,"items":[]}]})",
         1},
        {"unknown keys at every level",
         R"({"x":1,"lessons":[{"id":1,"title":"t","items":[{"uid":"u","front":"f","y":{}}],"z":null}]})",
         1},
    };
    for (const Case& c : cases) {
        const auto lessons = LessonsService::decodeFeed(c.body);
        ASSERT_TRUE(lessons) << c.name;
        EXPECT_EQ(lessons->size(), c.lessons) << c.name;
    }
    const auto big = LessonsService::decodeFeed(cases[3].body);
    // A double cannot hold this value and would round it up to 9223372036854775808, so the exact
    // match shows that ids are not read through floating point.
    EXPECT_EQ((*big)[0].id, INT64_MAX);
    EXPECT_EQ((*big)[0].ord, INT64_MIN);
}

TEST(LessonFeedDecoding, OneFaultAnywhereFailsTheWholeFeed) {
    // Faults in the top level come first, then faults inside one lesson among ten. The id
    // 9223372036854775808 is one more than the largest 64-bit integer. The last body is an
    // ordinary string literal because a raw one would not turn \xff into a byte; that byte cannot
    // occur in UTF-8.
    const std::pair<const char*, std::string> cases[] = {
        {"not JSON", "lessons"},
        {"empty body", ""},
        {"top level is an array", "[]"},
        {"no lessons key", R"({"lesson":[]})"},
        {"lessons null", R"({"lessons":null})"},
        {"lessons not an array", R"({"lessons":{}})"},
        {"a lesson that is not an object", tenLessonsWith("5")},
        {"item without front", tenLessonsWith(R"({"id":3,"title":"L","items":[{"uid":"u"}]})")},
        {"item without uid", tenLessonsWith(R"({"id":3,"title":"L","items":[{"front":"f"}]})")},
        {"lesson without title", tenLessonsWith(R"({"id":3,"items":[]})")},
        {"title null", tenLessonsWith(R"({"id":3,"title":null,"items":[]})")},
        {"lesson without items", tenLessonsWith(R"({"id":3,"title":"L"})")},
        {"items null", tenLessonsWith(R"({"id":3,"title":"L","items":null})")},
        {"id as a string", tenLessonsWith(R"({"id":"3","title":"L","items":[]})")},
        {"id beyond 64 bits",
         tenLessonsWith(R"({"id":9223372036854775808,"title":"L","items":[]})")},
        {"id with a fraction", tenLessonsWith(R"({"id":3.5,"title":"L","items":[]})")},
        {"tier in quotes", tenLessonsWith(R"({"id":3,"title":"L","tier":"2","items":[]})")},
        {"ord a boolean", tenLessonsWith(R"({"id":3,"title":"L","ord":true,"items":[]})")},
        {"kind a number", tenLessonsWith(R"({"id":3,"title":"L","kind":1,"items":[]})")},
        {"item ord 2.5",
         tenLessonsWith(R"({"id":3,"title":"L","items":[{"uid":"u","front":"f","ord":2.5}]})")},
        {"gloss a number",
         tenLessonsWith(R"({"id":3,"title":"L","items":[{"uid":"u","front":"f","gloss":1}]})")},
        {"front a list",
         tenLessonsWith(R"({"id":3,"title":"L","items":[{"uid":"u","front":["f"]}]})")},
        {"an item that is not an object", tenLessonsWith(R"({"id":3,"title":"L","items":["u"]})")},
        {"text that is not UTF-8", "{\"lessons\":[{\"id\":1,\"title\":\"\xff\",\"items\":[]}]}"},
    };
    for (const auto& [name, body] : cases)
        EXPECT_FALSE(LessonsService::decodeFeed(body)) << name;
    // The helper's other nine lessons on their own are fine.
    EXPECT_TRUE(LessonsService::decodeFeed(tenLessonsWith(R"({"id":3,"title":"L","items":[]})")));
}

// With vesko.web on, a feed that does not decode says where it broke, never with its values.
TEST(LessonFeedDecoding, AFaultIsLoggedByItsKeyNotItsValue) {
    // The word "secret" stands where a value would be, or is the whole body of 6 bytes. The
    // expected lines name the missing or wrong key, or the length, and never contain it.
    const std::pair<std::string, std::string> cases[] = {
        {"secret", "lesson feed: the body (6 bytes) is not JSON"},
        {R"({"lesson":["secret"]})", "lesson feed: missing lessons"},
        {tenLessonsWith(R"({"id":3,"title":"L","items":[{"uid":"secret"}]})"),
         "lesson feed: missing front"},
        {tenLessonsWith(R"({"id":"secret","title":"L","items":[]})"),
         "lesson feed: not a 64-bit integer: id"},
    };
    for (const auto& [body, expected] : cases) {
        // A new capture for each case, so the line count below covers one decoding only.
        LogCapture capture(QStringLiteral("vesko.web=true"));
        EXPECT_FALSE(LessonsService::decodeFeed(body));
        const auto lines = capture.lines("vesko.web");
        // Exactly one line in this category, compared in full below, leaves no second line in
        // which the value could appear.
        ASSERT_EQ(lines.size(), 1u) << body << "\n" << capture.text();
        EXPECT_EQ(lines[0].text, expected);
    }
}

namespace {

class LessonFetchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApp(); }
    // Points the shared client at this test's own server. The client keeps a plain pointer to the
    // settings, so `TearDown` has to clear it before the fixture and its settings are destroyed.
    void SetUp() override {
        settings = makeSettings(QString::fromStdString(server.baseURL()));
        WebClient::shared().setSettings(settings.get());
    }
    void TearDown() override { WebClient::shared().setSettings(nullptr); }
    // Returns an empty list for a failed fetch as well as for an empty feed, so tests that must
    // tell them apart use `fetchOutcome` instead. The EXPECT requires the callback to come even
    // when the fetch fails. `timeout` must be longer than the client's own time-out, or the wait
    // ends first.
    std::vector<Lesson> fetch(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::optional<std::vector<Lesson>> result;
        LessonsService::fetch([&](std::vector<Lesson> lessons) { result = std::move(lessons); });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, timeout));
        return result.value_or(std::vector<Lesson>{});
    }

    FakeServer server;
    std::unique_ptr<QSettings> settings;
};

} // namespace

TEST_F(LessonFetchTest, APlainGetWithoutHeadersOfOurOwn) {
    server.setHandler([](const RecordedRequest&) {
        return Answer{200, kValidFeed, "application/json", 0};
    });
    EXPECT_EQ(fetch().size(), 2u);
    // One request for one fetch: no retry and no request ahead of it.
    ASSERT_EQ(server.count(), 1u);
    const auto r = server.requests()[0];
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/api/study/lessons");
    EXPECT_TRUE(r.body.empty());
    for (const char* header : {"Content-Type", "X-Device-Id", "Authorization"})
        EXPECT_FALSE(r.hasHeader(header)) << header;
}

TEST_F(LessonFetchTest, OnlyStatus200WithAValidFeedGivesLessons) {
    // Several of the wrong statuses come with a valid feed, so an empty result there can only be
    // due to the status. The last two have the right status and a body that does not decode.
    const std::pair<int, std::string> cases[] = {
        {201, kValidFeed},
        {204, ""},
        {304, ""},
        {404, kValidFeed},
        {500, kValidFeed},
        {200, tenLessonsWith(R"({"id":3,"title":"L","items":[{"uid":"u"}]})")},
        {200, "<html>busy</html>"},
    };
    for (const auto& [status, body] : cases) {
        // The handler runs later, while `fetch` turns the event loop, so it holds copies. They are
        // named anew in the capture because C++17 does not let a lambda capture structured
        // bindings directly.
        server.setHandler([status = status, body = body](const RecordedRequest&) {
            return Answer{status, body, "application/json", 0};
        });
        EXPECT_TRUE(fetch().empty()) << status << " " << body;
    }
}

TEST_F(LessonFetchTest, TheOutcomeTellsAFailureFromAnEmptyFeed) {
    auto outcome = [&]() {
        // The outer optional tells whether the callback has come, the inner one whether the fetch
        // succeeded. Assigning an empty inner value still fills the outer one, so a reported
        // failure ends the wait at once instead of running into the time-out.
        std::optional<std::optional<std::vector<Lesson>>> result;
        LessonsService::fetchOutcome(
            [&](std::optional<std::vector<Lesson>> lessons) { result = std::move(lessons); });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, std::chrono::seconds(10)));
        return result.value_or(std::nullopt);
    };
    server.setHandler([](const RecordedRequest&) {
        return Answer{200, R"({"lessons":[]})", "application/json", 0};
    });
    auto empty = outcome();
    // A feed without lessons is a success: the value is there and the list in it is empty. The 500
    // answer below carries a valid feed and still gives no value.
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    server.setHandler([](const RecordedRequest&) {
        return Answer{500, kValidFeed, "application/json", 0};
    });
    EXPECT_FALSE(outcome().has_value());
    server.setHandler([](const RecordedRequest&) {
        return Answer{200, kValidFeed, "application/json", 0};
    });
    auto two = outcome();
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(two->size(), 2u);
}

// Keeps its real 13-second stall: it checks the 12-second time-out itself, not a speed.
TEST_F(LessonFetchTest, AServerSilentForThirteenSecondsGivesNothing) {
    server.setHandler([](const RecordedRequest&) {
        // The last field is the delay in milliseconds. The answer itself would be a valid feed, so
        // an empty result means that the client gave up before it came.
        return Answer{200, kValidFeed, "application/json", 13'000};
    });
    QElapsedTimer timer;
    timer.start();
    // Waits up to 20 seconds, because the default of 10 would end before the client's 12-second
    // time-out.
    EXPECT_TRUE(fetch(std::chrono::seconds(20)).empty());
    // Qt's transfer timer is a coarse one, which may fire up to 5% early.
    EXPECT_GE(timer.elapsed(), 11'400);
    EXPECT_LT(timer.elapsed(), 13'000);
}
