#pragma once
// A network access manager that notes every request at the moment it is made, so a test can
// tell "nothing was sent" without waiting for a server.

#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <vector>

namespace vesko::test {

class RecordingManager : public QNetworkAccessManager {
public:
    struct Made {
        Operation operation;
        QNetworkRequest request;
    };
    std::vector<Made> made;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override {
        made.push_back({op, request});
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    }
};

} // namespace vesko::test
