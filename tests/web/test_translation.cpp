// The translation client: each kind of reply and the cases that must not reach the network.

#include "popup/TMService.h"

#include "platform/web/WebClient.h"

#include "../support/LogCapture.h"
#include "support/FakeServer.h"
#include "support/RecordingManager.h"
#include "support/TestApp.h"

#include <QTimer>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace vesko;
using namespace vesko::test;
using Kind = TMService::Result::Kind;

namespace {

// Runs the translation client against a local fake server through the process-wide WebClient. That
// client is handed plain pointers to the fixture's members, so each test must lend them in SetUp
// and take them back in TearDown.
class TranslationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApp(); }
    void SetUp() override {
        settings = makeSettings(QString::fromStdString(server.baseURL()));
        WebClient::shared().setSettings(settings.get());
        WebClient::shared().setNetworkAccessManager(&manager);
        // Every test starts with a usable token, so only the tests about tokens need to set one.
        useToken("tm-token");
    }
    void TearDown() override {
        // The shared client outlives the fixture. Without these resets it would keep pointing at
        // settings and a manager that are destroyed right after TearDown.
        WebClient::shared().setSettings(nullptr);
        WebClient::shared().setNetworkAccessManager(nullptr);
        WebClient::shared().setTokenSource({});
    }
    // The token is captured by value because the source is called after this function has
    // returned. No token (nullopt) and an empty string stay distinct, and both are tested.
    void useToken(std::optional<QString> token) {
        // Answers later, as the keychain does.
        WebClient::shared().setTokenSource(
            [token](auto done) { QTimer::singleShot(0, [done, token] { done(token); }); });
    }
    // Turns the asynchronous call into a plain return value by running until the completion has
    // filled the local result. It also checks that the completion runs once and not inside the
    // call itself, which holds for refused requests too.
    TMService::Result translate(const QString& zh) {
        std::optional<TMService::Result> result;
        // The service is a temporary that dies at the end of this statement, before the reply
        // arrives, so the pending request must not depend on it.
        TMService().translate(zh, [&](TMService::Result r) {
            EXPECT_FALSE(result) << "completion ran twice";
            result = r;
        });
        EXPECT_FALSE(result) << "completion ran before returning";
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        // If the wait gives up, the expectation above has already failed the test; the fallback
        // only avoids reading an empty optional.
        return result.value_or(TMService::Result::failed());
    }

    FakeServer server;
    RecordingManager manager;
    std::unique_ptr<QSettings> settings;
};

} // namespace

TEST_F(TranslationTest, RepliesGiveTranslatedQueuedOrFailed) {
    struct Case {
        int status;
        std::string body;
        TMService::Result expected;
    };
    // A non-empty text wins whatever the source says: "Trung Quốc" with "queued" is translated,
    // while "" with "queued" is queued. A field of the wrong type spoils the whole reply, even
    // beside a good text, and a status other than 200 fails, 201 included. The row with the
    // embedded NUL gives its length, 10 bytes of JSON plus NUL plus "junk" = 15, because otherwise
    // the string would end at the NUL and be valid JSON.
    const Case cases[] = {
        {200, R"({"vi":"Trung Quốc","source":"cache","model":"m1"})",
         TMService::Result::translated("Trung Quốc")},
        {200, R"({"vi":"Trung Quốc","source":"queued"})",
         TMService::Result::translated("Trung Quốc")},
        {200, R"({"vi":"x","source":null,"model":null,"extra":[1]})",
         TMService::Result::translated("x")},
        {200, R"({"vi":"","source":"queued"})", TMService::Result::queued()},
        {200, R"({"source":"queued"})", TMService::Result::queued()},
        {200, R"({"vi":null,"source":"queued","model":"m"})", TMService::Result::queued()},
        {200, R"({})", TMService::Result::failed()},
        {200, R"({"vi":null})", TMService::Result::failed()},
        {200, R"({"vi":"","source":"cache"})", TMService::Result::failed()},
        {200, R"({"vi":5})", TMService::Result::failed()},
        {200, R"({"vi":"x","model":3})", TMService::Result::failed()},
        {200, R"({"source":["queued"]})", TMService::Result::failed()},
        {200, R"(["vi"])", TMService::Result::failed()},
        {200, R"("queued")", TMService::Result::failed()},
        {200, "not json", TMService::Result::failed()},
        {200, "", TMService::Result::failed()},
        {200, std::string("{\"vi\":\"x\"}\0junk", 15), TMService::Result::failed()},
        {200, R"({"vi":"x"} {"vi":"y"})", TMService::Result::failed()},
        {201, R"({"vi":"x"})", TMService::Result::failed()},
        {401, R"({"vi":"x"})", TMService::Result::failed()},
        {403, R"({"vi":"x"})", TMService::Result::failed()},
        {500, R"({"vi":"x"})", TMService::Result::failed()},
    };
    for (const Case& c : cases) {
        server.setHandler([&c](const RecordedRequest&) {
            return Answer{c.status, c.body, "application/json", 0};
        });
        const auto result = translate("中國");
        EXPECT_EQ(result.kind, c.expected.kind) << c.status << " " << c.body;
        EXPECT_EQ(result.text, c.expected.text) << c.status << " " << c.body;
    }
}

