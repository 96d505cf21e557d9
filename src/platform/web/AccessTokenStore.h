#pragma once
// The user's access token for the web service. It lives in the Secret Service (service "Vesko",
// key "access-token"); the environment variable VESKO_ACCESS_TOKEN, when set, takes its place.
// The variable is taken out of the environment as soon as it is read, so that no process started
// afterwards (the web engine's, a D-Bus daemon started on demand) inherits the token. The token
// is never logged, shown or written to a file by this application.

#include <QString>

#include <functional>
#include <optional>

namespace vesko {

class AccessTokenStore {
public:
    static constexpr const char* service = "Vesko";
    static constexpr const char* key = "access-token";
    static constexpr const char* environmentVariable = "VESKO_ACCESS_TOKEN";

    using Done = std::function<void(std::optional<QString>)>;

    // Moves VESKO_ACCESS_TOKEN, when set, from the environment into this process's memory,
    // where it stands in for the Secret Service from then on. The entry point calls it first.
    static void takeFromEnvironment();

    // Calls `done` on the calling thread's event loop with the token, or none when there is no
    // (non-empty) token. A set but empty environment variable means no token.
    static void read(Done done);
    // Stores `token` in the Secret Service; `done` gets whether it was stored.
    static void write(const QString& token, std::function<void(bool)> done);
};

} // namespace vesko
