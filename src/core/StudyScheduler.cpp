#include "core/StudyScheduler.h"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace vesko {

namespace {

// a when x is at most a, b when x is above b, else x. A NaN (only possible from corrupt input)
// goes to a, so the result always lies in [a, b].
double clamp(double x, double a, double b) {
    if (!(x > a)) return a;
    if (x > b) return b;
    return x;
}

constexpr double minStability = 0.1;
constexpr double maxStability = 36500;
// The longest interval handed out: the stability ceiling. With the retention the study store
// uses (0.9) the interval equals the stability, so this only bounds other retentions.
constexpr double maxIntervalDays = maxStability;

// 0.9^(1/decay) - 1: with it, the retrievability after t days is (1 + F t / S)^decay, which is
// 0.9 when t equals the stability.
double forgettingFactor() {
    return std::pow(0.9, 1.0 / FSRS::decay) - 1.0;
}

} // namespace

const std::vector<double>& FSRS::defaultWeights() {
    static const std::vector<double> weights{0.4,  0.6,  2.4,  5.8,  4.93, 0.94, 0.86, 0.01, 1.49,
                                             0.14, 0.94, 2.18, 0.05, 0.34, 1.26, 0.29, 2.61};
    return weights;
}

FSRS::FSRS(double requestRetention, std::vector<double> weights)
    : requestRetention_(requestRetention), w_(std::move(weights)) {
    if (w_.size() < weightCount)
        throw std::invalid_argument("FSRS needs at least 17 weights, got " +
                                    std::to_string(w_.size()));
    // The factor is formed before it multiplies the stability: at retention 0.9 it is then
    // exactly 1, and the interval is the stability itself rounded, with no last-bit error
    // turning 63.5 into 63.49999….
    intervalFactor_ = (std::pow(requestRetention_, 1.0 / decay) - 1.0) / forgettingFactor();
}

std::int64_t FSRS::nextInterval(double stability) const {
    const double days = stability * intervalFactor_;
    // A retention outside (0, 1) can make the product NaN, infinite or negative; none of those
    // may reach the integer conversion.
    if (!(days >= 1.0)) return 1;
    if (days > maxIntervalDays) return static_cast<std::int64_t>(maxIntervalDays);
    return std::max<std::int64_t>(std::llround(days), 1);
}

ReviewState FSRS::schedule(const ReviewState& state, Rating rating,
                           std::int64_t elapsedDays) const {
    const auto& w = w_;
    const double g = rawValue(rating);
    double s;
    double d;
    std::int64_t lapses = state.lapses;

    if (state.reps == 0) {
        s = std::max(w[static_cast<std::size_t>(rawValue(rating) - 1)], minStability);
        d = clamp(w[4] - w[5] * (g - 3), 1, 10);
    } else {
        // A reviewed card with no usable stability can only come from outside data; the
        // formulas below would give NaN or infinity for it, so it restarts from the floor.
        const double stab = (std::isfinite(state.stability) && state.stability > 0)
                                ? state.stability
                                : minStability;
        const double t = static_cast<double>(std::max<std::int64_t>(elapsedDays, 0));
        const double r = std::pow(1.0 + forgettingFactor() * t / stab, decay);
        d = clamp(w[7] * w[4] + (1 - w[7]) * (state.difficulty - w[6] * (g - 3)), 1, 10);
        if (rating == Rating::again) {
            lapses += 1;
            s = std::min(w[11] * std::pow(d, -w[12]) * (std::pow(stab + 1, w[13]) - 1) *
                             std::exp((1 - r) * w[14]),
                         stab);
        } else {
            const double h = rating == Rating::hard ? w[15] : 1.0;
            const double b = rating == Rating::easy ? w[16] : 1.0;
            s = stab * (1 + std::exp(w[8]) * (11 - d) * std::pow(stab, -w[9]) *
                                (std::exp((1 - r) * w[10]) - 1) * h * b);
        }
    }

    s = clamp(s, minStability, maxStability);
    return ReviewState{s, d, state.reps + 1, lapses, nextInterval(s)};
}

DayClock::DayClock() : DayClock(NowSource{}, Calendar::current()) {}

DayClock::DayClock(NowSource now, Calendar calendar)
    : now_(std::move(now)), calendar_(std::move(calendar)) {}

DayClock::TimePoint DayClock::now() const {
    return now_ ? now_() : std::chrono::system_clock::now();
}

std::int64_t DayClock::nowSeconds() const {
    // duration_cast truncates toward zero: the fraction is dropped.
    return std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
}

std::int64_t DayClock::today() const {
    return day(now(), calendar_);
}

std::int64_t DayClock::day(TimePoint date, const Calendar& calendar) {
    std::unique_ptr<icu::TimeZone> zone;
    if (calendar.timeZoneId().empty()) {
        zone.reset(icu::TimeZone::detectHostTimeZone());
    } else {
        zone.reset(
            icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(calendar.timeZoneId())));
        if (zone && *zone == icu::TimeZone::getUnknown())
            throw std::invalid_argument("unknown time zone: " + calendar.timeZoneId());
    }
    if (!zone) throw std::runtime_error("no time zone available");

    UErrorCode status = U_ZERO_ERROR;
    // Gregorian regardless of the locale: every calendar starts its days at the same moments.
    icu::GregorianCalendar cal(zone.release(), status);
    if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
    // Where a zone skips midnight (a daylight-saving change at 00:00), the day starts at the
    // first moment that exists.
    cal.setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    cal.setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);

    const auto ms = std::chrono::floor<std::chrono::milliseconds>(date.time_since_epoch());
    cal.setTime(static_cast<UDate>(ms.count()), status);
    cal.set(UCAL_HOUR_OF_DAY, 0);
    cal.set(UCAL_MINUTE, 0);
    cal.set(UCAL_SECOND, 0);
    cal.set(UCAL_MILLISECOND, 0);
    const UDate start = cal.getTime(status);
    if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));

    const auto seconds = static_cast<std::int64_t>(std::floor(start / 1000.0));
    return seconds / 86400;
}

} // namespace vesko
