/*
 * Turns a sync request into JSON text and the text of a reply back into records. Encoding builds a
 * document tree and dumps it; decoding lets the parser drive a ReplyReader, whose callbacks follow
 * the nesting, pair each key with the value after it and fill the records directly. Whether a
 * value fits is noted per field and judged when its object closes, because a later repeat of the
 * key may still replace it. Both directions are all or nothing: one unusable record leaves the
 * caller with no result instead of a shortened list.
 */
#include "study/SyncRecords.h"

#include "study/WireJson.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

namespace vesko {

namespace {

using wire::Json;

// Absent optional texts are sent as empty strings, so the receiver cannot tell an absent text from
// an empty one. The uid and the front go out as they are.
Json encodeCard(const SyncCard& c) {
    // JSON has no infinity or NaN, and dump() would write either as null without an error.
    // Throwing here makes encodeSyncRequest give up the whole request instead.
    if (!std::isfinite(c.stability) || !std::isfinite(c.difficulty))
        throw wire::WireError("number not finite");
    return Json{{"uid", c.uid},
                {"front", c.front},
                {"am", c.am.value_or("")},
                {"gloss", c.gloss.value_or("")},
                {"source", c.source.value_or("")},
                {"stability", c.stability},
                {"difficulty", c.difficulty},
                {"reps", c.reps},
                {"lapses", c.lapses},
                {"state", c.state.value_or("")},
                {"due", c.due},
                {"last_day", c.lastDay},
                {"suspended", c.suspended},
                {"updated_at", c.updatedAt}};
}

Json encodeLog(const SyncLog& l) {
    return Json{{"log_id", l.logId},     {"card_uid", l.cardUid}, {"ts", l.ts},
                {"day", l.day},          {"rating", l.rating},    {"elapsed", l.elapsed},
                {"interval", l.interval}};
}

// Reads a reply in one pass straight into the records: for a reply of tens of thousands of
// records a document tree costs as much again as the parse itself. The rules are those of the
// other replies' decoders (WireJson.h), and a key given twice counts by its last value, as it
// does in a document tree: a required key must be present, not null and of its type; an optional
// key may be missing or null; unknown keys are ignored, whatever they hold; integers are whole
// numbers within the 64-bit range.
class ReplyReader final : public nlohmann::json_sax<Json> {
public:
    // The reply, once the parse has accepted the whole body; none when anything was wrong.
    std::optional<SyncResponse> take() {
        // Only the closing brace of a complete outer object leads to In::done. The records are
        // moved out, so the reader serves for one reply.
        if (in_ != In::done) return std::nullopt;
        return std::move(reply_);
    }

    // In these callbacks, returning false ends the parse at once, and true goes on even when the
    // value did not fit.
    bool null() override { return scalar(Kind::null); }
    bool boolean(bool) override { return scalar(Kind::other); }
    // The parser reports whole numbers with a minus sign here and those without one through
    // number_unsigned. The double is kept beside the integer, so that a field such as stability
    // accepts 3 as well as 3.5.
    bool number_integer(number_integer_t v) override {
        integer_ = v;
        integerOk_ = true;
        number_ = static_cast<double>(v);
        return scalar(Kind::number);
    }
    bool number_unsigned(number_unsigned_t v) override {
        // 9223372036854775807 is the largest value that passes. One more is still a number for a
        // double field, but integerOk_ is false and an integer field marks it bad.
        integerOk_ = v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        integer_ = integerOk_ ? static_cast<std::int64_t>(v) : 0;
        number_ = static_cast<double>(v);
        return scalar(Kind::number);
    }
    bool number_float(number_float_t v, const string_t& lexeme) override {
        // A whole number written with a fraction or an exponent ("2.0", "1e3") is still whole;
        // its digits, not the double, say which and whether it fits.
        const auto whole = wire::exactInteger(lexeme);
        integerOk_ = whole.has_value();
        integer_ = whole.value_or(0);
        number_ = v;
        return scalar(Kind::number);
    }
    bool string(string_t& v) override {
        // The pointer is needed only until this callback returns: store() copies the text during
        // the call to scalar().
        text_ = &v;
        return scalar(Kind::text);
    }
    bool binary(binary_t&) override { return scalar(Kind::other); }

