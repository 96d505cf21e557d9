// The request builder, the address rules, the device identifier and the token source.

#include "platform/web/AccessTokenStore.h"
#include "platform/web/DeviceIdentity.h"
#include "platform/web/WebClient.h"
#include "platform/web/WebSettings.h"

#include "../support/LogCapture.h"
#include "support/FakeServer.h"
#include "support/TestApp.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>

#include <gtest/gtest.h>

using namespace vesko;
using namespace vesko::test;

namespace {

// Checks the web layer from the outside in: how addresses, headers and the device identifier come
// out, what a reply or a failure gives back, and where the access token may travel. A typical test
// puts a base address into a settings object, lends it to a WebClient, asks for a request and
// looks at it. When the reply matters, the request is sent to a listener on the loopback interface
// and the event loop runs in waitUntil until the callback has stored a result. The token tests
// share process-wide state, the environment variable and the token that AccessTokenStore keeps, so
// they set the variable themselves first.
class WebClientTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, because the sockets, time-outs and child
    // process used below need a Qt application object.
    static void SetUpTestSuite() { ensureApp(); }
};

// The random part of the name lets several files exist side by side, as the list of unusable
// identifiers needs. The QFile closes when the function returns, so the content is on disk before
// a caller reads the path. The open is checked with EXPECT because ASSERT does not compile in a
// function that returns a value.
QString writeMachineId(const QByteArray& content) {
    const QString path =
        tempHome() + "/machine-id-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

} // namespace

TEST_F(WebClientTest, EndpointsSitUnderTheBaseAddress) {
    struct Case {
        const char* base; // null: setting missing
        WebClient::Endpoint endpoint;
        const char* expected; // empty: no usable address
    };
    const Case cases[] = {
        {nullptr, WebClient::Endpoint::studySync, "http://127.0.0.1:47615/api/study/sync"},
        {"", WebClient::Endpoint::statsEvent, "http://127.0.0.1:47615/api/stats/event"},
        {"https://vesko.example", WebClient::Endpoint::translate,
         "https://vesko.example/api/tm/translate"},
        {"https://vesko.example/", WebClient::Endpoint::statsLookup,
         "https://vesko.example/api/stats/lookup"},
        {"https://vesko.example/svc/", WebClient::Endpoint::lessons,
         "https://vesko.example/svc/api/study/lessons"},
        {" http://127.0.0.1:9 ", WebClient::Endpoint::lessons,
         "http://127.0.0.1:9/api/study/lessons"},
        {"ftp://vesko.example", WebClient::Endpoint::lessons, ""},
        {"vesko.example", WebClient::Endpoint::lessons, ""},
        {"http://", WebClient::Endpoint::lessons, ""},
    };
    for (const Case& c : cases) {
        auto settings = makeSettings("unused");
        if (c.base)
            settings->setValue("web.baseURL", c.base);
        else
            settings->remove("web.baseURL");
        WebClient client;
        client.setSettings(settings.get());
        const QUrl url = client.url(c.endpoint);
        // An empty expected string begins with its terminating zero, so this tests for "no usable
        // address" without a length call.
        if (*c.expected) {
            EXPECT_EQ(url.toString().toStdString(), c.expected) << (c.base ? c.base : "(none)");
        } else {
            // The null base cannot reach this branch, since its case expects an address; c.base
            // can therefore be streamed without a check. Both builders must refuse as well, not
            // hand out a request with an invalid address.
            EXPECT_FALSE(url.isValid()) << c.base;
            EXPECT_FALSE(client.post(c.endpoint)) << c.base;
            EXPECT_FALSE(client.get(c.endpoint)) << c.base;
        }
    }
}

TEST_F(WebClientTest, StrokeDataAddressHasItsOwnSettingAndTheBundledDataAsDefault) {
    auto settings = makeSettings("https://a.example");
    EXPECT_EQ(WebSettings::strokeDataBaseURL(*settings).toString(), "vesko-app://local");
    // A value of blanks counts as not set, so the default holds again.
    settings->setValue("web.strokeDataBaseURL", " ");
    EXPECT_EQ(WebSettings::strokeDataBaseURL(*settings).toString(), "vesko-app://local");
    settings->setValue("web.strokeDataBaseURL", "https://cdn.example");
    EXPECT_EQ(WebSettings::strokeDataBaseURL(*settings).toString(), "https://cdn.example");
}

