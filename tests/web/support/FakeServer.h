/*
 * Answers each GET or POST, whatever its path, with what a replaceable handler returns. The
 * library's threads copy the request into a list, run the handler, wait out the requested delay
 * and send the answer, while the test thread reads copies of the list or swaps the handler. One
 * mutex guards both list and handler. Construction returns only when the server is running, and
 * destruction stops it and joins its thread.
 */
#pragma once
// A small HTTP server on a free loopback port, in a thread of its own, for the peers that the
// real service never is: one that fails, stalls or answers garbage. Every request is recorded.

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vesko::test {

struct RecordedRequest {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> headers; // names as received
    std::string body;

    static bool sameName(const std::string& a, const std::string& b) {
        // The sizes are compared first because this form of `std::equal` would otherwise read past
        // the end of a shorter `b`.
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    }
    // A missing header and one with an empty value both give an empty string; `hasHeader` tells
    // them apart.
    std::string header(const std::string& name) const {
        for (const auto& [k, v] : headers)
            if (sameName(k, name)) return v;
        return {};
    }
    bool hasHeader(const std::string& name) const {
        for (const auto& [k, v] : headers)
            if (sameName(k, name)) return true;
        return false;
    }
};

struct Answer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    int delayMs = 0; // stall before answering
};

class FakeServer {
public:
    using Handler = std::function<Answer(const RecordedRequest&)>;

    explicit FakeServer(Handler handler = [](const RecordedRequest&) { return Answer{}; })
        : handler_(std::move(handler)) {
        auto serve = [this](const httplib::Request& req, httplib::Response& res) {
            RecordedRequest r{req.method, req.path, {}, req.body};
            for (const auto& [k, v] : req.headers)
                r.headers.emplace(k, v);
            Answer a;
            {
                // The handler runs under the lock, so it must not call `requests`, `count` or
                // `setHandler` on this server: the mutex is not recursive. The delay comes after
                // the lock is released, so a test can already see a request whose answer is still
                // stalled.
                std::lock_guard lock(mutex_);
                requests_.push_back(r);
                a = handler_(r);
            }
            // The stall goes in steps of 50 ms, so 120 becomes 150, and shutdown has to wait for
            // one step at most.
            for (int waited = 0; waited < a.delayMs && !stopping_; waited += 50)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            res.status = a.status;
            res.set_content(a.body, a.contentType.c_str());
        };
        server_.Get(".*", serve);
        server_.Post(".*", serve);
        // Long enough for the stall of the lesson time-out.
        server_.set_write_timeout(30, 0);
        // One request per connection, so that stopping never waits for an idle keep-alive.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FakeServer() {
        // Set before `stop`, so that a stalled answer ends early instead of holding up the join.
        stopping_ = true;
        server_.stop();
        thread_.join();
    }
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    int port() const { return port_; }
    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void setHandler(Handler handler) {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }
    std::vector<RecordedRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    size_t count() const {
        std::lock_guard lock(mutex_);
        return requests_.size();
    }

private:
    httplib::Server server_;
    Handler handler_;
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
    std::atomic<bool> stopping_{false};
    int port_ = 0;
    std::thread thread_;
};

} // namespace vesko::test