    bool start_object(std::size_t) override {
        // Inside an ignored value, only the depth is followed. Objects and arrays share one
        // counter, which works because the parser reports them properly nested: for
        // {"x":{"a":[1]}} with an unknown x it goes 1, 2, 1, 0.
        if (skip_) return ++skip_, true;
        switch (in_) {
        case In::nothing:
            in_ = In::top;
            top_ = {};
            return true;
        case In::cards:
            in_ = In::card;
            // A fresh card and fresh statuses for each object, so that an optional text missing
            // here is not inherited from the card before. The previous card_ may also have been
            // moved from.
            card_ = SyncCard();
            record_ = {};
            return true;
        case In::logs:
            in_ = In::log;
            log_ = SyncLog();
            record_ = {};
            return true;
        default:
            // The value of a key: an object fits none of ours.
            if (field_ != Field::unknown) mark(Status::bad);
            field_ = Field::unknown;
            // The object just opened counts as the first level; its own end_object brings the
            // counter back to 0 and normal reading resumes.
            skip_ = 1;
            return true;
        }
    }

    bool end_object() override {
        if (skip_) return --skip_, true;
        switch (in_) {
        case In::card:
            // An incomplete card is not dropped quietly: it spoils the whole list, and with it the
            // reply. The parse still goes on, since a second "cards" key may replace this list.
            if (cardComplete())
                reply_.cards.push_back(std::move(card_));
            else
                top_[index(Field::cards)] = Status::bad;
            in_ = In::cards;
            return true;
        case In::log:
            if (logComplete())
                reply_.logs.push_back(std::move(log_));
            else
                top_[index(Field::logs)] = Status::bad;
            in_ = In::logs;
            return true;
        case In::top:
            // The verdict on the whole reply falls here, once no further key can change it.
            // Returning false makes the parse fail, so in_ never reaches In::done.
            if (!topComplete()) return false;
            in_ = In::done;
            return true;
        default:
            return false;
        }
    }

    bool start_array(std::size_t) override {
        if (skip_) return ++skip_, true;
        // The test for In::top has to come first, because Field::cards and Field::logs share their
        // numbers with fields of a card and of a log.
        if (in_ == In::top && (field_ == Field::cards || field_ == Field::logs)) {
            // A second "cards" or "logs" replaces the first, as in a document tree.
            const bool cards = field_ == Field::cards;
            if (cards)
                reply_.cards.clear();
            else
                reply_.logs.clear();
            // This also wipes a bad mark left by an earlier list: "cards":[1] followed by
            // "cards":[] ends as ok with no cards.
            top_[index(field_)] = Status::ok;
            in_ = cards ? In::cards : In::logs;
            field_ = Field::unknown;
            return true;
        }
        if (in_ == In::nothing) return false;
        // An array as an element of "cards" or "logs" has no key of its own, so the mark goes to
        // the list that holds it.
        if (in_ == In::cards || in_ == In::logs)
            top_[index(in_ == In::cards ? Field::cards : Field::logs)] = Status::bad;
        else if (field_ != Field::unknown)
            mark(Status::bad);
        field_ = Field::unknown;
        skip_ = 1;
        return true;
    }

    bool end_array() override {
        if (skip_) return --skip_, true;
        if (in_ != In::cards && in_ != In::logs) return false;
        in_ = In::top;
        return true;
    }

    bool key(string_t& k) override {
        // Keys within an ignored value are passed over; otherwise a "uid" nested in an unknown
        // object would be taken for the card's.
        if (!skip_) field_ = fieldOf(k);
        return true;
    }

    // Returning false, without throwing, makes sax_parse return false, which decodeSyncResponse
    // turns into an empty result.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    // The path is nothing, top, then cards and card or logs and log by turns, back to top, and
    // done at the end. Values under unknown keys do not change the state; skip_ covers them.
    enum class In { nothing, top, cards, card, logs, log, done };
    enum class Kind { null, number, text, other };
    // `unset` must stay first: the status arrays are cleared with {}, which gives the value 0.
    enum class Status : std::uint8_t { unset, ok, null, bad };
    // The numbering restarts at 0 for each kind of object, so that a field can index its status
    // array directly. A value therefore means something only together with in_: now, uid and logId
    // are all 0.
    enum class Field : std::uint8_t {
        // the reply
        now,
        storeId,
        cards,
        logs,
        // a card
        uid = 0,
        front,
        am,
        gloss,
        source,
        stability,
        difficulty,
        reps,
        lapses,
        state,
        due,
        lastDay,
        suspended,
        updatedAt,
        // a log
        logId = 0,
        cardUid,
        ts,
        day,
        rating,
        elapsed,
        interval,
        unknown = 0xFF
    };
    static constexpr std::size_t index(Field f) { return static_cast<std::size_t>(f); }

