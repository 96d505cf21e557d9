// The HTTP server of the service: httplib's parsing, routing and responses, behind one event
// loop of our own that reads every request whole before a worker sees it.
//
// - A slow or idle client costs a socket and a buffer in the loop, never a worker, and is
//   dropped once it is idle too long or its request takes too long to arrive.
// - A request is judged by its head before any of its body is read: head size and line
//   count, framing (a Content-Length is required, no transfer codings), and whatever the
//   admission check says (route, token, content type, body limit). A refusal is answered
//   from the head alone and the body is never read.
// - Every connection serves one request and is then closed, so nothing that follows a
//   request on the wire (an unread body above all) is ever taken for a request of its own.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesko::service {

struct RequestHead {
    std::string method;
    std::string path; // the request target without its query
    // The header fields in the order they came, names lower-cased, values trimmed.
    std::vector<std::pair<std::string, std::string>> headers;

    // The value of the first field of that (lower-case) name, or none.
    const std::string* header(std::string_view name) const;
    std::size_t count(std::string_view name) const;
};

struct Refusal {
    int status = 400;
    std::string message;
    httplib::Headers headers; // added to the answer
};

// The admission check's verdict on a head: the largest body it may carry, or a refusal.
struct Admission {
    std::size_t bodyLimit = 0;
    std::optional<Refusal> refusal;
};

struct ServerLimits {
    std::size_t maxHeadBytes = 16u << 10;
    std::size_t maxHeaderLines = 64;
    std::size_t maxConnections = 512; // beyond it the longest-waiting unfinished one is dropped
    unsigned workers = 4;
    std::chrono::milliseconds idle{5000};         // silence allowed while a request arrives
    std::chrono::milliseconds headTime{10000};    // from connecting to the end of the head
    std::chrono::milliseconds requestTime{30000}; // from connecting to the end of the body
    std::chrono::milliseconds writeTime{30000};   // for the answer to leave
    std::chrono::milliseconds linger{2000};       // reading what a refused client still sends
};

class GuardedServer : public httplib::Server {
public:
    using Admit = std::function<Admission(const RequestHead&)>;

    explicit GuardedServer(ServerLimits limits = {});
    ~GuardedServer() override;

    // Decides on every head; set before listening. Without one, no request may have a body.
    void setAdmission(Admit admit);

    // httplib's bind calls, with a listen backlog that holds a burst of connections.
    int bindToAnyPort(const std::string& host);
    bool bindToPort(const std::string& host, int port);

    // The complete answer to one whole request as read from the wire.
    std::string respond(const std::string& request, const std::string& remoteIp, int remotePort,
                        const std::string& localIp, int localPort);

    // Parses a head (without the blank line that ends it); none when it is malformed.
    static std::optional<RequestHead> parseHead(std::string_view head);
    // A complete answer with a JSON error body that closes the connection.
    static std::string refusalAnswer(const Refusal& refusal);

protected:
    bool process_and_close_socket(socket_t sock) override;

private:
    class Loop;
    void widenBacklog();

    ServerLimits limits_;
    Admit admit_;
    std::unique_ptr<Loop> loop_;
};

} // namespace vesko::service
