/*
 * Replays short keyboard histories through a fresh HotkeyPressFilter and compares which presses
 * count as triggers. Each history is a list of timed events that run() feeds in order, collecting
 * one bool per press; releases add nothing to the result. The table covers auto-repeat, lost
 * releases, reports that arrive out of order and wrapping server time.
 */
#include "platform/x11/HotkeyPressFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesko {
namespace {

// 'p' press, 'r' release with the grab, 'x' release seen by raw input, at the given server time;
// the expected triggers in order.
struct Event {
    char kind;
    // Milliseconds in 32 bits, so the value wraps to 0. The list gives the order of delivery,
    // which may differ from the order in time.
    std::uint32_t time;
};

std::vector<bool> run(const std::vector<Event>& events) {
    HotkeyPressFilter filter;
    std::vector<bool> triggers;
    for (const Event& e : events) {
        if (e.kind == 'p')
            triggers.push_back(filter.press(e.time));
        else if (e.kind == 'r')
            filter.release(e.time);
        else
            filter.releasedElsewhere(e.time);
    }
    return triggers;
}

TEST(HotkeyPressFilter, OneTriggerPerPhysicalPress) {
    struct Case {
        std::string name;
        std::vector<Event> events;
        std::vector<bool> triggers;
    };
    // Where {'x', 450} comes ahead of {'p', 400}, the release is later in time than that press, so
    // 800 triggers as well as 400. Where {'x', 800} comes first, 760 and 790 still belong to the
    // hold and stay silent. In the wrap case the unsigned difference 0x100 - 0xFFFFFF00 is 0x200,
    // or 512 ms, so the second press is a repeat.
    const std::vector<Case> cases{
        {"taps", {{'p', 100}, {'r', 180}, {'p', 400}, {'r', 450}}, {true, true}},
        {"held, detectable repeat",
         {{'p', 100}, {'p', 600}, {'p', 630}, {'p', 660}, {'r', 700}},
         {true, false, false, false}},
        {"held, repeat as release and press pairs",
         {{'p', 100}, {'r', 600}, {'p', 600}, {'r', 630}, {'p', 630}, {'r', 700}},
         {true, false, false}},
        {"release lost, pressed again much later", {{'p', 100}, {'p', 5100}}, {true, true}},
        {"press right after a real release", {{'p', 100}, {'r', 150}, {'p', 151}}, {true, true}},
        {"released where the grab no longer reached",
         {{'p', 100}, {'x', 220}, {'p', 400}},
         {true, true}},
        {"released in the millisecond of the press",
         {{'p', 100}, {'x', 100}, {'p', 400}},
         {true, true}},
        {"release reported before the press after it is handled",
         {{'p', 100}, {'x', 150}, {'x', 450}, {'p', 400}, {'p', 800}},
         {true, true, true}},
        {"held again after a release elsewhere",
         {{'p', 100}, {'x', 150}, {'p', 400}, {'p', 1060}, {'p', 1100}},
         {true, true, false, false}},
        {"release of a hold reported before its repeats are handled",
         {{'p', 100}, {'x', 800}, {'p', 760}, {'p', 790}, {'r', 800}, {'p', 1200}},
         {true, false, false, true}},
        {"an earlier release reported late changes nothing",
         {{'p', 100}, {'x', 150}, {'p', 400}, {'x', 120}, {'p', 1060}},
         {true, true, false}},
        {"server time wraps",
         {{'p', 0xFFFFFF00u}, {'p', 0x00000100u}, {'r', 0x200}},
         {true, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.events), c.triggers) << c.name;
}

} // namespace
} // namespace vesko
