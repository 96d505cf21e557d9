// Bearer tokens of the accounts. A token is shown once when created and kept only as its
// SHA-256 digest, so the database never holds a usable secret.
#pragma once

#include "Clock.h"

#include <optional>
#include <string>
#include <string_view>

namespace vesko::service {

class Database;

class TokenStore {
public:
    TokenStore(Database& db, Clock clock) : db_(db), clock_(std::move(clock)) {}

    // Creates a token for the account and returns it; only its digest is stored.
    std::string create(const std::string& account);
    // The account a presented token belongs to, if any.
    std::optional<std::string> accountFor(std::string_view token);

private:
    Database& db_;
    Clock clock_;
};

} // namespace vesko::service
