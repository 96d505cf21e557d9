/*
 * Stands between httplib's accepting threads and its request handling, so that slow, oversized or
 * malformed requests never occupy a worker. Each accepted socket goes to one epoll thread, which
 * reads the head, checks it, asks the admission hook and gathers the body. A whole request is
 * queued for a worker, which replays it to httplib from memory; the answer comes back through a
 * second queue and the loop sends it. Both queues share one mutex and an eventfd wakes the loop,
 * while connection state belongs to the loop thread alone. Each connection carries one request and
 * is then closed.
 */
#include "GuardedServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace vesko::service {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
constexpr int kBacklog = 512;

std::string lowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// An HTTP token: the characters a method or a header name may hold.
bool isToken(std::string_view s) {
    // An empty name is no token, so a header line that starts with its colon is refused. Callers
    // must have ruled out zero bytes, as parseHead does, because strchr also matches the end of
    // its string.
    if (s.empty()) return false;
    return std::all_of(s.begin(), s.end(), [](char ch) {
        auto c = static_cast<unsigned char>(ch);
        return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
    });
}

// A Content-Length: decimal digits only, within 64 bits.
std::optional<std::uint64_t> parseLength(std::string_view s) {
    // from_chars accepts no sign or blank here, so "12" gives 12 while "+12", "-1", "12,12" and a
    // number past 64 bits give nothing.
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return n;
}

const char* reason(int status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    default:
        // An admission hook may refuse with a status not listed above; clients go by the number,
        // not the phrase.
        return "Error";
    }
}

std::string jsonString(std::string_view s) {
    std::string out = "\"";
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// For an address family other than IPv4 and IPv6, ip comes out empty and port keeps its old value.
void describe(const sockaddr_storage& addr, std::string& ip, int& port) {
    char buf[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(addr);
        inet_ntop(AF_INET, &a.sin_addr, buf, sizeof buf);
        port = ntohs(a.sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(addr);
        inet_ntop(AF_INET6, &a.sin6_addr, buf, sizeof buf);
        port = ntohs(a.sin6_port);
    }
    ip = buf;
}

// One whole request as the loop read it, handed to httplib as if it were the connection;
// what httplib writes back is collected for the loop to send.
class BufferedStream final : public httplib::Stream {
public:
    // The request is held by reference and must outlive the stream; respond guarantees that by
    // taking it from its caller.
    BufferedStream(const std::string& input, std::string remoteIp, int remotePort,
                   std::string localIp, int localPort)
        : input_(input), remoteIp_(std::move(remoteIp)), localIp_(std::move(localIp)),
          remotePort_(remotePort), localPort_(localPort) {}

    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override {
        // Once the input is used up n is 0, which reads like a closed connection, so httplib
        // cannot block a worker waiting for more.
        size_t n = std::min(size, input_.size() - position_);
        std::memcpy(ptr, input_.data() + position_, n);
        position_ += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
        output_.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = remoteIp_;
        port = remotePort_;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = localIp_;
        port = localPort_;
    }
    socket_t socket() const override { return INVALID_SOCKET; }

    // Moves the answer out, so call it once, after httplib has finished writing.
    std::string takeOutput() { return std::move(output_); }

private:
    const std::string& input_;
    std::string remoteIp_;
    std::string localIp_;
    int remotePort_;
    int localPort_;
    size_t position_ = 0;
    std::string output_;
};

} // namespace

// The comparison is exact, so pass the name in lower case, the form parseHead stores. It returns
// the first match; use count where a repeated field matters.
const std::string* RequestHead::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (key == name) return &value;
    return nullptr;
}

std::size_t RequestHead::count(std::string_view name) const {
    return static_cast<std::size_t>(std::count_if(
        headers.begin(), headers.end(), [&](const auto& field) { return field.first == name; }));
}

