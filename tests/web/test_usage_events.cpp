// Usage events and lookup statistics: what goes out, with which headers, and the throttles.

#include "app/AnalyticsService.h"
#include "app/StatsService.h"

#include "platform/web/WebClient.h"

#include "support/FakeServer.h"
#include "support/RecordingManager.h"
#include "support/TestApp.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <set>

using namespace vesko;
using namespace vesko::test;
using Json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

// Two services share one client and one hand-moved clock, so throttling is tested without real
// waiting. The client is a member rather than the shared one, and it is declared after the
// settings and manager it points to, so it is destroyed before them and needs no TearDown.
class UsageEventsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApp(); }
    void SetUp() override {
        settings = makeSettings(QString::fromStdString(server.baseURL()));
        client.setSettings(settings.get());
        client.setNetworkAccessManager(&manager);
        analytics.setClient(&client);
        // The clock reads the member on each call, so a single change of time reaches both
        // services.
        analytics.setClock([this] { return now; });
        stats.setClient(&client);
        stats.setClock([this] { return now; });
    }
    // Sets the time as an offset from the start, not from the previous step, so a smaller number
    // moves the clock back. The cast is needed because fractional seconds do not convert
    // implicitly to the system clock's ticks.
    void at(double seconds) {
        now = start + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                          std::chrono::duration<double>(seconds));
    }
    // The wait counts requests on all paths, and the filter by path comes afterwards. Surplus
    // requests that have arrived are returned too, so the caller's comparison can catch them.
    std::vector<Json> bodiesAt(const std::string& path, size_t expected) {
        EXPECT_TRUE(waitUntil([&] { return server.count() >= expected; }));
        std::vector<Json> bodies;
        for (const auto& r : server.requests())
            if (r.path == path) bodies.push_back(Json::parse(r.body));
        return bodies;
    }

    FakeServer server;
    std::unique_ptr<QSettings> settings;
    RecordingManager manager;
    WebClient client;
    AnalyticsService analytics;
    StatsService stats;
    // Must stay above the current time, which is initialised from it.
    const std::chrono::system_clock::time_point start{std::chrono::seconds(1'750'000'000)};
    std::chrono::system_clock::time_point now = start;
};

} // namespace

TEST_F(UsageEventsTest, FeatureEventsAreThrottledPerNameForThreeSeconds) {
    struct Step {
        double at;
        const char* feature;
        bool sent;
    };
    // The window runs from the last event sent, not the last one tried: "lookup" goes out at 3.1,
    // is dropped at 5.0 and goes out again at 6.1, exactly three seconds after 3.1. Going back to
    // 2.0 does not reopen it.
    const Step steps[] = {
        {0.0, "lookup", true},    {0.0, "reverse", true},    {2.5, "lookup", false},
        {3.1, "lookup", true},    {5.0, "lookup", false},    {6.1, "lookup", true},
        {6.1, "reverse", true},   {2.0, "lookup", false}, // the clock went back
        {9.0, "study_add", true}, {9.0, "study_add", false},
    };
    size_t made = 0;
    // A multiset, because "lookup" is sent three times with identical bodies and a set would merge
    // them.
    std::multiset<Json> expected;
    for (const Step& s : steps) {
        at(s.at);
        analytics.feature(s.feature);
        if (s.sent) {
            ++made;
            expected.insert(Json{{"name", "feature_used"}, {"params", {{"name", s.feature}}}});
        }
        // Checked without waiting, so the request must be created before the call returns; arrival
        // is checked after the loop.
        EXPECT_EQ(manager.made.size(), made) << s.feature << " at " << s.at;
    }
    // Detached requests may arrive in any order.
    const auto bodies = bodiesAt("/api/stats/event", made);
    EXPECT_EQ(std::multiset<Json>(bodies.begin(), bodies.end()), expected);
}

TEST_F(UsageEventsTest, AppOpenIsNeverThrottledAndNamesVersionAndSystem) {
    analytics.appOpen();
    analytics.appOpen();
    EXPECT_EQ(manager.made.size(), 2u);
    const auto bodies = bodiesAt("/api/stats/event", 2);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0]["name"], "app_open");
    // The whole object is compared, so an added parameter fails the test, as does a build for
    // another system.
    EXPECT_EQ(bodies[0]["params"],
              (Json{{"app_version", VESKO_EXPECTED_VERSION}, {"os", "linux"}}));
}

TEST_F(UsageEventsTest, PostsCarryContentTypeAndDeviceButNoToken) {
    analytics.feature("translate");
    stats.record("中");
    // Stops here if a request is missing; otherwise the loop could pass with nothing to check.
    ASSERT_TRUE(waitUntil([&] { return server.count() == 2; }));
    for (const auto& r : server.requests()) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.header("Content-Type"), "application/json");
        EXPECT_EQ(r.header("X-Device-Id"), client.deviceId().toStdString());
        EXPECT_FALSE(r.hasHeader("Authorization"));
    }
}

TEST_F(UsageEventsTest, LookupStatisticsSendTheTrimmedTextOncePerMinute) {
    struct Step {
        double at;
        const char* text;
        bool sent;
    };
    // The throttle compares trimmed text, so " \t中\n" at 0 blocks "中" at 30 and 59.9, while 60 is
    // a full minute later and passes. "中國" has a window of its own, and blank text sends nothing.
    // The escapes keep the two forms of "ệ" distinct in the source; the second is dropped because
    // it counts as the same text.
    const Step steps[] = {
        {0, " \t中\n", true},
        {30, "中", false},
        {30, "   \n\t", false},
        {30, "", false},
        {30, "中國", true},
        {59.9, "中", false},
        {60, "中", true},
        // The same text composed and decomposed (NFC "ệ", NFD "e" + two marks).
        {61, "Vi\u1EC7t", true},
        {62, "Vie\u0323\u0302t", false},
    };
    size_t made = 0;
    for (const Step& s : steps) {
        at(s.at);
        stats.record(QString::fromUtf8(s.text));
        made += s.sent ? 1 : 0;
        EXPECT_EQ(manager.made.size(), made) << s.text << " at " << s.at;
    }
    const auto bodies = bodiesAt("/api/stats/lookup", made);
    // "中" is listed twice, for the sends at 0 and at 60.
    const std::multiset<Json> expected{Json{{"zh", "中"}}, Json{{"zh", "中國"}}, Json{{"zh", "中"}},
                                       Json{{"zh", "Vi\u1EC7t"}}};
    EXPECT_EQ(std::multiset<Json>(bodies.begin(), bodies.end()), expected);
}

TEST_F(UsageEventsTest, AFailingServiceIsIgnored) {
    server.setHandler([](const RecordedRequest&) { return Answer{500, "no", "text/plain", 0}; });
    analytics.feature("lookup");
    stats.record("中");
    ASSERT_TRUE(waitUntil([&] { return server.count() == 2; }));
    // A failed send still counts for the throttle.
    at(1);
    analytics.feature("lookup");
    stats.record("中");
    // One second later both throttles are still closed. A count of two also shows that no retry
    // has been made for the failed sends.
    EXPECT_EQ(manager.made.size(), 2u);
}
