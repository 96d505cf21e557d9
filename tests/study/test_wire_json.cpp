// Integers of the web service's replies are taken from their digits: a whole number is read
// exactly however it is written, and one outside the 64-bit range is refused, never rounded
// into it. Both readers, the document one of the short replies and the one of sync replies.

#include "study/SyncRecords.h"
#include "study/WireJson.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

using namespace vesko;

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

struct Case {
    const char* written;
    std::optional<std::int64_t> read; // none: refused
};

const Case kCases[] = {
    {"0", 0},
    {"-0", 0},
    {"7", 7},
    {"-7", -7},
    {"9223372036854775807", kMax},
    {"-9223372036854775808", kMin},
    {"9223372036854775808", std::nullopt},
    {"-9223372036854775809", std::nullopt},
    {"18446744073709551616", std::nullopt},
    {"-99999999999999999999", std::nullopt},
    {"2.0", 2},
    {"-0.0", 0},
    {"0e5", 0},
    {"1e3", 1000},
    {"1E+3", 1000},
    {"-2.50e1", -25},
    {"1200e-2", 12},
    {"100000000000000000000e-2", 1'000'000'000'000'000'000},
    {"12345678901234567.0", 12345678901234567},
    {"9223372036854775807.0", kMax},
    {"9.223372036854775807e18", kMax},
    {"-9.223372036854775808e18", kMin},
    {"-9223372036854775808.0", kMin},
    {"9.223372036854775808e18", std::nullopt},
    {"-9223372036854775809.0", std::nullopt},
    {"4503599627370495.5", std::nullopt},
    {"2.5", std::nullopt},
    {"1e-1", std::nullopt},
    {"123e-2", std::nullopt},
    {"1e19", std::nullopt},
    {"1e400", std::nullopt},
    {"1e-400", std::nullopt},
};

// The reading of `written` as the document reader's required integer.
std::optional<std::int64_t> throughDocument(const std::string& written) {
    const auto json = wire::parse(R"({"n":)" + written + "}");
    if (!json) return std::nullopt;
    try {
        return wire::requiredInteger(*json, "n");
    } catch (const wire::WireError&) {
        return std::nullopt;
    }
}

// The reading of `written` as a sync reply's `now` and as a log's `ts`.
std::optional<std::int64_t> throughSyncReply(const std::string& written, bool asNow) {
    const std::string log = R"({"log_id":"D:1","card_uid":"u","ts":)" +
                            (asNow ? std::string("1") : written) +
                            R"(,"day":1,"rating":3,"elapsed":0,"interval":1})";
    const auto reply = decodeSyncResponse(R"({"now":)" + (asNow ? written : std::string("1")) +
                                          R"(,"cards":[],"logs":[)" + log + "]}");
    if (!reply) return std::nullopt;
    return asNow ? reply->now : reply->logs.at(0).ts;
}

} // namespace

TEST(WireIntegers, AreReadFromTheirDigitsAndNeverRoundedIntoRange) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(throughDocument(c.written), c.read);
        EXPECT_EQ(throughSyncReply(c.written, true), c.read);
        EXPECT_EQ(throughSyncReply(c.written, false), c.read);
    }
}

TEST(WireIntegers, ANumberOutsideTheRangeStillReadsWhereADoubleIsWanted) {
    // Only integer fields refuse it: a card's stability takes any number.
    const auto reply = decodeSyncResponse(
        R"({"now":1,"cards":[{"uid":"u","front":"f","stability":-9223372036854775809,)"
        R"("difficulty":1e3,"reps":0,"lapses":0,"due":0,"last_day":0,"suspended":0,)"
        R"("updated_at":0}],"logs":[]})");
    ASSERT_TRUE(reply);
    EXPECT_DOUBLE_EQ(reply->cards.at(0).stability, -9223372036854775809.0);
    EXPECT_DOUBLE_EQ(reply->cards.at(0).difficulty, 1000.0);
}