// Expects the head without its closing blank line. Each round takes one line off the front; the
// last has no line break after it, so end is npos and the loop stops. Any line that does not fit
// voids the whole head.
std::optional<RequestHead> GuardedServer::parseHead(std::string_view text) {
    RequestHead head;
    bool first = true;
    while (true) {
        const size_t end = text.find("\r\n");
        const std::string_view line = text.substr(0, end);
        // httplib splits lines at a bare LF, so a field hidden behind one would be seen by it
        // and not here.
        if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
            return std::nullopt;
        if (first) {
            // Exactly two spaces are allowed. In "GET /a?x=1 HTTP/1.1" a is 3 and b is 10, so the
            // target is the 6 characters from 4 and the path becomes "/a". With no first space b
            // is npos as well, and one test catches both.
            const size_t a = line.find(' ');
            const size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
            if (b == std::string_view::npos || line.find(' ', b + 1) != std::string_view::npos)
                return std::nullopt;
            const std::string_view method = line.substr(0, a);
            const std::string_view target = line.substr(a + 1, b - a - 1);
            const std::string_view version = line.substr(b + 1);
            if (!isToken(method) || target.empty() ||
                (version != "HTTP/1.1" && version != "HTTP/1.0"))
                return std::nullopt;
            head.method = method;
            head.path = target.substr(0, target.find('?'));
            first = false;
        } else {
            // A line folded onto the previous one starts with a blank, so it has no name
            // before its colon: folding is obsolete and a known smuggling device.
            const size_t colon = line.find(':');
            // A blank before the colon, as in "Host : x", also fails the token test. Names are
            // stored in lower case so that lookups need not fold case.
            if (colon == std::string_view::npos || !isToken(line.substr(0, colon)))
                return std::nullopt;
            head.headers.emplace_back(lowerCase(line.substr(0, colon)),
                                      std::string(trimmed(line.substr(colon + 1))));
        }
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 2);
    }
    return head;
}

// Builds the answer by hand because a refused request never reaches httplib. The refusal's extra
// headers go in unescaped, so they must hold no line breaks.
std::string GuardedServer::refusalAnswer(const Refusal& refusal) {
    const std::string body = "{\"error\":" + jsonString(refusal.message) + "}";
    std::string out = "HTTP/1.1 " + std::to_string(refusal.status) + " " + reason(refusal.status) +
                      "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : refusal.headers)
        out += name + ": " + value + "\r\n";
    return out + "\r\n" + body;
}

