// Opening the study windows (the first time and again) and grading a card from the key press to
// the next card on screen, over a deck of 50,000 cards and a feed of 500 lessons. Offscreen,
// software scene graph: the figures are the program's own work, not the GPU's.

#include "core/Sqlite.h"
#include "platform/qt/QtKeyMonitor.h"
#include "study/StudyStore.h"
#include "ui/Localization.h"
#include "ui/StrokeDataScheme.h"
#include "ui/UiEngine.h"
#include "windows/LessonsWindowController.h"
#include "windows/ProfileWindowController.h"
#include "windows/QuizWindowController.h"
#include "windows/StudyViewModel.h"
#include "windows/StudyWindowController.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QSet>
#include <QTemporaryDir>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

using namespace vesko;

namespace {

constexpr int deckCards = 50000;
constexpr int feedLessons = 500;

struct Deck {
    QTemporaryDir dir;
    std::string path = dir.filePath(QStringLiteral("study.sqlite")).toStdString();
    std::unique_ptr<StudyStore> store;

    Deck() {
        store = std::make_unique<StudyStore>(path);
        // Fill the file directly in one transaction: a realistic large deck, most of it
        // reviewed and due, with long fronts and empty texts among the cards.
        std::string error;
        std::optional<sql::Connection> db =
            sql::Connection::open(path, sql::OpenMode::ReadWriteCreate, error);
        sql::Transaction tx(*db);
        sql::Statement ins(*db, "INSERT INTO card (uid, front, am, gloss, source, freq_rank, "
                                "added_day, stability, difficulty, reps, state, due, last_day) "
                                "VALUES (?,?,?,?, 'freq', ?, 0, 3.0, 5.0, ?, 'review', ?, 0)");
        for (int i = 0; i < deckCards; ++i) {
            std::string front = "字" + std::to_string(i);
            if (i % 97 == 0) { // a front of 40 characters
                front.clear();
                for (int k = 0; k < 40; ++k)
                    front += "龍";
            }
            const std::string am = i % 13 == 0 ? "" : "âm" + std::to_string(i % 3000);
            const std::string gloss = i % 7 == 0 ? "" : "nghĩa của chữ số " + std::to_string(i);
            ins.reset();
            const std::string uid = "char:" + std::to_string(i);
            ins.bind(1, std::string_view(uid))
                .bind(2, std::string_view(front))
                .bind(3, std::string_view(am))
                .bind(4, std::string_view(gloss))
                .bind(5, std::int64_t{i})
                .bind(6, std::int64_t{i % 5 == 0 ? 0 : 3})
                .bind(7, std::int64_t{1})
                .run();
        }
        tx.commit();
    }
};

Deck& deck() {
    static Deck d;
    return d;
}

std::vector<Lesson> feed() {
    std::vector<Lesson> lessons;
    for (int i = 0; i < feedLessons; ++i) {
        Lesson l;
        l.id = i;
        l.tier = i / 50;
        l.ord = i % 50;
        l.title = "Bài học số " + std::to_string(i);
        for (int k = 0; k < 20; ++k) {
            const std::string front = "課" + std::to_string(i) + "_" + std::to_string(k);
            l.items.push_back({"lesson:" + front, front, "âm", "nghĩa", std::nullopt});
        }
        lessons.push_back(std::move(l));
    }
    return lessons;
}

// Counts the frames every study window draws, from the moment its surface exists: a window
// shown for the first time may draw its first frame before show() returns.
class FrameProbe : public QObject {
public:
    FrameProbe() { QCoreApplication::instance()->installEventFilter(this); }
    long frames = 0;

