/*
 * Answers the study, statistics and translation endpoints with JSON, and serves the lesson feed,
 * stroke files and update notice. Each POST is judged twice: admit sees the head alone and sets
 * how large a body may follow, then the handler checks token or device and size again on the
 * parsed request before decoding the body. Handlers and the token check share the stores under
 * dbMutex_, held just for the store calls, so parsing and encoding stay outside it. Bad input is
 * thrown as WireError and becomes a 400; other exceptions end in the server's exception handler as
 * a 500.
 */
#include "HttpService.h"

#include "Database.h"
#include "JsonFields.h"

#include <cstdint>
#include <fstream>
#include <sstream>

namespace vesko::service {

using nlohmann::json;

namespace {

constexpr const char* kJson = "application/json; charset=utf-8";
// Counted in bytes, not characters: 66 three-byte characters take 198 bytes and fit, 67 take 201
// and do not.
constexpr std::size_t kMaxDeviceIdLength = 200;
constexpr std::size_t kMaxTokenLength = 512;

// The replace handler puts U+FFFD where a string holds invalid UTF-8; the default handler would
// throw, and an answer would be lost to a 500.
std::string dumpJson(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

void send(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(dumpJson(body), kJson);
}

void fail(httplib::Response& res, int status, const std::string& message) {
    send(res, status, json{{"error", message}});
}

// The casts to unsigned char matter: std::tolower is undefined for negative values, which a plain
// char above 0x7f can be.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(s[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

// The result is a view into the caller's text, so it must not outlive that text.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// With equal sizes, the prefix test covers the whole string.
bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && startsWithNoCase(a, b);
}

// "application/json" in any case, with no parameter but an optional UTF-8 charset.
bool isJsonContentType(std::string_view value) {
    // Without a semicolon, substr(0, npos) takes the whole value and the parameter loop is
    // skipped.
    size_t semicolon = value.find(';');
    if (!equalsNoCase(trim(value.substr(0, semicolon)), "application/json")) return false;
    // Each pass drops everything through the last semicolon found and checks the next parameter.
    // For `application/json; charset="UTF-8"` the one pass sees `charset="UTF-8"`, strips the
    // quotes and matches. A trailing semicolon leaves an empty parameter, which has no '=' and is
    // refused.
    while (semicolon != std::string_view::npos) {
        value.remove_prefix(semicolon + 1);
        semicolon = value.find(';');
        std::string_view parameter = trim(value.substr(0, semicolon));
        size_t eq = parameter.find('=');
        if (eq == std::string_view::npos) return false;
        std::string_view charset = trim(parameter.substr(eq + 1));
        // The size test keeps a lone quote from counting as both the opening and the closing one.
        if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"')
            charset = charset.substr(1, charset.size() - 2);
        if (!equalsNoCase(trim(parameter.substr(0, eq)), "charset") ||
            !equalsNoCase(charset, "utf-8"))
            return false;
    }
    return true;
}

// Well-formed UTF-8 without control characters (C0, DEL or C1): what a text column may take
// from a header.
bool isPlainText(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto lead = static_cast<unsigned char>(s[i]);
        if (lead < 0x80) {
            if (lead < 0x20 || lead == 0x7f) return false;
            ++i;
            continue;
        }
        size_t extra = 0;
        std::uint32_t cp = 0;
        // Leads 0xc0 and 0xc1 could only begin overlong forms of ASCII, and those above 0xf4 only
        // code points past 0x10ffff, so they fall through to the refusal.
        if (lead >= 0xc2 && lead <= 0xdf) {
            extra = 1;
            cp = lead & 0x1fu;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            extra = 2;
            cp = lead & 0x0fu;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            extra = 3;
            cp = lead & 0x07u;
        } else {
            return false;
        }
        // The bytes left include the lead, so there must be more of them than extra. This keeps
        // the loop below from reading past the end of a cut-off sequence.
        if (s.size() - i <= extra) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xc0u) != 0x80u) return false;
            // Each continuation byte adds six bits: for C3 A9, cp starts as 3 and becomes (3 << 6)
            // | 0x29 = 0xe9.
            cp = (cp << 6) | (b & 0x3fu);
        }
        // Two-byte forms need no overlong test because their leads start at 0xc2. E0 80 80 decodes
        // to 0 and is caught here; C2 85 is well formed but decodes to 0x85, a C1 control, and is
        // refused below.
        const bool overlong = (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
        if (overlong || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff) ||
            (cp >= 0x80 && cp <= 0x9f))
            return false;
        i += extra + 1;
    }
    return true;
}

