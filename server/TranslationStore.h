// Stored translations of phrases, and the queue of phrases asked for without one.
#pragma once

#include "Clock.h"

#include <optional>
#include <string>
#include <vector>

namespace vesko::service {

class Database;

struct Translation {
    std::string vi;
    std::optional<std::string> model;
};

class TranslationStore {
public:
    TranslationStore(Database& db, Clock clock) : db_(db), clock_(std::move(clock)) {}

    std::optional<Translation> find(const std::string& zh);
    // Counts one more request for a phrase that has no translation yet.
    void enqueue(const std::string& zh);
    // Stores (or replaces) a translation and takes the phrase off the queue.
    void set(const std::string& zh, const Translation& translation);
    // The phrases waiting for a translation, the most asked for first.
    std::vector<std::string> queued();

private:
    Database& db_;
    Clock clock_;
};

} // namespace vesko::service
