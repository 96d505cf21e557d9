/*
 * Loads the lesson file, checks it in full and keeps it as one JSON string ready to serve. load
 * reads the bytes and passes them to fromJson, which parses them, walks each lesson and its items,
 * and fills the feed only once all of them have passed. A fault travels up as a WireError, gaining
 * the lesson's position and then the file's path on the way.
 */
#include "LessonFeed.h"

#include "JsonFields.h"

#include <fstream>
#include <sstream>

namespace vesko::service {

using nlohmann::json;

namespace {

void checkItem(const json& value) {
    const json& o = requireObject(value, "an item");
    requireText(o, "uid");
    requireText(o, "front");
    optionalText(o, "am");
    optionalText(o, "gloss");
    optionalInteger(o, "ord");
}

void checkLesson(const json& value) {
    const json& o = requireObject(value, "a lesson");
    requireInteger(o, "id");
    optionalText(o, "slug");
    requireText(o, "title");
    optionalText(o, "han_label");
    optionalInteger(o, "tier");
    optionalInteger(o, "ord");
    optionalText(o, "kind");
    for (const json& item : requireArray(o, "items"))
        checkItem(item);
}

} // namespace

LessonFeed LessonFeed::fromJson(const std::string& body) {
    json root = parseBody(body);
    requireObject(root, "the feed");
    const json& lessons = requireArray(root, "lessons");
    std::size_t i = 0;
    for (const json& lesson : lessons) {
        try {
            checkLesson(lesson);
        } catch (const WireError& e) {
            // The position counts from 0: a second lesson without a title gives `lesson 1: missing
            // "title"`.
            throw WireError("lesson " + std::to_string(i) + ": " + e.what());
        }
        ++i;
    }
    LessonFeed feed;
    // Dumped from the parsed tree, so the file's layout is lost but keys that the checks don't
    // know are kept.
    feed.body_ = root.dump();
    feed.lessons_ = lessons.size();
    return feed;
}

LessonFeed LessonFeed::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read lessons file " + path);
    std::ostringstream text;
    text << in.rdbuf();
    try {
        return fromJson(text.str());
    } catch (const WireError& e) {
        throw std::runtime_error("lessons file " + path + ": " + e.what());
    }
}

} // namespace vesko::service