// Takes a pointer so that the null RequestHead::header gives for an absent field is refused like
// an empty id.
bool isDeviceId(const std::string* id) {
    return id && !id->empty() && id->size() <= kMaxDeviceIdLength && isPlainText(*id);
}

} // namespace

// The body reads config_, since the parameter config has been moved from by then. The lambdas
// registered here and in addRoutes capture this, so the object must stay at one address while the
// server can call them.
HttpService::HttpService(Database& db, LessonFeed lessons, StrokeData strokes, ServiceConfig config,
                         Clock clock)
    : tokens_(db, clock), syncStore_(db, config.syncReplyBudget), stats_(db, clock),
      translations_(db, clock), lessons_(std::move(lessons)), strokes_(std::move(strokes)),
      config_(std::move(config)) {
    // The largest body of any route; the smaller limits are checked per route, from the head.
    server_.set_payload_max_length(config_.syncBodyLimit);
    server_.setAdmission([this](const RequestHead& head) { return admit(head); });
    // The client gets a fixed message, so no exception text leaves the server.
    server_.set_exception_handler([](const httplib::Request&, httplib::Response& res,
                                     std::exception_ptr) { fail(res, 500, "internal error"); });
    addRoutes();
}

void HttpService::addRoutes() {
    // The POST paths here must match the table in admit: a route added only here is refused with
    // 404 before its handler runs.
    server_.Post("/api/study/sync",
                 [this](const httplib::Request& q, httplib::Response& r) { sync(q, r); });
    server_.Post("/api/stats/event",
                 [this](const httplib::Request& q, httplib::Response& r) { statsEvent(q, r); });
    server_.Post("/api/stats/lookup",
                 [this](const httplib::Request& q, httplib::Response& r) { statsLookup(q, r); });
    server_.Post("/api/tm/translate",
                 [this](const httplib::Request& q, httplib::Response& r) { translate(q, r); });
    server_.Get("/api/study/lessons", [this](const httplib::Request&, httplib::Response& r) {
        r.status = 200;
        r.set_content(lessons_.body(), kJson);
    });
    // The pattern is a regular expression whose group becomes req.matches[1]. The group also
    // accepts slashes, so strokeFile has to check the name itself.
    server_.Get(R"(/npm/hanzi-writer-data@2\.0/(.+))",
                [this](const httplib::Request& q, httplib::Response& r) { strokeFile(q, r); });
    server_.Get("/updates/latest.json", [this](const httplib::Request&, httplib::Response& r) {
        send(r, 200, json{{"version", config_.updateVersion}, {"url", config_.updateUrl}});
    });
}