    // The table is chosen by the object being read, so a key that belongs to another kind, such as
    // "uid" in the outer object, is unknown there.
    Field fieldOf(std::string_view k) const {
        struct Name {
            std::string_view name;
            Field field;
        };
        static constexpr Name top[] = {{"now", Field::now},
                                       {"store_id", Field::storeId},
                                       {"cards", Field::cards},
                                       {"logs", Field::logs}};
        static constexpr Name card[] = {{"uid", Field::uid},
                                        {"front", Field::front},
                                        {"am", Field::am},
                                        {"gloss", Field::gloss},
                                        {"source", Field::source},
                                        {"stability", Field::stability},
                                        {"difficulty", Field::difficulty},
                                        {"reps", Field::reps},
                                        {"lapses", Field::lapses},
                                        {"state", Field::state},
                                        {"due", Field::due},
                                        {"last_day", Field::lastDay},
                                        {"suspended", Field::suspended},
                                        {"updated_at", Field::updatedAt}};
        static constexpr Name log[] = {
            {"log_id", Field::logId},     {"card_uid", Field::cardUid}, {"ts", Field::ts},
            {"day", Field::day},          {"rating", Field::rating},    {"elapsed", Field::elapsed},
            {"interval", Field::interval}};
        auto find = [&](const auto& names) {
            for (const Name& n : names)
                if (n.name == k) return n.field;
            return Field::unknown;
        };
        switch (in_) {
        case In::top:
            return find(top);
        case In::card:
            return find(card);
        case In::log:
            return find(log);
        default:
            return Field::unknown;
        }
    }

    // Needs a known field_: Field::unknown is 0xFF, far beyond the 14 entries. Callers test for it
    // first.
    void mark(Status s) {
        if (in_ == In::top)
            top_[index(field_)] = s;
        else
            record_[index(field_)] = s;
    }

    // A scalar: the value of the pending key, or an element of "cards" or "logs".
    bool scalar(Kind kind) {
        if (skip_) return true;
        if (in_ == In::nothing) return false; // the reply is not an object
        if (in_ == In::cards || in_ == In::logs) {
            // A bare value where a record belongs, as in "logs":[5], makes the list bad.
            top_[index(in_ == In::cards ? Field::cards : Field::logs)] = Status::bad;
            return true;
        }
        const Field f = field_;
        field_ = Field::unknown;
        if (f == Field::unknown) return true;
        if (kind == Kind::null) {
            // mark() takes the field from field_, so the pending key is put back before the call.
            field_ = f;
            mark(Status::null);
            // Null counts as the last value of a repeated key: "store_id":"a" followed by
            // "store_id":null leaves none. A required field needs no clearing, since its null
            // status already fails the record.
            if (in_ == In::top && f == Field::storeId) reply_.storeId.reset();
            if (in_ == In::card) clearOptional(f);
            return true;
        }
        field_ = f;
        // On a wrong type the field keeps what it held, but the bad status rejects the record
        // unless the key comes again with a fitting value.
        mark(store(f, kind) ? Status::ok : Status::bad);
        field_ = Field::unknown;
        return true;
    }

    void clearOptional(Field f) {
        switch (f) {
        case Field::am:
            card_.am.reset();
            break;
        case Field::gloss:
            card_.gloss.reset();
            break;
        case Field::source:
            card_.source.reset();
            break;
        case Field::state:
            card_.state.reset();
            break;
        default:
            break;
        }
    }

