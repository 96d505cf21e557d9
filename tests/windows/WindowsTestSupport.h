#pragma once
// Shared fixtures of the study-window tests: a study store on a fresh file with a fixed clock,
// cards made through the store's own lesson import, and direct reads of the file for checks.

#include "core/Sqlite.h"
#include "core/StudyScheduler.h"
#include "study/StudyStore.h"

#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesko::test {

// 2024-03-10 10:00 in Asia/Ho_Chi_Minh (UTC+7), the zone every test runs in.
inline DayClock fixedClock(std::int64_t plusDays = 0) {
    const auto t =
        std::chrono::system_clock::time_point(std::chrono::seconds(1710039600 + plusDays * 86400));
    return DayClock([t] { return t; }, Calendar::inTimeZone("Asia/Ho_Chi_Minh"));
}

struct StoreFixture {
    QTemporaryDir dir;
    std::string path = dir.filePath(QStringLiteral("study.sqlite")).toStdString();
    std::unique_ptr<StudyStore> store = std::make_unique<StudyStore>(path, fixedClock());

    // Cards with these fronts and readings, in this order of introduction.
    void addCards(const std::vector<std::pair<std::string, std::string>>& frontsAndReadings,
                  const std::string& glossPrefix = "nghĩa ") {
        std::vector<LessonItem> items;
        for (const auto& [front, am] : frontsAndReadings)
            items.push_back({"char:" + front, front, am, glossPrefix + front, std::nullopt});
        store->addLessonCards(items);
    }

    // `n` cards named 一0, 一1, … with distinct readings am0, am1, …
    void addNumberedCards(int n) {
        std::vector<std::pair<std::string, std::string>> cards;
        for (int i = 0; i < n; ++i)
            cards.push_back({"字" + std::to_string(i), "am" + std::to_string(i)});
        addCards(cards);
    }

    // Grades the first `n` cards of today's queue good, which makes them reviewed cards.
    void review(std::size_t n) {
        std::vector<StudyCard> q = store->queue();
        for (std::size_t i = 0; i < n && i < q.size(); ++i)
            store->grade(q[i], Rating::good);
    }

    std::int64_t scalar(const std::string& sqlText) const {
        std::string error;
        std::optional<sql::Connection> db =
            sql::Connection::open(path, sql::OpenMode::ReadOnly, error);
        if (!db) return -1;
        sql::Statement st(*db, sqlText);
        return st.ok() && st.step() ? st.int64(0) : -1;
    }

    std::vector<std::string> column(const std::string& sqlText) const {
        std::string error;
        std::optional<sql::Connection> db =
            sql::Connection::open(path, sql::OpenMode::ReadOnly, error);
        std::vector<std::string> out;
        if (!db) return out;
        sql::Statement st(*db, sqlText);
        while (st.ok() && st.step())
            out.push_back(st.textOr(0));
        return out;
    }
};

} // namespace vesko::test