// The event loop: every connection's state lives here and is touched by the loop's thread
// only; workers get a whole request and hand back a whole answer.
class GuardedServer::Loop {
public:
    Loop(GuardedServer& server, const ServerLimits& limits) : server_(server), limits_(limits) {
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (epoll_ < 0 || wake_ < 0) throw std::runtime_error("cannot set up the event loop");
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = 0; // connection ids start at 1
        epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev);
        // Started in the constructor's body, when the members declared after thread_ are built
        // too; the queues and the connection table must exist before a thread looks at them.
        thread_ = std::thread([this] { run(); });
        for (unsigned i = 0; i < std::max(1u, limits_.workers); ++i)
            workers_.emplace_back([this] { work(); });
    }

    ~Loop() {
        {
            // Set under the lock so that a worker cannot test the flag, miss the notification and
            // then sleep for good.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        jobReady_.notify_all();
        wake();
        // The sockets and the eventfd are closed after the joins, since until then the threads may
        // still use them. Jobs still queued are dropped unanswered.
        thread_.join();
        for (auto& w : workers_)
            w.join();
        for (auto& [id, c] : conns_)
            ::close(c.fd);
        for (int fd : incoming_)
            ::close(fd);
        ::close(wake_);
        ::close(epoll_);
    }

    // Called from httplib's accepting threads.
    void adopt(int fd) {
        {
            std::lock_guard lock(mutex_);
            // Setting fd to -1 marks that the loop now owns the socket. If the server is stopping,
            // it stays with this call and is closed below, outside the lock.
            if (!stopping_) {
                incoming_.push_back(fd);
                fd = -1;
            }
        }
        if (fd >= 0) ::close(fd);
        wake();
    }

private:
    // The usual path runs from left to right; a refusal skips working. Handlers only mark a
    // connection finished, and the caller that holds the map's iterator removes it, so no
    // reference dangles halfway through a handler.
    enum class Phase { reading, working, writing, lingering, finished };

    struct Conn {
        std::uint64_t id = 0;
        int fd = -1;
        Phase phase = Phase::reading;
        std::uint32_t watching = 0; // the epoll events registered, 0 when not registered
        std::string in;
        size_t headEnd = std::string::npos; // just past the blank line, once it has come
        size_t need = 0;                    // head plus body, once the head has come
        std::string out;
        size_t sent = 0;
        SteadyClock::time_point opened;
        SteadyClock::time_point lastRead;
        SteadyClock::time_point deadline; // while writing or lingering
        std::string remoteIp, localIp;
        int remotePort = 0, localPort = 0;
    };

    // Carries copies and the connection's id, not a pointer, so a worker never touches the loop's
    // state.
    struct Job {
        std::uint64_t id;
        std::string request;
        std::string remoteIp, localIp;
        int remotePort = 0, localPort = 0;
    };

    // Several wakes before the loop looks merge into one event, which is enough because takeQueued
    // empties both queues. The write can be refused when the counter is full, but then the eventfd
    // is readable already.
    void wake() {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
    }

    // Keeps epoll's registration and c.watching in step: from 0 it adds, to 0 it deletes,
    // otherwise it modifies. Deleting is needed to silence a socket, as epoll reports hang-ups
    // even for an empty event mask.
    void watch(Conn& c, std::uint32_t events) {
        if (events == c.watching) return;
        epoll_event ev{};
        ev.events = events;
        ev.data.u64 = c.id;
        if (events == 0) {
            epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, &ev);
        } else {
            epoll_ctl(epoll_, c.watching == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, c.fd, &ev);
        }
        c.watching = events;
    }

    // Each turn handles socket events, then the queues, then the deadlines, and sweep decides how
    // long the next wait may last.
    void run() {
        std::vector<epoll_event> events(256);
        int timeout = -1;
        for (;;) {
            int n = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), timeout);
            if (n < 0 && errno != EINTR) break;
            for (int i = 0; i < n; ++i) {
                if (events[static_cast<size_t>(i)].data.u64 == 0) {
                    // Reading resets the counter; without it the eventfd would stay readable and
                    // the loop would spin.
                    std::uint64_t count;
                    while (::read(wake_, &count, sizeof count) > 0) {
                    }
                    continue;
                }
                // Looked up by id and not by descriptor, because the system reuses descriptor
                // numbers while ids are not repeated.
                auto it = conns_.find(events[static_cast<size_t>(i)].data.u64);
                if (it == conns_.end()) continue;
                Conn& c = it->second;
                if (c.phase == Phase::writing) {
                    writeSome(c);
                } else if (c.phase == Phase::reading || c.phase == Phase::lingering) {
                    readSome(c);
                }
                if (c.phase == Phase::finished) drop(it);
            }
            if (!takeQueued()) return;
            timeout = sweep();
        }
    }

    // Takes the new connections and the finished answers; false once the loop must stop.
    bool takeQueued() {
        std::vector<int> fresh;
        std::vector<std::pair<std::uint64_t, std::string>> answers;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return false;
            // Swapping empties both queues in a moment, so the socket work below does not keep
            // workers and accepting threads waiting for the lock.
            fresh.swap(incoming_);
            answers.swap(done_);
        }
        const auto now = SteadyClock::now();
        for (int fd : fresh)
            take(fd, now);
        for (auto& [id, answer] : answers) {
            auto it = conns_.find(id);
            if (it == conns_.end()) continue;
            startWriting(it->second, std::move(answer));
            // startWriting tries to send at once, so a broken connection may already be finished
            // here.
            if (it->second.phase == Phase::finished) drop(it);
        }
        return true;
    }

    void take(int fd, SteadyClock::time_point now) {
        // One thread serves all the connections, so a socket that could block would stall every
        // other one.
        int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
            ::close(fd);
            return;
        }
        if (conns_.size() >= limits_.maxConnections) {
            // The one that has taken longest to send its request is the likeliest to be
            // holding a place on purpose.
            auto oldest = conns_.end();
            for (auto it = conns_.begin(); it != conns_.end(); ++it)
                if (it->second.phase == Phase::reading &&
                    (oldest == conns_.end() || it->second.opened < oldest->second.opened))
                    oldest = it;
            // No connection is still reading: each place belongs to a request being answered or
            // closed, so the newcomer gives way.
            if (oldest == conns_.end()) {
                ::close(fd);
                return;
            }
            drop(oldest);
        }
        Conn c;
        c.id = nextId_++;
        c.fd = fd;
        c.opened = c.lastRead = now;
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            describe(addr, c.remoteIp, c.remotePort);
        len = sizeof addr;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            describe(addr, c.localIp, c.localPort);
        auto [it, added] = conns_.emplace(c.id, std::move(c));
        watch(it->second, EPOLLIN);
    }

    void drop(std::unordered_map<std::uint64_t, Conn>::iterator it) {
        // Deregistered while the descriptor is still open; after the close its number may belong
        // to another socket.
        watch(it->second, 0);
        ::close(it->second.fd);
        conns_.erase(it);
    }

    // Reads until the socket is empty or the phase changes. While lingering the bytes are
    // discarded; once arrived has queued the request, the loop condition ends the reading.
    void readSome(Conn& c) {
        char buf[64 << 10];
        while (c.phase == Phase::reading || c.phase == Phase::lingering) {
            ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
            if (n > 0) {
                c.lastRead = SteadyClock::now();
                if (c.phase == Phase::reading) arrived(c, std::string_view(buf, size_t(n)));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            // The client closed or the connection broke: a request not yet whole is dropped.
            c.phase = Phase::finished;
        }
    }

    void arrived(Conn& c, std::string_view data) {
        if (c.headEnd == std::string::npos) {
            // The blank line may be split between two reads, so the search backs up 3 bytes. With
            // 100 bytes ending in "\r\n\r", it starts at 97 and finds the end there when "\n"
            // arrives.
            const size_t from = c.in.size() >= 3 ? c.in.size() - 3 : 0;
            c.in.append(data);
            const size_t end = c.in.find("\r\n\r\n", from);
            // An end found beyond the limit counts as too large, just like a head that has
            // outgrown it without an end. Below the limit, more data is awaited.
            if (end == std::string::npos || end + 4 > limits_.maxHeadBytes) {
                if (c.in.size() > limits_.maxHeadBytes)
                    refuse(c, {431, "the request head is too large", {}});
                return;
            }
            c.headEnd = end + 4;
            judgeHead(c);
            // A refusal has cleared c.in and moved the phase on, so nothing below may touch the
            // request.
            if (c.phase != Phase::reading) return;
        } else {
            // Takes no more than is missing: with need at 500 and 480 bytes held, 20 of 64 new
            // ones are kept. The difference cannot go below zero, because a full request has
            // already been dispatched.
            c.in.append(data.substr(0, c.need - c.in.size()));
        }
        if (c.in.size() >= c.need) {
            c.in.resize(c.need); // anything after the request is never read as one
            dispatch(c);
        }
    }

    // Decides on the head alone, before waiting for any body. Either it sets need or it starts a
    // refusal, which the caller notices by the phase.
    void judgeHead(Conn& c) {
        auto head = parseHead(std::string_view(c.in).substr(0, c.headEnd - 4));
        if (!head) return refuse(c, {400, "malformed request head", {}});
        if (head->headers.size() > limits_.maxHeaderLines)
            return refuse(c, {431, "too many header fields", {}});
        if (head->count("transfer-encoding") > 0)
            return refuse(
                c, {411, "a request body needs a Content-Length and no transfer coding", {}});
        const size_t lengths = head->count("content-length");
        // Two lengths could let two readers of the same bytes disagree on where the request ends.
        if (lengths > 1) return refuse(c, {400, "more than one Content-Length", {}});
        std::optional<std::uint64_t> length = std::uint64_t{0};
        if (lengths == 1) length = parseLength(*head->header("content-length"));
        if (!length) return refuse(c, {400, "malformed Content-Length", {}});

        Admission admission;
        // An exception that left the loop's thread would end the process, so a failing hook
        // becomes a 500 for this connection.
        try {
            if (server_.admit_) admission = server_.admit_(*head);
        } catch (const std::exception&) {
            admission.refusal = Refusal{500, "internal error", {}};
        }
        if (admission.refusal) return refuse(c, *admission.refusal);
        const bool carriesBody =
            head->method == "POST" || head->method == "PUT" || head->method == "PATCH";
        // Asked after admission, so the hook's refusal takes precedence. "Content-Length: 0"
        // passes, since the field is there.
        if (carriesBody && lengths == 0)
            return refuse(c, {411, "a request body needs a Content-Length", {}});
        // Compared before the cast and the sum below, so a huge announced length never enters the
        // arithmetic.
        if (*length > admission.bodyLimit) return refuse(c, {413, "body too large", {}});
        c.need = c.headEnd + static_cast<size_t>(*length);

        // The go-ahead is sent only after every check has passed and while part of the body is
        // missing, so a refused client is not invited to send one.
        const std::string* expect = head->header("expect");
        if (*length > 0 && expect && lowerCase(*expect) == "100-continue" && c.in.size() < c.need) {
            // A fresh socket's buffer takes these few bytes whole; if not, the client sends
            // its body after its own short wait.
            [[maybe_unused]] ssize_t n =
                ::send(c.fd, kContinue.data(), kContinue.size(), MSG_NOSIGNAL);
        }
    }

    void refuse(Conn& c, const Refusal& refusal) { startWriting(c, refusalAnswer(refusal)); }

    void dispatch(Conn& c) {
        c.phase = Phase::working;
        // Without this, a client that hangs up during the work would wake the loop over and over.
        // The connection is registered again when its answer is written.
        watch(c, 0);
        Job job{c.id, std::move(c.in), c.remoteIp, c.localIp, c.remotePort, c.localPort};
        c.in = {};
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        jobReady_.notify_one();
    }

    void work() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                // The condition is tested under the lock before and after sleeping, so a job
                // queued early is not missed and a spurious wake-up does no harm.
                jobReady_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (stopping_) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            std::string answer;
            try {
                // Runs without the lock, so workers answer in parallel and route handlers must
                // cope with concurrent calls.
                answer = server_.respond(job.request, job.remoteIp, job.remotePort, job.localIp,
                                         job.localPort);
            } catch (const std::exception&) {
            }
            // Covers both a caught exception and a request for which httplib wrote nothing, so the
            // loop never gets an empty answer.
            if (answer.empty()) answer = refusalAnswer({500, "internal error", {}});
            {
                std::lock_guard lock(mutex_);
                done_.emplace_back(job.id, std::move(answer));
            }
            wake();
        }
    }

    // Sends straight away and asks epoll only if the socket fills up. On return the phase may be
    // writing, lingering or finished, so callers must look at it again. The deadline covers the
    // whole answer, not each send.
    void startWriting(Conn& c, std::string answer) {
        c.in = {};
        c.out = std::move(answer);
        c.sent = 0;
        c.phase = Phase::writing;
        c.deadline = SteadyClock::now() + limits_.writeTime;
        writeSome(c);
    }

    void writeSome(Conn& c) {
        while (c.sent < c.out.size()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error; the default SIGPIPE
            // would end the process.
            ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
            if (n > 0) {
                c.sent += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // The socket's buffer is full. c.sent keeps the place: after 60000 of 100000
                // bytes, the next event goes on from byte 60000.
                watch(c, EPOLLOUT);
                return;
            }
            c.phase = Phase::finished;
            return;
        }
        // The answer is out. Closing now while the client may still be sending (a refused
        // body) would reset the connection and could destroy the answer before the client
        // reads it, so the rest is read and thrown away for a short while first.
        ::shutdown(c.fd, SHUT_WR);
        c.out = {};
        c.phase = Phase::lingering;
        // Lingering ends at this deadline or earlier, when readSome sees the client close.
        c.deadline = SteadyClock::now() + limits_.linger;
        watch(c, EPOLLIN);
    }

    // Ends what has run out of time; returns the epoll time-out until the next deadline.
    int sweep() {
        const auto now = SteadyClock::now();
        auto next = SteadyClock::time_point::max();
        for (auto it = conns_.begin(); it != conns_.end();) {
            Conn& c = it->second;
            SteadyClock::time_point due = SteadyClock::time_point::max();
            if (c.phase == Phase::reading) {
                // Both limits count from the opening, so a trickle of bytes renews only the idle
                // limit. If idle were 10 s and headTime 20 s, a head whose last byte came at 15 s
                // would be due at 20 s, not 25 s.
                const auto phaseTime =
                    c.headEnd == std::string::npos ? limits_.headTime : limits_.requestTime;
                due = std::min(c.lastRead + limits_.idle, c.opened + phaseTime);
                if (now >= due) {
                    if (c.in.empty()) {
                        c.phase = Phase::finished; // never said anything: nothing to answer
                    } else {
                        refuse(c, {408, "the request took too long to arrive", {}});
                    }
                    // refuse has set a new deadline for sending or lingering, and the next wait
                    // must respect it.
                    due = c.deadline;
                }
            } else if (c.phase == Phase::writing || c.phase == Phase::lingering) {
                due = c.deadline;
                if (now >= due) c.phase = Phase::finished;
            }
            if (c.phase == Phase::finished) {
                watch(c, 0);
                ::close(c.fd);
                // Removed here without drop, because the walk needs the iterator that erase
                // returns.
                it = conns_.erase(it);
                continue;
            }
            // A working connection has no deadline in the loop; the worker's wake brings its
            // answer.
            if (c.phase != Phase::working) next = std::min(next, due);
            ++it;
        }
        if (next == SteadyClock::time_point::max()) return -1;
        // The cast cuts fractions, so 1 is added: with 2.4 ms left the wait is 3 ms, not 2 ms
        // followed by a turn that finds nothing due. The cap of a minute keeps the value within
        // int and costs at most an early sweep.
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
        return static_cast<int>(std::clamp<long long>(ms, 0, 60000));
    }

    GuardedServer& server_;
    const ServerLimits limits_;
    int epoll_ = -1;
    int wake_ = -1;
    std::thread thread_;
    std::vector<std::thread> workers_;

    std::mutex mutex_; // guards what follows up to the loop-only state
    std::condition_variable jobReady_;
    bool stopping_ = false;
    std::vector<int> incoming_;
    std::deque<Job> jobs_;
    std::vector<std::pair<std::uint64_t, std::string>> done_;

    // The loop thread's own.
    std::unordered_map<std::uint64_t, Conn> conns_;
    std::uint64_t nextId_ = 1;
};

