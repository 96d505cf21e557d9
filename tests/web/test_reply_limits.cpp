// What a hostile or broken server can do to the four clients that wait for a reply: a reply
// larger than the client's limit, one that streams without end, one that announces a huge body,
// and one that drips in a byte at a time. Each is refused as a failure and changes nothing.

#include "app/UpdaterService.h"
#include "platform/web/WebClient.h"
#include "popup/TMService.h"
#include "study/StudyStore.h"
#include "study/StudySyncService.h"
#include "windows/LessonsService.h"

#include "../study/StudyTestSupport.h"
#include "support/FakeServer.h"
#include "support/StreamServer.h"
#include "support/TestApp.h"

#include <QElapsedTimer>
#include <QTimer>

using namespace vesko;
using namespace vesko::test;

namespace {

enum class Client { translation, lessons, sync, updates };

const char* nameOf(Client c) {
    switch (c) {
    case Client::translation:
        return "translation";
    case Client::lessons:
        return "lessons";
    case Client::sync:
        return "sync";
    case Client::updates:
        return "updates";
    }
    return "?";
}

constexpr Client kClients[] = {Client::translation, Client::lessons, Client::sync, Client::updates};

qint64 limitOf(Client c) {
    switch (c) {
    case Client::translation:
        return WebClient::replyLimit(WebClient::Endpoint::translate);
    case Client::lessons:
        return WebClient::replyLimit(WebClient::Endpoint::lessons);
    case Client::sync:
        return WebClient::replyLimit(WebClient::Endpoint::studySync);
    case Client::updates:
        return WebClient::replyLimit(WebClient::Endpoint::updateFeed);
    }
    return 0;
}

// A reply each client takes, up to its last key: what follows closes the object.
std::string openReply(Client c) {
    switch (c) {
    case Client::translation:
        return R"({"vi":"Trung Quốc")";
    case Client::lessons:
        return R"({"lessons":[{"id":1,"title":"Một","items":[{"uid":"l:一","front":"一"}]}])";
    case Client::sync:
        return R"({"now":7,"cards":[{"uid":"char:新","front":"新","stability":1.5,)"
               R"("difficulty":5.0,"reps":1,"lapses":0,"due":19800,"last_day":19791,)"
               R"("suspended":0,"updated_at":1710046800}],"logs":[])";
    case Client::updates:
        return R"({"version":"99.0","url":"https://example.org/vesko")";
    }
    return {};
}

// The reply made exactly `size` bytes long by a key that no client reads.
std::string replyOfSize(Client c, std::size_t size) {
    const std::string head = openReply(c) + R"(,"pad":")";
    const std::string tail = "\"}";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

struct ReplyLimitsTest : vesko::test::StoreFixture {
    static void SetUpTestSuite() { ensureApp(); }
    void SetUp() override {
        WebClient::shared().setTokenSource(
            [](auto done) { QTimer::singleShot(0, [done] { done(QString("limits-token")); }); });
    }
    void TearDown() override {
        WebClient::shared().setSettings(nullptr);
        WebClient::shared().setTokenSource({});
        WebClient::shared().setTimeouts(WebClient::postTimeoutMs, WebClient::lessonsTimeoutMs);
    }
    void pointAt(const std::string& base) {
        settings = makeSettings(QString::fromStdString(base));
        WebClient::shared().setSettings(settings.get());
    }