// The checks run in a fixed order and the first failure decides the answer: path, token, content
// encoding, content type, device id. A request with a bad token and a wrong content type therefore
// gets 401, not 415.
Admission HttpService::admit(const RequestHead& head) {
    if (head.method != "POST") return {}; // no body
    struct Route {
        const char* path;
        std::size_t bodyLimit;
        bool token;
        bool device;
    };
    // The path must match exactly, so a trailing slash gives 404; a query does no harm, as
    // head.path excludes it.
    const Route routes[] = {
        {"/api/study/sync", config_.syncBodyLimit, true, false},
        {"/api/stats/event", config_.statsBodyLimit, false, true},
        {"/api/stats/lookup", config_.statsBodyLimit, false, true},
        {"/api/tm/translate", config_.bodyLimit, true, false},
    };
    const Route* route = nullptr;
    for (const Route& r : routes)
        if (head.path == r.path) route = &r;
    auto refuse = [](int status, std::string message, httplib::Headers headers = {}) {
        return Admission{0, Refusal{status, std::move(message), std::move(headers)}};
    };
    if (!route) return refuse(404, "no such endpoint");
    if (route->token) {
        const std::string* authorization = head.header("authorization");
        if (!authorization || !accountFor(*authorization))
            return refuse(401, "a valid bearer token is required",
                          {{"WWW-Authenticate", "Bearer"}});
    }
    // Compressed bodies are refused unread: the size limit counts the bytes on the wire, and
    // a small compressed body can unpack to gigabytes.
    for (const auto& [name, value] : head.headers)
        if (name == "content-encoding" && !value.empty() && !equalsNoCase(value, "identity"))
            return refuse(415, "compressed request bodies are not accepted");
    // header() gives just the first field, so a repeated one is refused rather than ignored.
    const std::string* type = head.header("content-type");
    if (!type || head.count("content-type") > 1 || !isJsonContentType(*type))
        return refuse(415, "the body must be application/json");
    if (route->device && (head.count("x-device-id") > 1 || !isDeviceId(head.header("x-device-id"))))
        return refuse(400, "the X-Device-Id header must be one short line of text");
    return Admission{route->bodyLimit, std::nullopt};
}

// Used by both admit and authenticate. It locks dbMutex_ itself, so the handlers call it before
// taking the lock. Empty and overlong tokens are turned away before the lock and the lookup.
std::optional<std::string> HttpService::accountFor(std::string_view authorization) {
    if (!startsWithNoCase(authorization, "Bearer ")) return std::nullopt;
    // Seven is the length of "Bearer ", and trim drops extra spaces: "bearer  abc" leaves " abc",
    // then "abc".
    std::string_view token = trim(authorization.substr(7));
    if (token.empty() || token.size() > kMaxTokenLength) return std::nullopt;
    std::lock_guard lock(dbMutex_);
    return tokens_.accountFor(token);
}

// On none, the 401 is already written to res and the caller just returns. A missing header reads
// as an empty string, which fails the scheme test.
std::optional<std::string> HttpService::authenticate(const httplib::Request& req,
                                                     httplib::Response& res) {
    std::optional<std::string> account = accountFor(req.get_header_value("Authorization"));
    if (!account) {
        res.set_header("WWW-Authenticate", "Bearer");
        fail(res, 401, "a valid bearer token is required");
    }
    return account;
}

// A body of exactly limit bytes passes. On false the 413 is already in res.
bool HttpService::withinLimit(const httplib::Request& req, httplib::Response& res,
                              std::size_t limit) {
    if (req.body.size() <= limit) return true;
    fail(res, 413, "body too large");
    return false;
}

std::optional<std::string> HttpService::deviceId(const httplib::Request& req,
                                                 httplib::Response& res) {
    std::string id = req.get_header_value("X-Device-Id");
    if (!isDeviceId(&id)) {
        fail(res, 400, "the X-Device-Id header must be one short line of text");
        return std::nullopt;
    }
    return id;
}

void HttpService::sync(const httplib::Request& req, httplib::Response& res) {
    auto account = authenticate(req, res);
    if (!account || !withinLimit(req, res, config_.syncBodyLimit)) return;
    SyncRequest request;
    try {
        request = decodeSyncRequest(req.body);
    } catch (const WireError& e) {
        return fail(res, 400, e.what());
    }
    // Declared outside the locked block so that the reply is encoded after the lock is released.
    SyncResponse reply;
    {
        std::lock_guard lock(dbMutex_);
        reply = syncStore_.sync(*account, request);
    }
    res.status = 200;
    res.set_content(encodeSyncResponse(reply), kJson);
}

