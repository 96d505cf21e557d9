#include "HttpService.h"

#include "Database.h"
#include "JsonFields.h"

#include <fstream>
#include <sstream>

namespace vesko::service {

using nlohmann::json;

namespace {

constexpr const char* kJson = "application/json; charset=utf-8";
constexpr std::size_t kMaxDeviceIdLength = 200;
constexpr std::size_t kMaxTokenLength = 512;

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

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(s[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace

HttpService::HttpService(Database& db, LessonFeed lessons, StrokeData strokes, ServiceConfig config,
                         Clock clock)
    : tokens_(db, clock), syncStore_(db), stats_(db, clock), translations_(db, clock),
      lessons_(std::move(lessons)), strokes_(std::move(strokes)), config_(std::move(config)) {
    // The largest body of any route; the smaller limits are checked per route.
    server_.set_payload_max_length(config_.syncBodyLimit);
    server_.set_keep_alive_timeout(2);
    // Compressed bodies are refused before they are read: the size limit counts the bytes
    // on the wire, and a small compressed body can unpack to gigabytes.
    server_.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        std::string encoding = req.get_header_value("Content-Encoding");
        if (encoding.empty() || encoding == "identity")
            return httplib::Server::HandlerResponse::Unhandled;
        fail(res, 415, "compressed request bodies are not accepted");
        return httplib::Server::HandlerResponse::Handled;
    });
    server_.set_exception_handler([](const httplib::Request&, httplib::Response& res,
                                     std::exception_ptr) { fail(res, 500, "internal error"); });
    addRoutes();
}

void HttpService::addRoutes() {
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
    server_.Get(R"(/npm/hanzi-writer-data@2\.0/(.+))",
                [this](const httplib::Request& q, httplib::Response& r) { strokeFile(q, r); });
    server_.Get("/updates/latest.json", [this](const httplib::Request&, httplib::Response& r) {
        send(r, 200, json{{"version", config_.updateVersion}, {"url", config_.updateUrl}});
    });
}

std::optional<std::string> HttpService::authenticate(const httplib::Request& req,
                                                     httplib::Response& res) {
    const std::string header = req.get_header_value("Authorization");
    std::optional<std::string> account;
    if (startsWithNoCase(header, "Bearer ")) {
        std::string_view token = trim(std::string_view(header).substr(7));
        if (!token.empty() && token.size() <= kMaxTokenLength) {
            std::lock_guard lock(dbMutex_);
            account = tokens_.accountFor(token);
        }
    }
    if (!account) {
        res.set_header("WWW-Authenticate", "Bearer");
        fail(res, 401, "a valid bearer token is required");
    }
    return account;
}

bool HttpService::withinLimit(const httplib::Request& req, httplib::Response& res,
                              std::size_t limit) {
    if (req.body.size() <= limit) return true;
    fail(res, 413, "body too large");
    return false;
}

std::optional<std::string> HttpService::deviceId(const httplib::Request& req,
                                                 httplib::Response& res) {
    std::string id = req.get_header_value("X-Device-Id");
    if (id.empty() || id.size() > kMaxDeviceIdLength) {
        fail(res, 400, "the X-Device-Id header is required");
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
    SyncResponse reply;
    {
        std::lock_guard lock(dbMutex_);
        reply = syncStore_.sync(*account, request);
    }
    res.status = 200;
    res.set_content(encodeSyncResponse(reply), kJson);
}

void HttpService::statsEvent(const httplib::Request& req, httplib::Response& res) {
    if (!withinLimit(req, res, config_.bodyLimit)) return;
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

void HttpService::statsLookup(const httplib::Request& req, httplib::Response& res) {
    if (!withinLimit(req, res, config_.bodyLimit)) return;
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
        send(res, 200, json{{"vi", nullptr}, {"source", "queued"}, {"model", nullptr}});
    }
}

void HttpService::strokeFile(const httplib::Request& req, httplib::Response& res) {
    // The stroke page is a local document, so every answer here must be readable cross-origin.
    res.set_header("Access-Control-Allow-Origin", "*");
    const std::string name = req.matches[1];
    if (!StrokeData::isAcceptableName(name)) return fail(res, 400, "not a stroke file name");
    auto file = strokes_.resolve(name);
    if (!file) return fail(res, 404, "no stroke data for this character");
    std::ifstream in(*file, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    if (!in.good() && !in.eof()) return fail(res, 500, "cannot read stroke data");
    res.status = 200;
    res.set_content(data.str(), "application/json");
}

} // namespace vesko::service
