#pragma once
// A loopback HTTP server whose every reply is a stream shaped by the test: a status, a length
// announced or not (chunked), then the body written `chunk` bytes at a time with a pause after
// each write, repeated for ever when `endless`. It notes whether the client went away before the
// body was complete. The body is sent as plain bytes, never compressed.

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace vesko::test {

class StreamServer {
public:
    struct Shape {
        int status = 200;
        std::string body;
        bool endless = false;
        std::optional<std::size_t> announced; // Content-Length; none: chunked
        std::size_t chunk = 64 * 1024;
        std::chrono::milliseconds pause{0};
    };

    explicit StreamServer(Shape shape) : shape_(std::move(shape)) {
        auto serve = [this](const httplib::Request&, httplib::Response& res) {
            ++requests_;
            res.status = shape_.status;
            auto provide = [this](std::size_t offset, httplib::DataSink& sink) {
                return provideFrom(offset, sink);
            };
            // Called once the transfer is over, also when the library itself found the client
            // gone before asking for more bytes.
            auto over = [this](bool) {
                if (!complete_ && !stopping_) clientLeft_ = true;
            };
            if (shape_.announced)
                res.set_content_provider(
                    *shape_.announced, "application/octet-stream",
                    [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                        return provide(offset, sink);
                    },
                    over);
            else
                res.set_chunked_content_provider("application/octet-stream", provide, over);
        };
        server_.Get(".*", serve);
        server_.Post(".*", serve);
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~StreamServer() {
        stopping_ = true;
        server_.stop();
        thread_.join();
    }
    StreamServer(const StreamServer&) = delete;
    StreamServer& operator=(const StreamServer&) = delete;

    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int requests() const { return requests_; }
    // The client closed the connection while body bytes were still to come.
    bool clientLeftEarly() const { return clientLeft_; }
    bool complete() const { return complete_; }

private:
    bool provideFrom(std::size_t offset, httplib::DataSink& sink) {
        if (stopping_ || shape_.body.empty()) return false;
        const std::size_t size = shape_.body.size();
        if (!shape_.endless && offset >= size) {
            complete_ = true;
            if (!shape_.announced) sink.done();
            return true;
        }
        const std::size_t at = offset % size;
        const std::size_t n = std::min(shape_.chunk, size - at);
        if (!sink.write(shape_.body.data() + at, n)) return false;
        if (!shape_.endless && offset + n >= size) complete_ = true;
        for (auto waited = std::chrono::milliseconds(0); waited < shape_.pause && !stopping_;
             waited += std::chrono::milliseconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return true;
    }

    Shape shape_;
    httplib::Server server_;
    std::atomic<int> requests_{0};
    std::atomic<bool> clientLeft_{false};
    std::atomic<bool> complete_{false};
    std::atomic<bool> stopping_{false};
    int port_ = 0;
    std::thread thread_;
};

} // namespace vesko::test