TEST_F(WebClientTest, TokenGoesOnlyToHttpsOrLoopback) {
    const std::pair<const char*, bool> cases[] = {
        {"https://vesko.example/api/study/sync", true},
        {"http://127.0.0.1:47615/api/study/sync", true},
        {"http://127.10.0.3/x", true},
        {"http://[::1]:8080/x", true},
        {"http://localhost:8080/x", true},
        {"http://LOCALHOST/x", true},
        {"http://vesko.example/x", false},
        {"http://10.0.0.1/x", false},
        {"http://0.0.0.0/x", false},
        {"http://127.0.0.1.vesko.example/x", false},
        {"http://localhost.vesko.example/x", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},
    };
    for (const auto& [address, allowed] : cases)
        EXPECT_EQ(WebClient::mayCarryToken(QUrl(address)), allowed) << address;
}

TEST_F(WebClientTest, RequestsCarryTheirHeadersInOrderAndTheirTimeOuts) {
    auto settings = makeSettings("http://127.0.0.1:47615");
    WebClient client;
    client.setSettings(settings.get());
    const QString device = client.deviceId();

    // The token uses letters, a digit and all the punctuation that a bearer token may hold, so a
    // check that is too strict about characters fails here.
    auto authorized = client.authorizedPost(WebClient::Endpoint::studySync, "t0k.en-_~+/=");
    ASSERT_TRUE(authorized);
    // Comparing the whole list fixes the order and also fails on an extra header.
    EXPECT_EQ(authorized->rawHeaderList(),
              (QList<QByteArray>{"Content-Type", "Authorization", "X-Device-Id"}));
    EXPECT_EQ(authorized->rawHeader("Content-Type"), "application/json");
    EXPECT_EQ(authorized->rawHeader("Authorization"), "Bearer t0k.en-_~+/=");
    EXPECT_EQ(authorized->rawHeader("X-Device-Id"), device.toUtf8());
    // Transfer time-outs are in milliseconds: one minute for the posts, twelve seconds for the
    // feed further down.
    EXPECT_EQ(authorized->transferTimeout(), 60'000);
    // With the manual policy Qt does not follow a redirect by itself, so a server cannot have the
    // Authorization header repeated to another address.
    EXPECT_EQ(authorized->attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
              QNetworkRequest::ManualRedirectPolicy);

    auto plain = client.post(WebClient::Endpoint::statsEvent);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->rawHeaderList(), (QList<QByteArray>{"Content-Type", "X-Device-Id"}));
    EXPECT_EQ(plain->transferTimeout(), 60'000);

    // The GET has no headers of its own, which means the device identifier is not sent with it
    // either.
    auto feed = client.get(WebClient::Endpoint::lessons);
    ASSERT_TRUE(feed);
    EXPECT_TRUE(feed->rawHeaderList().isEmpty());
    EXPECT_EQ(feed->transferTimeout(), 12'000);
}

TEST_F(WebClientTest, NoAuthorizedRequestWithoutAPlainTokenOrASafeAddress) {
    auto loopback = makeSettings("http://127.0.0.1:47615");
    auto remote = makeSettings("http://vesko.example");
    WebClient client;
    client.setSettings(loopback.get());
    EXPECT_FALSE(client.authorizedPost(WebClient::Endpoint::translate, ""));
    // Copied into a header as it stands, the line break would end the Authorization line and start
    // another header. The client must turn the token down, not cut it short.
    EXPECT_FALSE(client.authorizedPost(WebClient::Endpoint::translate, "abc\r\nX-Evil: 1"));
    EXPECT_FALSE(client.authorizedPost(WebClient::Endpoint::translate, "two words"));
    EXPECT_FALSE(client.authorizedPost(WebClient::Endpoint::translate, QString::fromUtf8("tôken")));
    // The same client is pointed at other settings, and its next request must use the new base
    // address.
    client.setSettings(remote.get());
    // The token is well formed this time, so the refusal can come only from the address: plain
    // HTTP to a host that is not loopback.
    EXPECT_FALSE(client.authorizedPost(WebClient::Endpoint::translate, "abc"));
    // Requests that carry no token may go there.
    EXPECT_TRUE(client.post(WebClient::Endpoint::statsEvent));
}

// The header order as it goes over the wire, read from the raw bytes of the request.
TEST_F(WebClientTest, HeadersReachTheWireInOrder) {
    QTcpServer listener;
    // No port is given, so the system picks a free one; serverPort() reads it back for the base
    // address.
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    QByteArray raw;
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = listener.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [&raw, socket] {
            // TCP may deliver the request in several pieces, so the bytes are collected over all
            // readyRead signals.
            raw += socket->readAll();
            // The blank line ends the headers and "{}" is the whole body. Answering before both
            // are in could end the exchange while raw is still incomplete.
            if (raw.contains("\r\n\r\n{}"))
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\n"
                              "done");
        });
    });
    auto settings = makeSettings(QString("http://127.0.0.1:%1").arg(listener.serverPort()));
    WebClient client;
    client.setSettings(settings.get());
    auto request = client.authorizedPost(WebClient::Endpoint::translate, "secret");
    ASSERT_TRUE(request);
    // The outer optional tells whether the callback has run, the inner one whether it brought a
    // body. A failed request leaves result set but holding nullopt, which a single optional could
    // not tell from "not yet answered".
    std::optional<std::optional<QByteArray>> result;
    client.send(*request, QByteArray("{}"), [&](std::optional<QByteArray> body) { result = body; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(*result);
    EXPECT_EQ(**result, "done");

    ASSERT_TRUE(raw.startsWith("POST /api/tm/translate HTTP/1.1\r\n")) << raw.toStdString();
    // The line breaks at both ends make the search match a complete header line, not a part of a
    // longer one.
    const qsizetype contentType = raw.indexOf("\r\nContent-Type: application/json\r\n");
    const qsizetype authorization = raw.indexOf("\r\nAuthorization: Bearer secret\r\n");
    const qsizetype device = raw.indexOf("\r\nX-Device-Id: " + client.deviceId().toUtf8() + "\r\n");
    // indexOf gives -1 for a missing header, and -1 would pass the comparisons of order below, so
    // presence is asserted first.
    ASSERT_GE(contentType, 0);
    ASSERT_GE(authorization, 0);
    ASSERT_GE(device, 0);
    EXPECT_LT(contentType, authorization);
    EXPECT_LT(authorization, device);
}

TEST_F(WebClientTest, OnlyStatus200Succeeds) {
    FakeServer server;
    auto settings = makeSettings(QString::fromStdString(server.baseURL()));
    WebClient client;
    client.setSettings(settings.get());
    // 201 and 204 are successes in HTTP, yet the client must treat them like the errors and give
    // nothing. The redirect codes belong here too, as they are not followed.
    for (int status : {200, 201, 204, 301, 304, 401, 403, 404, 500, 503}) {
        server.setHandler([status](const RecordedRequest&) {
            return Answer{status, "{\"ok\":true}", "application/json", 0};
        });
        for (bool isPost : {true, false}) {
            auto request = isPost ? client.post(WebClient::Endpoint::statsEvent)
                                  : client.get(WebClient::Endpoint::lessons);
            ASSERT_TRUE(request);
            std::optional<std::optional<QByteArray>> result;
            // A body goes with the POST and nullopt with the GET.
            client.send(*request, isPost ? std::optional<QByteArray>("{}") : std::nullopt,
                        [&](std::optional<QByteArray> body) { result = body; });
            ASSERT_TRUE(waitUntil([&] { return result.has_value(); })) << status;
            EXPECT_EQ(result->has_value(), status == 200) << status << (isPost ? " POST" : " GET");
        }
    }
}

// Every way a request can give nothing leaves one line in vesko.web that says why, and none of
// them carries the token, the body sent or the body received.
TEST_F(WebClientTest, AFailedRequestLeavesOneLineWithoutTokenOrBodies) {
    // The token, the body sent and the body received all contain the word "secret", so one search
    // of the log text finds a leak of any of them.
    const QString token = QStringLiteral("secret-token");
    const QByteArray sent = R"({"zh":"secret sent text"})";
    const std::string received = "secret received text";
    FakeServer server;
    const std::string base = server.baseURL();
    // Listening and closing again yields a port number that was free a moment ago and has no
    // listener now, so the connection is refused at once.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const std::string closedBase = "http://127.0.0.1:" + std::to_string(closed.serverPort());
    closed.close();

    struct Case {
        const char* name;
        QString base;
        Answer answer;
        std::string expected;
    };
    // The cases cover a bad status, a reply over its limit, a late reply, a refused connection and
    // a request that is never built. In the second, 20 characters of text and 65536 of filling
    // make 65556 bytes, just over the limit. In the third, the answer comes later than the 300 ms
    // that the loop sets.
    const Case cases[] = {
        {"status", QString::fromStdString(base), Answer{401, received, "application/json", 0},
         "POST " + base + "/api/tm/translate failed: status 401"},
        {"too large", QString::fromStdString(base),
         Answer{200, received + std::string(WebClient::shortReplyLimit, 'x'), "text/plain", 0},
         "POST " + base + "/api/tm/translate refused: the reply is over its limit of 65536 bytes"},
        {"time-out", QString::fromStdString(base), Answer{200, received, "application/json", 1500},
         "POST " + base + "/api/tm/translate timed out after 300 ms"},
        {"no server", QString::fromStdString(closedBase), Answer{},
         "POST " + closedBase + "/api/tm/translate failed: QNetworkReply::ConnectionRefusedError"},
        {"unsafe address", "http://vesko.example", Answer{},
         "POST /api/tm/translate not sent: the access token goes only over HTTPS or to a "
         "loopback address"},
    };
    for (const Case& c : cases) {
        server.setHandler([&c](const RecordedRequest&) { return c.answer; });
        auto settings = makeSettings(c.base);
        WebClient client;
        client.setSettings(settings.get());
        client.setTimeouts(300, 300);
        // The capture has to start before the request is built, because the line for the unsafe
        // address is written by authorizedPost, not by send.
        LogCapture capture(QStringLiteral("vesko.web=true"));
        // The unsafe address yields no request, so nothing is sent and only the log is checked.
        // The other cases get a request and must end in a callback without a body.
        if (auto request = client.authorizedPost(WebClient::Endpoint::translate, token)) {
            std::optional<std::optional<QByteArray>> result;
            client.send(*request, sent, [&](std::optional<QByteArray> body) { result = body; });
            ASSERT_TRUE(waitUntil([&] { return result.has_value(); })) << c.name;
            EXPECT_FALSE(*result) << c.name;
        }
        const auto lines = capture.lines();
        // An assertion and not an expectation, since lines[0] is read next.
        ASSERT_EQ(lines.size(), 1u) << c.name << "\n" << capture.text();
        EXPECT_EQ(lines[0].category, "vesko.web");
        EXPECT_EQ(lines[0].text, c.expected) << c.name;
        EXPECT_EQ(capture.text().find("secret"), std::string::npos) << c.name;
    }

    // The same failure in a normal run prints nothing.
    if (!LogCapture::defaultsInForce()) return;
    server.setHandler([](const RecordedRequest&) { return Answer{500, "", "text/plain", 0}; });
    auto settings = makeSettings(QString::fromStdString(base));
    WebClient client;
    client.setSettings(settings.get());
    // No rule is passed, unlike the capture above that turned vesko.web on, so the default levels
    // decide what is printed.
    LogCapture capture;
    auto request = client.post(WebClient::Endpoint::statsEvent);
    ASSERT_TRUE(request);
    bool done = false;
    client.send(*request, sent, [&](std::optional<QByteArray>) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
}

TEST_F(WebClientTest, DeviceIdentifierIsDerivedFromTheMachineIdAndStable) {
    // Checked against systemd-id128 machine-id --app-specific for the application id.
    const QString machineId = writeMachineId("0123456789abcdef0123456789abcdef\n");
    auto settings = makeSettings("http://127.0.0.1:1");
    const QString first = DeviceIdentity::identifier(*settings, machineId);
    EXPECT_EQ(first, "193C2F67-E9E6-47DB-9974-0ABD94C7A1C3");
    // The identifier goes out with requests, so the digits of the machine id must not show in it.
    EXPECT_FALSE(first.contains("0123456789"));
    // Another run: a fresh settings object over the same file.
    QSettings again(settings->fileName(), QSettings::IniFormat);
    EXPECT_EQ(DeviceIdentity::identifier(again, machineId), first);
    // As long as the machine id is usable, no fallback is written.
    EXPECT_FALSE(again.contains("vesko.deviceFallbackID"));
}

TEST_F(WebClientTest, WithoutAMachineIdTheFallbackIsMadeOnceAndKept) {
    const QString missing = tempHome() + "/no-such-machine-id";
    // In order: no file, an empty file, the word systemd writes before an id is set up, 31 digits
    // in place of 32, 32 characters with a "g" that is not hexadecimal, and the null id of zeros.
    const QString unusable[] = {missing,
                                writeMachineId(""),
                                writeMachineId("uninitialized\n"),
                                writeMachineId("0123456789abcdef0123456789abcde\n"),
                                writeMachineId("0123456789abcdef0123456789abcdeg\n"),
                                writeMachineId("00000000000000000000000000000000\n")};
    for (const QString& path : unusable) {
        auto settings = makeSettings("http://127.0.0.1:1");
        const QString first = DeviceIdentity::identifier(*settings, path);
        // 32 hexadecimal digits and 4 hyphens make 36 characters.
        EXPECT_EQ(first.size(), 36) << path.toStdString();
        EXPECT_EQ(first, first.toUpper());
        EXPECT_FALSE(QUuid::fromString(first).isNull());
        EXPECT_EQ(settings->value("vesko.deviceFallbackID").toString(), first);
        // New settings objects over the same file stand for later runs. They must find the stored
        // fallback, because a new one each time would make one device look like many.
        for (int run = 0; run < 3; ++run) {
            QSettings reopened(settings->fileName(), QSettings::IniFormat);
            EXPECT_EQ(DeviceIdentity::identifier(reopened, path), first);
        }
    }
    // A stored value is taken as it stands, even empty.
    auto settings = makeSettings("http://127.0.0.1:1");
    settings->setValue("vesko.deviceFallbackID", "");
    EXPECT_EQ(DeviceIdentity::identifier(*settings, missing), "");
    settings->setValue("vesko.deviceFallbackID", "my-own-id");
    EXPECT_EQ(DeviceIdentity::identifier(*settings, missing), "my-own-id");
}

TEST_F(WebClientTest, TokenComesFromTheEnvironmentWhenSet) {
    // Waits for the callback and unwraps the outer optional. A callback that never came would also
    // end as nullopt, so the EXPECT inside keeps it apart from "no token".
    auto read = [] {
        std::optional<std::optional<QString>> got;
        AccessTokenStore::read([&](std::optional<QString> token) { got = token; });
        EXPECT_TRUE(waitUntil([&] { return got.has_value(); }));
        return got.value_or(std::nullopt);
    };
    qputenv("VESKO_ACCESS_TOKEN", "from-env");
    EXPECT_EQ(read(), QString("from-env"));
    // The first read has moved the token out of the environment, so the next one can only come
    // from the copy kept in the process.
    EXPECT_FALSE(qEnvironmentVariableIsSet("VESKO_ACCESS_TOKEN"));
    EXPECT_EQ(read(), QString("from-env")) << "read once, kept for the process";
    // A variable that is set again is taken again, even when empty: it replaces the kept
    // "from-env", and the result is no token.
    qputenv("VESKO_ACCESS_TOKEN", "");
    EXPECT_EQ(read(), std::nullopt);
}

// Taken at start, the token is gone from the environment: a process started afterwards does not
// inherit it, and requests for the account still carry it.
TEST_F(WebClientTest, TheTokenLeavesTheEnvironmentAndStillGoesOut) {
    qputenv("VESKO_ACCESS_TOKEN", "secret-from-env");
    AccessTokenStore::takeFromEnvironment();
    EXPECT_FALSE(qEnvironmentVariableIsSet("VESKO_ACCESS_TOKEN"));
    QProcess child;
    // "${NAME-unset}" without a colon prints "unset" only if the variable does not exist. One that
    // was merely emptied would print nothing and fail the comparison.
    child.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("printf %s \"${VESKO_ACCESS_TOKEN-unset}\"")});
    ASSERT_TRUE(child.waitForFinished(5000));
    EXPECT_EQ(child.readAllStandardOutput(), "unset");

    FakeServer server;
    auto settings = makeSettings(QString::fromStdString(server.baseURL()));
    WebClient client;
    client.setSettings(settings.get());
    std::optional<std::optional<QString>> token;
    client.accessToken([&](std::optional<QString> t) { token = t; });
    ASSERT_TRUE(waitUntil([&] { return token.has_value(); }));
    // Also guards the double dereference below, which needs the inner optional to hold a token.
    ASSERT_EQ(*token, QString("secret-from-env"));
    auto request = client.authorizedPost(WebClient::Endpoint::translate, **token);
    ASSERT_TRUE(request);
    bool done = false;
    client.send(*request, QByteArray("{}"), [&](std::optional<QByteArray>) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // Asserted first, because front() on an empty list is undefined.
    ASSERT_EQ(server.count(), 1u);
    EXPECT_EQ(server.requests().front().header("Authorization"), "Bearer secret-from-env");
}