    // Turns the event loop until a frame after `before` has been drawn (or two seconds passed).
    void waitPast(long before) {
        QElapsedTimer t;
        t.start();
        while (frames <= before && t.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PlatformSurface)
            if (auto* w = qobject_cast<QQuickWindow*>(watched); w && !watchedWindows_.contains(w)) {
                watchedWindows_.insert(w);
                QObject::connect(
                    w, &QQuickWindow::frameSwapped, this, [this] { ++frames; },
                    Qt::DirectConnection);
            }
        return false;
    }

private:
    QSet<QQuickWindow*> watchedWindows_;
};

FrameProbe& probe() {
    static FrameProbe* p = new FrameProbe;
    return *p;
}

// Asks the window for a new frame and waits until it has been drawn.
void waitForFrame(QQuickWindow* w) {
    const long before = probe().frames;
    w->update();
    probe().waitPast(before);
}

// The engine every window is made in; main's.
UiEngine* engine = nullptr;

template <class Controller, class... Args>
void openFirst(benchmark::State& state, std::unique_ptr<Controller>& keep, Args&&... args) {
    for (auto _ : state) {
        const long before = probe().frames;
        QElapsedTimer t;
        t.start();
        keep = std::make_unique<Controller>(*engine, *deck().store, std::forward<Args>(args)...);
        keep->show();
        probe().waitPast(before);
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
    }
}

template <class Controller> void openAgain(benchmark::State& state, Controller& c) {
    for (auto _ : state) {
        c.window()->close();
        QCoreApplication::processEvents();
        const long before = probe().frames;
        QElapsedTimer t;
        t.start();
        c.show();
        probe().waitPast(before);
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
    }
}

std::unique_ptr<StudyWindowController> study;
std::unique_ptr<QuizWindowController> quiz;
std::unique_ptr<ProfileWindowController> profile;
std::unique_ptr<LessonsWindowController> lessons;

LessonsViewModel::Fetch instantFeed() {
    static const std::vector<Lesson> all = feed();
    return [](std::function<void(LessonsViewModel::FeedResult)> done) { done({all, false}); };
}

// Never destroyed: the study window holds a monitor on it until the end of main.
KeyMonitor& keys() {
    static auto* k = new QtKeyMonitor;
    return *k;
}

void BM_StudyOpenFirst(benchmark::State& s) {
    openFirst(s, study, keys());
}
void BM_StudyOpenAgain(benchmark::State& s) {
    openAgain(s, *study);
}
void BM_QuizOpenFirst(benchmark::State& s) {
    openFirst(s, quiz);
}
void BM_QuizOpenAgain(benchmark::State& s) {
    openAgain(s, *quiz);
}
void BM_ProfileOpenFirst(benchmark::State& s) {
    openFirst(s, profile);
}
void BM_ProfileOpenAgain(benchmark::State& s) {
    openAgain(s, *profile);
}
void BM_LessonsOpenFirst(benchmark::State& s) {
    for (auto _ : s) {
        QElapsedTimer t;
        t.start();
        lessons = std::make_unique<LessonsWindowController>(*engine, *deck().store, instantFeed());
        lessons->show();
        // Until the 500 lessons are counted and the list is drawn.
        while (lessons->model()->loading())
            QCoreApplication::processEvents();
        waitForFrame(lessons->window());
        s.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
    }
}
void BM_LessonsOpenAgain(benchmark::State& s) {
    for (auto _ : s) {
        lessons->window()->close();
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        lessons->show();
        while (lessons->model()->loading())
            QCoreApplication::processEvents();
        waitForFrame(lessons->window());
        s.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
    }
}

// From the key press that grades the revealed card to the frame that shows the next one.
void BM_GradeKeyToNextCard(benchmark::State& s) {
    StudyViewModel* m = study->model();
    QQuickWindow* w = study->window();
    auto press = [&](int key) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, QString());
        QCoreApplication::sendEvent(w, &e);
    };
    for (auto _ : s) {
        if (!m->hasCard()) m->reload();
        if (!m->revealed()) {
            press(Qt::Key_Space);
            waitForFrame(w);
        }
        const long before = probe().frames;
        QElapsedTimer t;
        t.start();
        press(Qt::Key_3);
        probe().waitPast(before);
        s.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
    }
}

// The same grade without drawing: the model's and the store's share of the time above.
void BM_GradeModelOnly(benchmark::State& s) {
    StudyViewModel* m = study->model();
    for (auto _ : s) {
        s.PauseTiming();
        if (!m->hasCard()) m->reload();
        m->reveal();
        s.ResumeTiming();
        m->handle(StudyViewModel::key3, 0);
    }
}

// Where a grade's time goes: the three store calls it makes on the 50,000-card deck.
void BM_StoreGrade(benchmark::State& s) {
    std::vector<StudyCard> q = deck().store->queue();
    std::size_t i = 0;
    for (auto _ : s) {
        if (i >= q.size()) {
            s.PauseTiming();
            q = deck().store->queue();
            i = 0;
            s.ResumeTiming();
        }
        deck().store->grade(q[i++], Rating::good);
    }
}
void BM_StoreSummary(benchmark::State& s) {
    for (auto _ : s)
        benchmark::DoNotOptimize(deck().store->summary());
}
void BM_StoreDistractorReadings(benchmark::State& s) {
    for (auto _ : s)
        benchmark::DoNotOptimize(deck().store->distractorReadings("char:1", 4));
}

} // namespace

BENCHMARK(BM_StudyOpenFirst)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StudyOpenAgain)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GradeKeyToNextCard)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GradeModelOnly)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreGrade)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreSummary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreDistractorReadings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuizOpenFirst)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuizOpenAgain)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfileOpenFirst)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfileOpenAgain)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LessonsOpenFirst)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LessonsOpenAgain)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    // Settings, web storage and caches go to a folder of this run, never the user's own.
    QTemporaryDir home;
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(var, (home.path() + QLatin1Char('/') + QLatin1String(var)).toUtf8());
    // The study card's stroke-order view is a web view.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    vesko::StrokeDataScheme::registerScheme();
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    UiEngine ui(Localization::shared());
    engine = &ui;
    (void)deck(); // build the 50,000 cards before any timing
    (void)probe();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The windows go before the application object.
    lessons.reset();
    profile.reset();
    quiz.reset();
    study.reset();
    return 0;
}
