/*
 * Issues random access tokens and maps a presented one back to its account; both paths hash with
 * sha256Hex, so rows are matched by digest.
 */
#include "TokenStore.h"

#include "Crypto.h"
#include "Database.h"

namespace vesko::service {

std::string TokenStore::create(const std::string& account) {
    std::string token = randomToken();
    Statement st(db_,
                 "INSERT INTO access_token (token_sha256, account, created_at) VALUES (?,?,?)");
    st.bind(1, sha256Hex(token)).bind(2, account).bind(3, clock_()).run();
    return token;
}

std::optional<std::string> TokenStore::accountFor(std::string_view token) {
    // An empty token is refused before any hashing or query.
    if (token.empty()) return std::nullopt;
    Statement st(db_, "SELECT account FROM access_token WHERE token_sha256=?");
    st.bind(1, sha256Hex(token));
    if (!st.step()) return std::nullopt;
    return st.text(0);
}

} // namespace vesko::service