// With vesko.web on, a reply that gives no translation says what is wrong with it, never what it
// holds.
TEST_F(TranslationTest, AnUnusableReplyIsLoggedByItsFault) {
    // Each body contains the word "secret" so that one search can show that no content leaked into
    // the log. The first body is 3 + 6 + 4 = 13 bytes, the size its message must name.
    const std::pair<std::string, std::string> cases[] = {
        {"<p>secret</p>", "translation: the reply (13 bytes) is not JSON"},
        {R"({"vi":5,"source":"secret"})", "translation: not a text: vi"},
        {R"({"vi":"","source":"secret"})",
         "translation: the reply has no translation and is not queued"},
    };
    for (const auto& [body, expected] : cases) {
        server.setHandler([body = body](const RecordedRequest&) {
            return Answer{200, body, "application/json", 0};
        });
        // A fresh capture for each reply, opened before the request, keeps the line count below to
        // that reply alone.
        LogCapture capture(QStringLiteral("vesko.web=true"));
        EXPECT_EQ(translate("中國").kind, Kind::failed) << body;
        const auto lines = capture.lines("vesko.web");
        // An assertion, since reading the first line of an empty list would be out of range.
        ASSERT_EQ(lines.size(), 1u) << body << "\n" << capture.text();
        EXPECT_EQ(lines[0].text, expected);
        EXPECT_EQ(capture.text().find("secret"), std::string::npos);
    }
}

TEST_F(TranslationTest, RequestCarriesTheTextUnchangedWithTokenAndDevice) {
    server.setHandler([](const RecordedRequest&) {
        return Answer{200, R"({"vi":"ok"})", "application/json", 0};
    });
    // The outer spaces and the inner newline are there to catch any trimming or whitespace folding
    // before sending.
    const QString text = QString::fromUtf8(" 中國\n人 ");
    EXPECT_EQ(translate(text).kind, Kind::translated);
    ASSERT_EQ(server.count(), 1u);
    const auto r = server.requests()[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/api/tm/translate");
    // Comparing parsed JSON ignores escaping and spacing but still rejects any extra field.
    EXPECT_EQ(nlohmann::json::parse(r.body), (nlohmann::json{{"zh", text.toStdString()}}));
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.header("Authorization"), "Bearer tm-token");
    EXPECT_EQ(r.header("X-Device-Id"), WebClient::shared().deviceId().toStdString());
}

TEST_F(TranslationTest, NothingIsSentWithoutATokenOrToAnUnsafeAddress) {
    useToken(std::nullopt);
    EXPECT_EQ(translate("中").kind, Kind::failed);
    useToken(QString());
    EXPECT_EQ(translate("中").kind, Kind::failed);
    // A token, but the service named by plain http on another host.
    useToken("tm-token");
    // The address changes after the client was given the settings, so this case relies on the
    // client reading it for each request.
    settings->setValue("web.baseURL", "http://vesko.example");
    EXPECT_EQ(translate("中").kind, Kind::failed);
    // The server's count alone would miss a request sent to the other host; the manager's list
    // shows that none was even created.
    EXPECT_TRUE(manager.made.empty());
    EXPECT_EQ(server.count(), 0u);
}

TEST_F(TranslationTest, AnUnreachableServiceFails) {
    // A port that nothing listens on: take a free one and close it again.
    int port = 0;
    {
        // The inner scope destroys this server before the request is made, while the fixture's own
        // server keeps a different port.
        FakeServer gone;
        port = gone.port();
    }
    settings->setValue("web.baseURL", QString("http://127.0.0.1:%1").arg(port));
    EXPECT_EQ(translate("中").kind, Kind::failed);
}
