// A plain TCP connection to a loopback port, for requests that an HTTP client library would
// not send: split across packets, left unfinished, or not sent at all.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace vesko::test {

class RawSocket {
public:
    // Connects to 127.0.0.1:port; throws when it cannot.
    explicit RawSocket(int port);
    ~RawSocket();
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    // False when the peer closed or reset the connection before everything was sent.
    bool send(std::string_view data);

    struct Received {
        std::string data;
        bool closedByPeer = false; // the peer ended the connection before the time ran out
    };
    // Everything that arrives until the peer closes or `wait` has passed.
    Received readUntilClosed(std::chrono::milliseconds wait);

    // True while the peer has neither closed nor reset the connection (and sent nothing).
    bool isOpen();

private:
    int fd_ = -1;
};

// The status codes of the HTTP responses in a byte stream, in order.
std::vector<int> responseStatuses(const std::string& data);

} // namespace vesko::test
