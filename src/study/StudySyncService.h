#pragma once
// Two-way study sync with the web service: one request sends the cards changed here and the
// review logs never sent, the reply's cards and logs are merged, and the cursors move. A failure
// of any kind changes nothing, so the next sync sends the same changes again.

#include <functional>

namespace vesko {

class StudyStore;
class WebClient;

class StudySyncService {
public:
    static StudySyncService& shared();

    // Defaults to WebClient::shared().
    StudySyncService() = default;
    void setClient(WebClient* client);

    // True from the start of a sync until its reply has been handled. The token is read
    // while it is set, so a sync asked for during that read is not started either.
    bool inFlight() const { return inFlight_; }

    // One sync with `store`, which must outlive it. `done` runs once when it is over, at once
    // when another sync is running, and after the token read when there is no token.
    void sync(StudyStore& store, std::function<void()> done = {});

private:
    WebClient& client() const;

    WebClient* client_ = nullptr;
    bool inFlight_ = false;
};

} // namespace vesko
