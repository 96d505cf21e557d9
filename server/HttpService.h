// The HTTP face of the service: routes, authentication, body limits and replies. All
// database work goes through one connection, one request at a time. Every request is judged
// by its head (route, token, content type, device, size) before its body is read.
#pragma once

#include "Clock.h"
#include "GuardedServer.h"
#include "LessonFeed.h"
#include "StatsStore.h"
#include "StrokeData.h"
#include "SyncStore.h"
#include "TokenStore.h"
#include "TranslationStore.h"

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vesko::service {

class Database;

struct ServiceConfig {
    std::string updateVersion;
    std::string updateUrl;
    std::size_t syncBodyLimit = 8u << 20;
    std::size_t syncReplyBudget = SyncStore::defaultReplyBudget;
    std::size_t bodyLimit = 64u << 10;
    // The token-less statistics: an event or a looked-up text is a few dozen bytes.
    std::size_t statsBodyLimit = 4u << 10;
};

class HttpService {
public:
    HttpService(Database& db, LessonFeed lessons, StrokeData strokes, ServiceConfig config,
                Clock clock);

    GuardedServer& server() { return server_; }

private:
    void addRoutes();
    // The verdict on a request's head, given before any of its body is read.
    Admission admit(const RequestHead& head);
    // The account of an Authorization header's bearer token, if it names one.
    std::optional<std::string> accountFor(std::string_view authorization);
    // The account of the request's bearer token; answers 401 itself when there is none.
    std::optional<std::string> authenticate(const httplib::Request& req, httplib::Response& res);
    // Answers 413 itself when the body is over the limit.
    bool withinLimit(const httplib::Request& req, httplib::Response& res, std::size_t limit);
    // The X-Device-Id header; answers 400 itself when it is missing or not a short line of
    // text.
    std::optional<std::string> deviceId(const httplib::Request& req, httplib::Response& res);

    void sync(const httplib::Request& req, httplib::Response& res);
    void statsEvent(const httplib::Request& req, httplib::Response& res);
    void statsLookup(const httplib::Request& req, httplib::Response& res);
    void translate(const httplib::Request& req, httplib::Response& res);
    void strokeFile(const httplib::Request& req, httplib::Response& res);

    std::mutex dbMutex_;
    TokenStore tokens_;
    SyncStore syncStore_;
    StatsStore stats_;
    TranslationStore translations_;
    LessonFeed lessons_;
    StrokeData strokes_;
    ServiceConfig config_;
    GuardedServer server_; // last: its workers stop before the stores they use go
};

} // namespace vesko::service
