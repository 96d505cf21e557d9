// The curated lesson feed served at GET /api/study/lessons. The file is checked when the
// service starts against the format the app decodes (all or nothing), so a broken file
// stops the service instead of reaching every client as a feed they would throw away.
#pragma once

#include <string>

namespace vesko::service {

class LessonFeed {
public:
    // Reads and checks the file; throws std::runtime_error naming the first fault.
    static LessonFeed load(const std::string& path);
    // Checks a feed body; throws WireError naming the first fault.
    static LessonFeed fromJson(const std::string& body);

    const std::string& body() const { return body_; }
    std::size_t lessonCount() const { return lessons_; }

private:
    std::string body_;
    std::size_t lessons_ = 0;
};

} // namespace vesko::service