void HttpService::statsEvent(const httplib::Request& req, httplib::Response& res) {
    if (!withinLimit(req, res, config_.statsBodyLimit)) return;
    auto device = deviceId(req, res);
    if (!device) return;
    std::string name;
    std::string params;
    try {
        json root = parseBody(req.body);
        requireObject(root, "the body");
        name = requireText(root, "name");
        auto it = root.find("params");
        if (it == root.end() || !it->is_object()) throw WireError("\"params\" must be an object");
        for (const auto& [key, value] : it->items()) {
            if (!value.is_string()) throw WireError("\"params\" values must be strings");
        }
        if (name.empty()) throw WireError("\"name\" must not be empty");
        // Dumped inside the try block because it points into root, which ends with that block. The
        // stored text is compact JSON rebuilt from the parsed object, not the client's own bytes.
        params = dumpJson(*it);
    } catch (const WireError& e) {
        return fail(res, 400, e.what());
    }
    {
        std::lock_guard lock(dbMutex_);
        stats_.addEvent(*device, name, params);
    }
    send(res, 200, json::object());
}

// Follows the same steps as statsEvent: size, device id, body, then the store under the lock.
void HttpService::statsLookup(const httplib::Request& req, httplib::Response& res) {
    if (!withinLimit(req, res, config_.statsBodyLimit)) return;
    auto device = deviceId(req, res);
    if (!device) return;
    std::string zh;
    try {
        json root = parseBody(req.body);
        requireObject(root, "the body");
        zh = requireText(root, "zh");
        if (zh.empty()) throw WireError("\"zh\" must not be empty");
    } catch (const WireError& e) {
        return fail(res, 400, e.what());
    }
    {
        std::lock_guard lock(dbMutex_);
        stats_.addLookup(*device, zh);
    }
    send(res, 200, json::object());
}

void HttpService::translate(const httplib::Request& req, httplib::Response& res) {
    auto account = authenticate(req, res);
    if (!account || !withinLimit(req, res, config_.bodyLimit)) return;
    std::string zh;
    try {
        json root = parseBody(req.body);
        requireObject(root, "the body");
        zh = requireText(root, "zh");
        if (zh.empty()) throw WireError("\"zh\" must not be empty");
    } catch (const WireError& e) {
        return fail(res, 400, e.what());
    }
    // The search and the enqueue share one lock, so no other handler can touch the store between a
    // miss and its queueing.
    std::optional<Translation> found;
    {
        std::lock_guard lock(dbMutex_);
        found = translations_.find(zh);
        if (!found) translations_.enqueue(zh);
    }
    if (found) {
        send(res, 200,
             json{{"vi", found->vi},
                  {"source", "memory"},
                  {"model", found->model ? json(*found->model) : json(nullptr)}});
    } else {
        // A miss is also a 200, so clients must tell it by the null "vi" or by "queued", not by
        // the status.
        send(res, 200, json{{"vi", nullptr}, {"source", "queued"}, {"model", nullptr}});
    }
}

void HttpService::strokeFile(const httplib::Request& req, httplib::Response& res) {
    // The stroke page is a local document, so every answer here must be readable cross-origin.
    res.set_header("Access-Control-Allow-Origin", "*");
    const std::string name = req.matches[1];
    // The name is checked before resolve sees it: an unacceptable name gives 400, an acceptable
    // one without a file 404.
    if (!StrokeData::isAcceptableName(name)) return fail(res, 400, "not a stroke file name");
    auto file = strokes_.resolve(name);
    if (!file) return fail(res, 404, "no stroke data for this character");
    std::ifstream in(*file, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    // A file that could not be opened leaves the stream failed without end-of-file, which leads to
    // the 500.
    if (!in.good() && !in.eof()) return fail(res, 500, "cannot read stroke data");
    res.status = 200;
    // The files of a package version do not change: the web views keep them for a week, so a
    // character shown again is not fetched again (as from a public CDN).
    res.set_header("Cache-Control", "public, max-age=604800");
    res.set_content(data.str(), "application/json");
}

} // namespace vesko::service
