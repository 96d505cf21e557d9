#pragma once
// Client of the web service's machine translation: one POST per request, no state, no cache.

#include <QString>

#include <functional>

namespace vesko {

class TMService {
public:
    struct Result {
        enum class Kind { translated, queued, failed };
        Kind kind = Kind::failed;
        QString text; // the translation, for `translated` only

        static Result translated(QString t) { return {Kind::translated, std::move(t)}; }
        static Result queued() { return {Kind::queued, {}}; }
        static Result failed() { return {Kind::failed, {}}; }
        bool operator==(const Result&) const = default;
    };
    using Completion = std::function<void(Result)>;

    // Sends `zh` for translation; `done` runs exactly once, on the main thread. Without an
    // access token it runs with `failed` before any traffic (still asynchronously).
    void translate(const QString& zh, Completion done) const;
};

} // namespace vesko
