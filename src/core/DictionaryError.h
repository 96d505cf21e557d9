#pragma once
// The one error of the database stores (dictionary, overrides, study): a database that cannot be
// opened. Everything after a successful open fails softly with empty results instead.

#include <stdexcept>
#include <string>
#include <utility>

namespace vesko {

class DictionaryError : public std::runtime_error {
public:
    enum class Kind { cannotOpen };

    // SQLite's message for the failed open, or "unknown" when no connection was allocated.
    static DictionaryError cannotOpen(std::string message) {
        return DictionaryError(Kind::cannotOpen, std::move(message));
    }

    Kind kind() const noexcept { return kind_; }
    const std::string& message() const noexcept { return message_; }

private:
    DictionaryError(Kind kind, std::string message)
        : std::runtime_error("cannot open database: " + message), kind_(kind),
          message_(std::move(message)) {}

    Kind kind_;
    std::string message_;
};

} // namespace vesko
