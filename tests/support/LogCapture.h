#pragma once
// Takes what the application's log categories (vesko.*) would print while it lives, so that a
// test can read it; every other message goes on to the handler that was there before.
// `rules` are logging rules as QT_LOGGING_RULES takes them ("vesko.web=true"); without rules the
// categories keep their defaults, which is what a normal run sees. Rules that the environment
// sets (QT_LOGGING_RULES) come after these and win.

#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vesko::test {

class LogCapture {
public:
    // UTF-8, so that a failed comparison prints readably.
    struct Line {
        QtMsgType type;
        std::string category;
        std::string text;
    };

    explicit LogCapture(const QString& rules = {}) {
        std::lock_guard guard(lock());
        current() = this;
        previous_ = qInstallMessageHandler(&LogCapture::handle);
        if (!rules.isEmpty()) QLoggingCategory::setFilterRules(rules.split(u';').join(u'\n'));
    }
    ~LogCapture() {
        QLoggingCategory::setFilterRules(QString());
        std::lock_guard guard(lock());
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines of one category ("vesko.web"), or of all of them for an empty name.
    std::vector<Line> lines(std::string_view category = {}) const {
        std::lock_guard guard(lock());
        std::vector<Line> out;
        for (const Line& line : lines_)
            if (category.empty() || line.category == category) out.push_back(line);
        return out;
    }

    // Every captured line in one text, for a failure message.
    std::string text() const {
        std::string out;
        for (const Line& line : lines())
            out += line.category + ": " + line.text + "\n";
        return out;
    }

    // False when the environment sets logging rules of its own: then the defaults that a normal
    // run sees cannot be observed here.
    static bool defaultsInForce() {
        return !qEnvironmentVariableIsSet("QT_LOGGING_RULES") &&
               !qEnvironmentVariableIsSet("QT_LOGGING_CONF");
    }

private:
    static std::mutex& lock() {
        static std::mutex m;
        return m;
    }
    static LogCapture*& current() {
        static LogCapture* capture = nullptr;
        return capture;
    }

    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        QtMessageHandler forward = nullptr;
        {
            std::lock_guard guard(lock());
            LogCapture* self = current();
            if (self && context.category && std::strncmp(context.category, "vesko.", 6) == 0) {
                self->lines_.push_back({type, context.category, text.toStdString()});
                return;
            }
            forward = self ? self->previous_ : nullptr;
        }
        if (forward) forward(type, context, text);
    }

    QtMessageHandler previous_ = nullptr;
    std::vector<Line> lines_;
};

} // namespace vesko::test