    // Runs the client once against the current server; true when it took the reply.
    bool run(Client c) {
        bool done = false, took = false;
        switch (c) {
        case Client::translation:
            TMService().translate(QStringLiteral("中國"), [&](TMService::Result r) {
                took = r == TMService::Result::translated("Trung Quốc");
                done = true;
            });
            break;
        case Client::lessons:
            LessonsService::fetchOutcome([&](std::optional<std::vector<Lesson>> lessons) {
                took = lessons && lessons->size() == 1;
                done = true;
            });
            break;
        case Client::sync:
            service.sync(*store, [&] {
                took = store->countInDeck({"char:新"}) == 1;
                done = true;
            });
            break;
        case Client::updates:
            updates.present = [&](const QString&) { done = true; };
            QObject::connect(
                &updates, &UpdateController::checked, &updates,
                [&](const UpdateController::Result& r) {
                    took = r.outcome == UpdateController::Outcome::available &&
                           r.version == QLatin1String("99.0");
                },
                Qt::SingleShotConnection);
            updates.checkForUpdates();
            break;
        }
        // Generous for a loaded machine, where 16 MB over loopback can take seconds; a client
        // that waited for an endless body would never be done.
        EXPECT_TRUE(waitUntil([&] { return done; }, std::chrono::seconds(30))) << nameOf(c);
        if (c == Client::sync) {
            EXPECT_FALSE(service.inFlight());
            EXPECT_EQ(store->syncCursor(), took ? 7 : 0);
            EXPECT_EQ(store->countInDeck({"char:新"}), took ? 1 : 0);
        }
        return took;
    }

    std::unique_ptr<QSettings> settings;
    StudySyncService service;
    UpdateController updates;
};

} // namespace

// One byte over the limit is refused however well formed the reply is; the limit itself is
// taken.
TEST_F(ReplyLimitsTest, AReplyAtTheLimitIsTakenAndOneByteMoreIsRefused) {
    for (Client c : kClients) {
        SCOPED_TRACE(nameOf(c));
        const auto limit = static_cast<std::size_t>(limitOf(c));
        FakeServer server;
        pointAt(server.baseURL());
        for (std::size_t size : {limit + 1, limit}) {
            const std::string body = replyOfSize(c, size);
            ASSERT_EQ(body.size(), size);
            // Sent uncompressed: compressing 16 MB would cost the test seconds.
            server.setHandler([body](const RecordedRequest&) {
                return Answer{200, body, "application/octet-stream", 0};
            });
            EXPECT_EQ(run(c), size == limit) << size;
        }
    }
}

// A body without end, and one announced far beyond the limit but trickling in: both end at
// once (a client that waited for the whole body would wait for ever) and change nothing.
TEST_F(ReplyLimitsTest, AStreamBeyondTheLimitIsCutWhileItComes) {
    StreamServer::Shape endless;
    endless.body = std::string(64 * 1024, 'x');
    endless.endless = true;
    StreamServer::Shape announced;
    announced.body = "x";
    announced.endless = true;
    announced.announced = std::size_t{1} << 30;
    announced.chunk = 1;
    announced.pause = std::chrono::milliseconds(100);
    for (const auto& [shapeName, shape] :
         {std::pair{"endless", endless}, std::pair{"announced", announced}}) {
        for (Client c : kClients) {
            SCOPED_TRACE(std::string(shapeName) + " " + nameOf(c));
            StreamServer server(shape);
            pointAt(server.baseURL());
            EXPECT_FALSE(run(c));
            EXPECT_EQ(server.requests(), 1);
            EXPECT_TRUE(waitUntil([&] { return server.clientLeftEarly(); }));
        }
    }
}

// A byte every 200 ms keeps an idle timer from ever firing; the time-outs (made short here)
// count from the start of the request, so the transfer ends there, long before the body would.
TEST_F(ReplyLimitsTest, ADripFedReplyIsCutAtTheTimeOutOfTheWholeRequest) {
    constexpr int kPostMs = 1500, kGetMs = 1000;
    WebClient::shared().setTimeouts(kPostMs, kGetMs);
    for (Client c : kClients) {
        SCOPED_TRACE(nameOf(c));
        StreamServer::Shape drip;
        drip.body = openReply(c) + std::string(30, ' ') + "}";
        drip.announced = drip.body.size();
        drip.chunk = 1;
        drip.pause = std::chrono::milliseconds(200);
        StreamServer server(drip);
        pointAt(server.baseURL());
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(run(c));
        const bool get = c == Client::lessons || c == Client::updates;
        const int limit = get ? kGetMs : kPostMs;
        // Qt's timers may fire up to 5% early.
        EXPECT_GE(timer.elapsed(), limit * 95 / 100);
        EXPECT_TRUE(waitUntil([&] { return server.clientLeftEarly(); }));
        EXPECT_FALSE(server.complete());
    }
}
