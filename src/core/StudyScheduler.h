#pragma once
// Scheduling of the study deck: the grade a user gives, a card's scheduling state, the FSRS
// (version 4) scheduler that turns a state, a grade and the days since the last review into the
// next state, and the local day number in which every study day is counted.
//
// The scheduler is a pure function over value types: time never enters it except as the
// elapsed-days argument. `DayClock` is the one place that reads the current moment, and its
// source of "now" can be replaced so that tests fix the time.

#include <array>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vesko {

// A grade; the integer is what the review log stores.
enum class Rating { again = 1, hard = 2, good = 3, easy = 4 };

inline constexpr std::array<Rating, 4> allRatings{Rating::again, Rating::hard, Rating::good,
                                                  Rating::easy};

constexpr int rawValue(Rating rating) {
    return static_cast<int>(rating);
}

// 1 to 4 give the grade; any other value gives none.
template <class E>
requires std::same_as<E, Rating>
constexpr std::optional<Rating> fromRaw(std::int64_t raw) {
    if (raw < 1 || raw > 4) return std::nullopt;
    return static_cast<Rating>(raw);
}

// A card's scheduling state.
struct ReviewState {
    double stability = 0;          // days until recall probability falls to 90 %
    double difficulty = 0;         // 1 to 10 once reviewed
    std::int64_t reps = 0;         // reviews so far
    std::int64_t lapses = 0;       // reviews graded `again` after the first
    std::int64_t intervalDays = 0; // days until the next review

    // The state of a card never reviewed: every field zero.
    static constexpr ReviewState newState() { return {}; }
    constexpr bool isNew() const { return reps == 0; }

    friend constexpr bool operator==(const ReviewState&, const ReviewState&) = default;
};

class FSRS {
public:
    static constexpr std::size_t weightCount = 17;
    static constexpr double decay = -0.5;

    // w0 to w16 of FSRS version 4.
    static const std::vector<double>& defaultWeights();

    // Throws std::invalid_argument when `weights` holds fewer than 17 values.
    explicit FSRS(double requestRetention = 0.9, std::vector<double> weights = defaultWeights());

    double requestRetention() const { return requestRetention_; }
    const std::vector<double>& w() const { return w_; }

    // The state after grading `state` with `rating`, `elapsedDays` whole days after the card's
    // last review (a negative count counts as 0).
    ReviewState schedule(const ReviewState& state, Rating rating, std::int64_t elapsedDays) const;

private:
    std::int64_t nextInterval(double stability) const;

    double requestRetention_;
    std::vector<double> w_;
    double intervalFactor_; // days of interval per day of stability at the requested retention
};

// The calendar whose local midnights separate one study day from the next. Only its time zone
// matters for that.
class Calendar {
public:
    // The host's time zone, looked up afresh at every use, so a change of zone while the program
    // runs is followed.
    static Calendar current() { return Calendar(std::string()); }
    // A fixed IANA time zone such as "Asia/Ho_Chi_Minh".
    static Calendar inTimeZone(std::string id) { return Calendar(std::move(id)); }

    // Empty for the host's current zone.
    const std::string& timeZoneId() const { return zone_; }

    friend bool operator==(const Calendar&, const Calendar&) = default;

private:
    explicit Calendar(std::string zone) : zone_(std::move(zone)) {}
    std::string zone_;
};

class DayClock {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using NowSource = std::function<TimePoint()>;

    // The system clock and the host's current calendar.
    DayClock();
    // An empty `now` means the system clock.
    explicit DayClock(NowSource now, Calendar calendar = Calendar::current());

    // The day number of `date`: the start of its day in `calendar` (local midnight), in seconds
    // since 1970-01-01 00:00 UTC, divided by 86400 and truncated toward zero. Throws
    // std::invalid_argument for a time zone the system does not know.
    static std::int64_t day(TimePoint date, const Calendar& calendar);

    TimePoint now() const;
    // Now in whole seconds since 1970-01-01 UTC, the fraction dropped.
    std::int64_t nowSeconds() const;
    // The day number of now in this clock's calendar.
    std::int64_t today() const;

    const Calendar& calendar() const { return calendar_; }

private:
    NowSource now_;
    Calendar calendar_;
};

} // namespace vesko
