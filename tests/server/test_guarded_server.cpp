// The service's HTTP server in process, with time limits short enough to watch them act.

#include "GuardedServer.h"
#include "RawSocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;
using vesko::service::Admission;
using vesko::service::GuardedServer;
using vesko::service::RequestHead;
using vesko::service::ServerLimits;
using vesko::test::RawSocket;
using vesko::test::responseStatuses;

namespace {

// Runs a GuardedServer on a loopback port inside the test process and talks to it over raw
// sockets, so a test decides which bytes go out and when. A test calls start() with its limits,
// which sets up two routes and the admission rule, starts the listening thread and returns once
// the server runs. The test then connects to port and judges the status lines and whether the
// server closed the connection. TearDown() stops the server before joining the thread that runs
// it. Dripper keeps a connection slow but not silent, which separates the idle limit from the
// longer ones.
class GuardedServerTest : public ::testing::Test {
protected:
    void start(ServerLimits limits) {
        server = std::make_unique<GuardedServer>(limits);
        server->Get("/hi", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hi", "text/plain");
        });
        server->Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.body, "text/plain");
        });
        // A POST may bring up to 100 body bytes and other methods none. The 413 cases rest on
        // this: a POST announcing 101 bytes and a GET announcing 1 are both over.
        server->setAdmission([](const RequestHead& head) {
            return Admission{head.method == "POST" ? 100u : 0u, std::nullopt};
        });
        // Binding happens here and not in the thread, so the port is known before anything
        // connects. listen_after_bind() blocks until the server is stopped, hence the thread.
        port = server->bindToAnyPort("127.0.0.1");
        ASSERT_GT(port, 0);
        listener = std::thread([this] { server->listen_after_bind(); });
        // Waits for the accept loop, so that neither a connection nor TearDown's stop() comes
        // before it.
        while (!server->is_running())
            std::this_thread::sleep_for(1ms);
    }

    void TearDown() override {
        if (!server) return;
        // stop() makes listen_after_bind() return, without which join() would wait forever. The
        // server is destroyed last because the thread uses it until then.
        server->stop();
        listener.join();
        server.reset();
    }

    std::unique_ptr<GuardedServer> server;
    std::thread listener;
    int port = 0;
};

// Sends one byte every `every` until told to stop or the connection ends.
class Dripper {
public:
    // The bytes are copied but the socket is held by reference, so it must outlive the Dripper.
    // The index wraps round at the end of the text, which therefore must not be empty.
    Dripper(RawSocket& socket, std::string bytes, std::chrono::milliseconds every)
        : thread_([this, &socket, bytes, every] {
              for (size_t i = 0; !stop_ && socket.send(bytes.substr(i % bytes.size(), 1)); ++i)
                  std::this_thread::sleep_for(every);
          }) {}
    // Joining can take up to one pause, since the flag is looked at between two bytes.
    ~Dripper() {
        stop_ = true;
        thread_.join();
    }

private:
    // Declared before thread_, because members are initialized in this order and the thread reads
    // the flag as soon as it starts.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(GuardedServerTest, SilentAndSlowClientsAreDroppedOnTime) {
    // The limits lie far enough apart to tell which one ended a connection. A byte every 100 ms
    // stays under the 300 ms idle limit, so a dripping client is ended by a later one.
    ServerLimits limits;
    limits.idle = 300ms;
    limits.headTime = 1000ms;
    limits.requestTime = 2500ms;
    start(limits);
    // At a byte every 100 ms, 50 bytes would take about 5 s, so the 2.5 s request limit comes
    // first.
    const std::string postHead = "POST /echo HTTP/1.1\r\nContent-Length: 50\r\n\r\n";
    struct Case {
        std::string name;
        std::string sentFirst;
        std::string dripped;                 // one byte of it every 100 ms, round and round
        std::chrono::milliseconds notBefore; // the limit that ends it
        std::chrono::milliseconds before;    // the next limit, which must not be the one
        std::vector<int> statuses;
    };
    const std::vector<Case> cases{
        {"says nothing", "", "", limits.idle, limits.headTime, {}},
        {"stops in the head", "GET /hi HTTP/1.1\r\n", "", limits.idle, limits.headTime, {408}},
        {"drips the head", "GET /hi HTTP/1.1\r\n", "X", limits.headTime, limits.requestTime, {408}},
        {"drips the body", postHead, "x", limits.requestTime, 10s, {408}},
    };
    // All at once, so the test takes as long as the slowest case.
    std::vector<std::unique_ptr<RawSocket>> sockets;
    // Declared after the sockets and so destroyed first: the threads are joined while their
    // sockets still exist.
    std::vector<std::unique_ptr<Dripper>> drippers;
    // Taken before the first connection opens, so the measured time cannot fall short of a limit
    // that was kept.
    const auto start = std::chrono::steady_clock::now();
    for (const Case& c : cases) {
        sockets.push_back(std::make_unique<RawSocket>(port));
        if (!c.sentFirst.empty()) sockets.back()->send(c.sentFirst);
        if (!c.dripped.empty())
            drippers.push_back(std::make_unique<Dripper>(*sockets.back(), c.dripped, 100ms));
    }
    // The cases stand in the order in which they should end (300, 300, 1000 and 2500 ms), so
    // waiting for one does not distort the time measured for the next.
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        auto got = sockets[i]->readUntilClosed(10s);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(got.closedByPeer);
        EXPECT_GE(took, cases[i].notBefore);
        EXPECT_LT(took, cases[i].before);
        EXPECT_EQ(responseStatuses(got.data), cases[i].statuses) << got.data;
    }
}