GuardedServer::GuardedServer(ServerLimits limits) : limits_(limits) {
    // Accepting threads only pass each socket on to the loop.
    new_task_queue = [] { return new httplib::ThreadPool(2); };
    loop_ = std::make_unique<Loop>(*this, limits_);
}

GuardedServer::~GuardedServer() {
    loop_.reset(); // the workers use the routes, so they stop first
}

// The loop thread reads admit_ without a lock, so set it before the server starts accepting.
void GuardedServer::setAdmission(Admit admit) {
    admit_ = std::move(admit);
}

void GuardedServer::widenBacklog() {
    // Linux takes a second listen() on a listening socket as a new backlog; httplib's is 5.
    ::listen(svr_sock_, kBacklog);
}

int GuardedServer::bindToAnyPort(const std::string& host) {
    int port = bind_to_any_port(host);
    // A negative port means the bind failed, and then there is no socket to widen.
    if (port >= 0) widenBacklog();
    return port;
}

bool GuardedServer::bindToPort(const std::string& host, int port) {
    if (!bind_to_port(host, port)) return false;
    widenBacklog();
    return true;
}

std::string GuardedServer::respond(const std::string& request, const std::string& remoteIp,
                                   int remotePort, const std::string& localIp, int localPort) {
    BufferedStream stream(request, remoteIp, remotePort, localIp, localPort);
    bool closed = false;
    // Closing is forced because the loop serves one request per connection. The return value is
    // not needed: the collected output alone decides what is sent.
    process_request(stream, /*close_connection=*/true, closed, nullptr);
    std::string answer = stream.takeOutput();
    // The loop has already told the client to go on.
    if (answer.compare(0, kContinue.size(), kContinue) == 0) answer.erase(0, kContinue.size());
    return answer;
}

// Called by httplib with each accepted socket. Ownership passes to the loop, which closes it
// later, so the accepting thread is free again at once.
bool GuardedServer::process_and_close_socket(socket_t sock) {
    loop_->adopt(sock);
    return true;
}

} // namespace vesko::service
