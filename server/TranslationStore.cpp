/*
 * Keeps finished translations in one table and requests for missing ones in another, both keyed by
 * the exact phrase. A phrase enters the queue through enqueue, queued lists it for whoever
 * translates it, and set moves it out.
 */
#include "TranslationStore.h"

#include "Database.h"

namespace vesko::service {

std::optional<Translation> TranslationStore::find(const std::string& zh) {
    Statement st(db_, "SELECT vi, model FROM translation WHERE zh=?");
    st.bind(1, zh);
    if (!st.step()) return std::nullopt;
    return Translation{st.text(0), st.optionalText(1)};
}

void TranslationStore::enqueue(const std::string& zh) {
    // The first request inserts a count of 1; a third one leaves requests at 3, with first_at
    // unchanged and last_at moved forward.
    Statement st(db_, "INSERT INTO translation_queue (zh, requests, first_at, last_at)\n"
                      "VALUES (?, 1, ?, ?)\n"
                      "ON CONFLICT(zh) DO UPDATE SET requests = requests + 1,\n"
                      "  last_at = excluded.last_at");
    std::int64_t now = clock_();
    st.bind(1, zh).bind(2, now).bind(3, now).run();
}

void TranslationStore::set(const std::string& zh, const Translation& translation) {
    // Both writes share one transaction, so a phrase cannot be stored yet stay queued if the
    // second fails.
    Transaction tx(db_);
    Statement put(db_, "INSERT INTO translation (zh, vi, model, updated_at) VALUES (?,?,?,?)\n"
                       "ON CONFLICT(zh) DO UPDATE SET vi = excluded.vi, model = excluded.model,\n"
                       "  updated_at = excluded.updated_at");
    put.bind(1, zh).bind(2, translation.vi).bind(3, translation.model).bind(4, clock_()).run();
    Statement dequeue(db_, "DELETE FROM translation_queue WHERE zh=?");
    dequeue.bind(1, zh).run();
    tx.commit();
}

std::vector<std::string> TranslationStore::queued() {
    Statement st(db_, "SELECT zh FROM translation_queue ORDER BY requests DESC, first_at, rowid");
    std::vector<std::string> out;
    while (st.step())
        out.push_back(st.text(0));
    return out;
}

} // namespace vesko::service
