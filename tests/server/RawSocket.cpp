/*
 * Drives one loopback TCP connection with plain system calls, so that a test decides which bytes
 * leave and when. Sending loops until everything is handed over, and reading collects until the
 * peer ends the connection or a deadline passes. The collected bytes can go to responseStatuses,
 * which steps from response to response by Content-Length.
 */
#include "RawSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <stdexcept>

namespace vesko::test {

RawSocket::RawSocket(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("socket failed");
    // Each send leaves at once, so two sends make two packets.
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // No destructor runs when a constructor throws, so the socket is closed here first.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd_);
        throw std::runtime_error("connect failed");
    }
}

RawSocket::~RawSocket() {
    ::close(fd_);
}

bool RawSocket::send(std::string_view data) {
    while (!data.empty()) {
        // With MSG_NOSIGNAL a closed peer makes the call fail; a SIGPIPE would end the test
        // program.
        ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

RawSocket::Received RawSocket::readUntilClosed(std::chrono::milliseconds wait) {
    Received r;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // Worked out anew on each pass, so arriving data or signals do not extend the wait.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return r;
        pollfd p{fd_, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return r;
        char buf[65536];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        // Zero is an orderly close and a negative value an error such as a reset; both count as
        // closed.
        if (n <= 0) {
            r.closedByPeer = true;
            return r;
        }
        r.data.append(buf, static_cast<size_t>(n));
    }
}

bool RawSocket::isOpen() {
    char c;
    // Peeking leaves a waiting byte for a later read.
    ssize_t n = ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

std::vector<int> responseStatuses(const std::string& data) {
    std::vector<int> out;
    size_t at = 0;
    while (data.compare(at, 9, "HTTP/1.1 ") == 0 && at + 12 <= data.size()) {
        out.push_back(std::stoi(data.substr(at + 9, 3)));
        size_t headEnd = data.find("\r\n\r\n", at);
        if (headEnd == std::string::npos) break;
        std::string head = data.substr(at, headEnd - at);
        for (char& c : head)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        size_t length = 0;
        size_t field = head.find("\r\ncontent-length:");
        // 17 is the length of the line break, the field name and the colon: 2 + 14 + 1. Without
        // the field the body counts as empty.
        if (field != std::string::npos) length = std::stoul(head.substr(field + 17));
        at = headEnd + 4 + length;
    }
    return out;
}

} // namespace vesko::test