    // Stores a value of the pending field; false when it is not of the field's type.
    bool store(Field f, Kind kind) {
        auto text = [&](std::string& into) {
            if (kind != Kind::text) return false;
            into = *text_;
            return true;
        };
        auto optionalText = [&](std::optional<std::string>& into) {
            if (kind != Kind::text) return false;
            into = *text_;
            return true;
        };
        auto integer = [&](std::int64_t& into) {
            // For an integer field, 2.5 or a number beyond 64 bits is as wrong as a text; nothing
            // is rounded or clamped.
            if (kind != Kind::number || !integerOk_) return false;
            into = integer_;
            return true;
        };
        auto number = [&](double& into) {
            if (kind != Kind::number) return false;
            into = number_;
            return true;
        };
        // One switch per kind of object: with the shared numbers, a single switch would have
        // duplicate case labels.
        if (in_ == In::top) {
            switch (f) {
            case Field::now:
                return integer(reply_.now);
            case Field::storeId:
                return optionalText(reply_.storeId);
            default:
                return false; // "cards" and "logs" must be arrays
            }
        }
        if (in_ == In::card) {
            switch (f) {
            case Field::uid:
                return text(card_.uid);
            case Field::front:
                return text(card_.front);
            case Field::am:
                return optionalText(card_.am);
            case Field::gloss:
                return optionalText(card_.gloss);
            case Field::source:
                return optionalText(card_.source);
            case Field::stability:
                return number(card_.stability);
            case Field::difficulty:
                return number(card_.difficulty);
            case Field::reps:
                return integer(card_.reps);
            case Field::lapses:
                return integer(card_.lapses);
            case Field::state:
                return optionalText(card_.state);
            case Field::due:
                return integer(card_.due);
            case Field::lastDay:
                return integer(card_.lastDay);
            case Field::suspended:
                return integer(card_.suspended);
            case Field::updatedAt:
                return integer(card_.updatedAt);
            default:
                return false;
            }
        }
        switch (f) {
        case Field::logId:
            return text(log_.logId);
        case Field::cardUid:
            return text(log_.cardUid);
        case Field::ts:
            return integer(log_.ts);
        case Field::day:
            return integer(log_.day);
        case Field::rating:
            return integer(log_.rating);
        case Field::elapsed:
            return integer(log_.elapsed);
        case Field::interval:
            return integer(log_.interval);
        default:
            return false;
        }
    }

    // Both unset and null fail here, so a missing required key and a null one are treated alike.
    bool required(const std::array<Status, 14>& s, std::initializer_list<Field> fields) const {
        for (Field f : fields)
            if (s[index(f)] != Status::ok) return false;
        return true;
    }
    // Covers the optional fields, which required() is not asked about: they may be unset or null,
    // but a value of the wrong type still rejects the record.
    bool noneBad(const std::array<Status, 14>& s) const {
        for (Status x : s)
            if (x == Status::bad) return false;
        return true;
    }
    // The four texts left out of this list, am, gloss, source and state, are the optional ones.
    bool cardComplete() const {
        return noneBad(record_) &&
               required(record_, {Field::uid, Field::front, Field::stability, Field::difficulty,
                                  Field::reps, Field::lapses, Field::due, Field::lastDay,
                                  Field::suspended, Field::updatedAt});
    }
    bool logComplete() const {
        return noneBad(record_) &&
               required(record_, {Field::logId, Field::cardUid, Field::ts, Field::day,
                                  Field::rating, Field::elapsed, Field::interval});
    }
    // "store_id" may be missing or null; the two lists must be present even when they are empty.
    bool topComplete() const {
        return noneBad(top_) && required(top_, {Field::now, Field::cards, Field::logs});
    }

    In in_ = In::nothing;
    Field field_ = Field::unknown; // the key whose value comes next
    int skip_ = 0;                 // depth inside a value that is ignored
    // Sized for the largest kind, a card with 14 fields; the outer object uses 4 entries and a log
    // 7. A new card field needs a larger array here and in the helpers that take it.
    std::array<Status, 14> top_{};
    std::array<Status, 14> record_{};
    SyncResponse reply_;
    SyncCard card_;
    SyncLog log_;
    // The scalar being handed over.
    const std::string* text_ = nullptr;
    std::int64_t integer_ = 0;
    bool integerOk_ = false;
    double number_ = 0;
};

} // namespace

std::optional<std::string> encodeSyncRequest(const SyncRequest& request) {
    try {
        // Made an array explicitly, because a default Json is null and would be sent as null when
        // there are no cards.
        Json cards = Json::array();
        for (const auto& c : request.cards)
            cards.push_back(encodeCard(c));
        Json logs = Json::array();
        for (const auto& l : request.logs)
            logs.push_back(encodeLog(l));
        const Json body{{"device_id", request.deviceId},
                        {"since", request.since},
                        {"store_id", request.storeId},
                        {"cards", std::move(cards)},
                        {"logs", std::move(logs)}};
        return body.dump(); // throws on a text that is not UTF-8
    } catch (const Json::exception&) {
        // One text that is not UTF-8, in any card or log, lands here and gives up the whole
        // request.
        return std::nullopt;
    } catch (const wire::WireError&) {
        return std::nullopt;
    }
}

std::optional<SyncResponse> decodeSyncResponse(std::string_view body) {
    // A NUL byte can be nowhere in JSON text, and the parser would take it for the end.
    if (body.find('\0') != std::string_view::npos) return std::nullopt;
    ReplyReader reader;
    // Strict: anything after the reply but white space makes it unusable.
    if (!Json::sax_parse(body.begin(), body.end(), &reader, Json::input_format_t::json, true))
        return std::nullopt;
    return reader.take();
}

} // namespace vesko