TEST_F(GuardedServerTest, TheLongestWaitingUnfinishedConnectionMakesRoom) {
    ServerLimits limits;
    limits.maxConnections = 3;
    start(limits);
    std::vector<std::unique_ptr<RawSocket>> waiting;
    for (int i = 0; i < 3; ++i) {
        waiting.push_back(std::make_unique<RawSocket>(port));
        waiting.back()->send("GET /hi HTTP/1.1\r\n");
        std::this_thread::sleep_for(20ms); // so that they are taken in this order
    }
    // A fourth connection against a limit of three. Its head is complete, so it must be answered
    // at the cost of an unfinished one.
    RawSocket fresh(port);
    fresh.send("GET /hi HTTP/1.1\r\n\r\n");
    auto got = fresh.readUntilClosed(5s);
    EXPECT_EQ(responseStatuses(got.data), std::vector<int>{200}) << got.data;
    EXPECT_TRUE(waiting[0]->readUntilClosed(5s).closedByPeer) << "the oldest makes room";
    EXPECT_TRUE(waiting[1]->isOpen());
    EXPECT_TRUE(waiting[2]->isOpen());
}

TEST_F(GuardedServerTest, OnlyTheDeclaredBodyIsReadAndOneRequestServed) {
    start({});
    RawSocket raw(port);
    // Both requests go out in one send. A server that kept the connection for more would answer
    // twice, and one that read past the 5 declared bytes would echo part of the GET.
    raw.send("POST /echo HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello"
             "GET /hi HTTP/1.1\r\n\r\n");
    auto got = raw.readUntilClosed(5s);
    EXPECT_TRUE(got.closedByPeer);
    EXPECT_EQ(responseStatuses(got.data), std::vector<int>{200}) << got.data;
    EXPECT_NE(got.data.find("Connection: close"), std::string::npos) << got.data;
    EXPECT_EQ(got.data.substr(got.data.size() - 5), "hello");
}

TEST_F(GuardedServerTest, AClientThatAsksToContinueHearsItOnce) {
    start({});
    RawSocket raw(port);
    raw.send("POST /echo HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n");
    // The connection stays open here, so this read ends by its 300 ms timeout with what came
    // before the body was sent.
    auto interim = raw.readUntilClosed(300ms);
    EXPECT_EQ(interim.data, "HTTP/1.1 100 Continue\r\n\r\n");
    raw.send("hello");
    auto got = raw.readUntilClosed(5s);
    EXPECT_EQ(responseStatuses(got.data), std::vector<int>{200}) << got.data;
    EXPECT_EQ(got.data.substr(got.data.size() - 5), "hello");
}

TEST_F(GuardedServerTest, MalformedOrOverlongHeadsAreRefused) {
    start({});
    struct Case {
        std::string head;
        int status;
    };
    // The case with a NUL gives its length, 28 bytes, because a string built from the bare literal
    // would end at the NUL.
    const std::vector<Case> cases{
        {"GET /hi\r\n\r\n", 400},
        {"GET  /hi HTTP/1.1\r\n\r\n", 400},
        {"GET /hi HTTP/2.0\r\n\r\n", 400},
        {"G(T /hi HTTP/1.1\r\n\r\n", 400},
        {"GET /hi HTTP/1.1\r\nNo-Colon\r\n\r\n", 400},
        {"GET /hi HTTP/1.1\r\nSpace In: name\r\n\r\n", 400},
        {"GET /hi HTTP/1.1\r\nA: b\r\n folded: c\r\n\r\n", 400},
        {"POST /echo HTTP/1.1\r\nContent-Length: 5\r\nA: b\nTransfer-Encoding: chunked\r\n\r\n",
         400},
        {"GET /hi HTTP/1.1\r\nA: b\rc\r\n\r\n", 400},
        {std::string("GET /hi HTTP/1.1\r\nA: b\0c\r\n\r\n", 28), 400},
        {"POST /echo HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
        {"POST /echo HTTP/1.1\r\nContent-Length: 5x\r\n\r\n", 400},
        {"POST /echo HTTP/1.1\r\nContent-Length: 101\r\n\r\n", 413},
        {"GET /hi HTTP/1.1\r\nContent-Length: 1\r\n\r\n", 413},
        {"POST /echo HTTP/1.1\r\n\r\n", 411},
        {"GET /hi HTTP/1.1\r\n" + std::string(17000, 'a') + "\r\n\r\n", 431},
        {"GET /hi HTTP/1.1\r\n" +
             [] {
                 std::string lines;
                 // One line more than the 64 that the request at the end of this test gets
                 // accepted.
                 for (int i = 0; i < 65; ++i)
                     lines += "X-" + std::to_string(i) + ": 1\r\n";
                 return lines;
             }() +
             "\r\n",
         431},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head.substr(0, 60));
        RawSocket raw(port);
        raw.send(c.head);
        auto got = raw.readUntilClosed(5s);
        EXPECT_TRUE(got.closedByPeer);
        EXPECT_EQ(responseStatuses(got.data), std::vector<int>{c.status}) << got.data;
    }
    // At the limits, a head is taken.
    std::string lines;
    // With Content-Length these make 64 header lines, and the 100 body bytes are what the
    // admission rule allows a POST.
    for (int i = 0; i < 63; ++i)
        lines += "X-" + std::to_string(i) + ": 1\r\n";
    RawSocket raw(port);
    raw.send("POST /echo HTTP/1.1\r\n" + lines + "Content-Length: 100\r\n\r\n" +
             std::string(100, 'b'));
    EXPECT_EQ(responseStatuses(raw.readUntilClosed(5s).data), std::vector<int>{200});
}

} // namespace
