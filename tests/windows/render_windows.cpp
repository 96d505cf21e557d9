// Renders the four study windows in their main states to PNG files, offscreen, for review:
//   xvfb-run -a windows_render OUTPUT_DIR [STROKE_DATA_BASE_URL]
// With the address of a running vesko-service the stroke-order page gets its data.
// Every state is reached through the models' own operations on a real study store.

#include "windows/LessonsViewModel.h"
#include "windows/LessonsWindowController.h"
#include "windows/ProfileModel.h"
#include "windows/ProfileWindowController.h"
#include "windows/QuizModel.h"
#include "windows/QuizWindowController.h"
#include "windows/StudyViewModel.h"
#include "windows/StudyWindowController.h"

#include "WindowsTestSupport.h"

#include "core/Text.h"
#include "platform/web/WebSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTimer>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <cstdio>
#include <functional>
#include <unistd.h>

using namespace vesko;
using vesko::testing::StoreFixture;

namespace {

// Walks the study, quiz, profile and lesson windows through their states and saves a picture of
// each one. main prepares the environment and the output folder, then calls the four render
// functions in turn. Each of them fills a store, opens a window controller over it, moves the
// model on and calls shoot, which lets the event loop run through settle before it grabs the
// window. outDir is shared by all pictures and has to be set before the first shoot. A picture
// that cannot be saved is reported on standard output and the run goes on.
QString outDir;

// Runs the event loop for at least the given time, so that bindings, animations and the web view
// catch up with the model. The 10 ms cap on one round brings the loop back to its clock even when
// events keep coming.
void settle(QQuickView* w, int ms = 150) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    (void)w;
}

// The wait comes before the grab because a change in the model reaches the screen only through the
// event loop. The file name is the given name with ".png" added, so two shots of the same name
// would overwrite each other.
void shoot(QQuickView* w, const QString& name, int waitMs = 150) {
    settle(w, waitMs);
    const QImage image = w->grabWindow();
    const QString path = QDir(outDir).filePath(name + QStringLiteral(".png"));
    std::printf("%s %s\n", image.save(path) ? "wrote" : "FAILED", qPrintable(path));
}

// Turns pairs of literals into the pairs of strings that addCards takes.
std::vector<std::pair<std::string, std::string>>
cards(std::initializer_list<std::pair<const char*, const char*>> list) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [f, a] : list)
        out.emplace_back(f, a);
    return out;
}

void renderStudy() {
    {
        // The fixture stands before the controller so that it is destroyed after it, and the store
        // outlives the window built on it. The braces give each scene a fixture of its own.
        StoreFixture f;
        f.addCards(
            cards({{"學", "học"}, {"習", "tập"}, {"時", "thời"}, {"之", "chi"}, {"而", "nhi"}}));
        StudyWindowController c(*f.store);
        c.show();
        shoot(c.window(), "study-choices");
        StudyViewModel* m = c.model();
        // Picking the card's own reading gives the right answer.
        m->pick(m->card()->am);
        // Time for the stroke page to fetch its data and animate.
        shoot(c.window(), "study-answer-right-stroke", 3000);
        m->grade(Rating::good);
        // Takes the first choice that differs from the right reading. The loop must stop there, as
        // one pick answers the card.
        for (const std::string& choice : m->choices())
            if (choice != m->card()->am) {
                m->pick(choice);
                break;
            }
        shoot(c.window(), "study-answer-wrong");
        // Grades what is left of the queue, beginning with the card just answered wrongly, until
        // no card remains and the finished page shows.
        while (m->hasCard()) {
            m->reveal();
            m->grade(Rating::good);
        }
        shoot(c.window(), "study-finished-done");
    }
    {
        StoreFixture f;
        std::string longFront;
        // Forty characters in a row without a space, so the layout cannot rely on a word break.
        for (int i = 0; i < 40; ++i)
            longFront += "龍";
        std::string longGloss;
        for (int i = 0; i < 30; ++i)
            longGloss += "một nghĩa rất dài ";
        // Goes to the store directly because addCards puts a prefix and the front into the gloss
        // and so cannot make an empty one. The three cards show a very long front, two characters
        // without reading or gloss, and three characters with both.
        f.store->addLessonCards({{"l:1", longFront, "long, lung, lũng", longGloss, std::nullopt},
                                 {"l:2", "學習", "", "", std::nullopt},
                                 {"l:3", "時之而", "thời chi nhi", "ba chữ", std::nullopt}});
        StudyWindowController c(*f.store);
        c.show();
        shoot(c.window(), "study-long-front-plain");
        c.model()->reveal();
        shoot(c.window(), "study-long-front-answer");
        // Moves on from the long card; the next two pictures count on l:2 being shown now.
        c.model()->grade(Rating::again);
        shoot(c.window(), "study-two-chars-empty-reading");
        c.model()->reveal();
        shoot(c.window(), "study-two-chars-empty-answer");
        c.model()->grade(Rating::good);
        c.model()->reveal();
        shoot(c.window(), "study-three-chars-answer");
    }
    {
        // An empty store reaches the finished page without any card graded, unlike the first
        // scene, where it follows a full queue.
        StoreFixture f;
        StudyWindowController c(*f.store);
        c.show();
        shoot(c.window(), "study-finished-nothing-due");
    }
}

void renderQuiz() {
    StoreFixture f;
    // Besides plain cards there are some with several readings and one with a two-character front.
    f.addCards(cards({{"學", "học"},
                      {"習", "tập"},
                      {"時", "thời"},
                      {"之", "chi"},
                      {"而", "nhi"},
                      {"化", "hóa, hoa"},
                      {"說", "thuyết, duyệt, thuế"},
                      {"不亦", "bất diệc"}}));
    QuizWindowController c(*f.store);
    c.show();
    shoot(c.window(), "quiz-picker");
    QuizModel* m = c.model();
    m->start(QuizMode::amFromHan);
    shoot(c.window(), "quiz-amFromHan");
    // Gives one wrong answer and stops, so that the feedback for it can be drawn.
    for (const std::string& o : m->current()->options)
        if (o != m->current()->answer) {
            m->choose(o);
            break;
        }
    shoot(c.window(), "quiz-amFromHan-wrong");
    // Stops on the last question without answering it: with 8 questions the body runs for index 0
    // to 6 and leaves index 7.
    while (m->index() + 1 < m->questionCount()) {
        m->choose(m->current()->answer);
        m->next();
    }
    // next() is held back until the picture is taken, since it would replace the feedback with the
    // result page.
    m->choose(m->current()->answer);
    shoot(c.window(), "quiz-last-right");
    m->next();
    shoot(c.window(), "quiz-result");
    // Leaves the result before the next mode starts.
    m->reset();
    m->start(QuizMode::hanFromAm);
    shoot(c.window(), "quiz-hanFromAm");
    m->reset();
    m->start(QuizMode::typeAm);
    shoot(c.window(), "quiz-typeAm");
    // Nothing has been typed, so this submits an empty answer, which gives the wrong-answer
    // picture.
    m->submitTyped();
    shoot(c.window(), "quiz-typeAm-wrong");

    // Long texts: a 40-character front, a long reading list and a long gloss.
    StoreFixture longs;
    std::string front;
    for (int i = 0; i < 40; ++i)
        front += "龍";
    std::string gloss;
    for (int i = 0; i < 20; ++i)
        gloss += "nghĩa dài ";
    // The fixed id "l:0" lets the loop below recognise the long card, and the three short ones
    // give the quiz other cards to draw on.
    longs.store->addLessonCards(
        {{"l:0", front, "long, lung, lũng, sủng, lông, một âm rất dài nữa", gloss, std::nullopt},
         {"l:1", "學", "học", "", std::nullopt},
         {"l:2", "習", "tập", "", std::nullopt},
         {"l:3", "時", "thời", "", std::nullopt}});
    QuizWindowController e(*longs.store);
    e.show();
    QuizModel* lm = e.model();
    for (QuizMode mode : allQuizModes) {
        lm->start(mode);
        // Answers its way forward until the long card is the current question, wherever the quiz
        // has placed it. This relies on the card being part of every round.
        while (lm->current()->card.uid != "l:0") {
            // Both ways of answering are called, so that the same loop serves the modes with
            // options and the one with typing.
            lm->choose(lm->current()->answer);
            lm->submitTyped();
            lm->next();
        }
        // The mode's own value ends the file name, which gives one picture per mode.
        shoot(e.window(), QStringLiteral("quiz-long-") + QString::fromUtf8(rawValue(mode).data()));
        // Finishes the round from the long card on, then reset() clears it for the next mode.
        while (lm->phase() == QuizModel::Phase::question) {
            lm->choose(lm->current()->answer);
            lm->submitTyped();
            lm->next();
        }
        lm->reset();
    }

    StoreFixture few;
    // A single card leaves nothing to build wrong options from.
    few.addCards(cards({{"學", "học"}}));
    QuizWindowController d(*few.store);
    d.show();
    d.model()->start(QuizMode::amFromHan);
    shoot(d.window(), "quiz-too-few");
}

void renderProfile() {
    {
        StoreFixture f;
        ProfileWindowController c(*f.store);
        c.show();
        shoot(c.window(), "profile-empty");
    }
    {
        StoreFixture f;
        ProfileWindowController c(*f.store);
        c.show();
        // Starts from the store's own figures, so that fields not set below and the size of the
        // heatmap stay valid.
        ProfileStats s = f.store->profileStats();
        s.displayName = "Nguyễn Thị Minh Khai với một cái tên rất dài để thử cắt chữ";
        s.xpTotal = 4710;
        s.level = 10;
        // 210 of a span of 1000 puts the level at 21 percent, and 35 points against a goal of 30
        // put today over its goal.
        s.xpIntoLevel = 210;
        s.xpLevelSpan = 1000;
        s.rankHan = "舉人";
        s.rankName = "Cử nhân";
        s.streak = 12;
        s.bestStreak = 31;
        s.xpToday = 35;
        s.dailyGoal = 30;
        s.freezeAvailable = 2;
        s.learned = 412;
        s.totalReviews = 123456;
        s.retention = 0.874;
        // Gives values from 0 to 12 that jump between neighbours: cells 0, 1, 2 and 3 get 0, 7, 1
        // and 8. The pattern repeats after 13 cells.
        for (std::size_t i = 0; i < s.heatmap.size(); ++i)
            s.heatmap[i] = static_cast<std::int64_t>((i * 7) % 13);
        s.earnedBadges = {"streak3", "streak7", "streak30", "learned100", "perfectDay", "nightOwl"};
        // Sets the figures on the model directly, so no long study history has to be played
        // through.
        c.model()->setStats(s);
        shoot(c.window(), "profile-busy");
        // The end of the page: the activity map and the badges.
        QQuickItem* scroll = nullptr;
        // Looks through the direct children of the root item only; scroll stays null if none has
        // that name.
        for (QQuickItem* child : c.window()->rootObject()->childItems())
            if (child->objectName() == QStringLiteral("scroll")) scroll = child;
        // Scrolls to the end: content 1500 high in a view of 600 is moved to 900. If the scroll
        // item or its content item is not found, the page stays where it is.
        if (auto* flick = scroll ? scroll->property("contentItem").value<QQuickItem*>() : nullptr)
            flick->setProperty("contentY",
                               flick->property("contentHeight").toReal() - flick->height());
        shoot(c.window(), "profile-busy-end");
    }
}

void renderLessons() {
    StoreFixture f;
    std::vector<Lesson> feed;
    // Builds a lesson of n items. A lesson with a kind gets two-character fronts, one without gets
    // single characters.
    auto lesson = [](std::int64_t id, std::optional<std::int64_t> tier, const std::string& title,
                     int n, std::optional<std::string> kind = std::nullopt) {
        Lesson l;
        l.id = id;
        l.tier = tier;
        l.title = title;
        l.kind = std::move(kind);
        const char* han = "一二三四五六七八九十百千萬億兆京垓秭穰溝";
        // The characters take several bytes each in UTF-8, so the text is split by character, not
        // indexed by byte. There are 20 of them, and the remainder below starts over when n is
        // larger.
        const std::vector<std::string> chars = text::characters(han);
        for (int i = 0; i < n; ++i) {
            const std::string front = l.kind
                                          ? chars[static_cast<std::size_t>(i) % chars.size()] + "人"
                                          : chars[static_cast<std::size_t>(i) % chars.size()];
            // The id joins lesson and position, as in "lesson:3:0", so the same front in two
            // lessons still makes two cards.
            l.items.push_back({"lesson:" + std::to_string(id) + ":" + std::to_string(i), front,
                               "số", "con số", std::nullopt});
        }
        return l;
    };
    feed.push_back(lesson(1, 0, "Số đếm", 10));
    feed.push_back(lesson(2, std::nullopt, "Bài không nhóm, không chữ", 0));
    feed.push_back(
        lesson(3, 1, "Từ ghép với một tiêu đề rất dài cần xuống dòng cho vừa khung", 20, "term"));
    feed.push_back(lesson(4, 1, "Hai mươi chữ", 20));
    feed.push_back(lesson(5, 2, "Nhóm hai", 5));
    // Two of the ten items of lesson 1 and, on the next line, all five of lesson 5 become cards.
    // The list then shows lessons that are partly, fully and not yet added.
    f.store->addLessonCards({feed[0].items[0], feed[0].items[1]});
    f.store->addLessonCards(feed[4].items);

    std::function<void(LessonsViewModel::FeedResult)> pending;
    // The feed function loads nothing and only keeps the callback, so the window stays in its
    // loading state until pending is called.
    LessonsWindowController c(*f.store, [&](auto done) { pending = std::move(done); });
    c.show();
    shoot(c.window(), "lessons-loading");
    pending({feed, false});
    shoot(c.window(), "lessons-list");
    // Cleared so that the call below can use only the callback of the second show(). Had that
    // asked for no feed, calling the empty function would throw instead of answering the old
    // request.
    pending = nullptr;
    c.show();
    settle(c.window());
    // No lessons and the flag set to true: the failed load.
    pending({{}, true});
    shoot(c.window(), "lessons-empty-failed");

    std::vector<Lesson> many;
    // Whole-number division puts 100 lessons into each of the tiers 0 to 4; lesson 250 lands in
    // tier 2.
    for (int i = 0; i < 500; ++i)
        many.push_back(lesson(i, i / 100, "Bài " + std::to_string(i), 20));
    c.show();
    settle(c.window());
    pending({many, false});
    shoot(c.window(), "lessons-500");
}

} // namespace

int main(int argc, char** argv) {
    // Under an X server (xvfb-run) the stroke-order page draws; offscreen it stays empty.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    // Settings, web storage and caches go to a folder of this run, never the user's own.
    QTemporaryDir home;
    // Set before the application and the settings exist, because Qt works out its folders from
    // these variables. The folder is deleted when home goes out of scope at the end of main.
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(var, (home.path() + QLatin1Char('/') + QLatin1String(var)).toUtf8());
    // The study card's stroke-order view is a web view.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    // Chromium does not start as root with its sandbox on, which is the usual case in a container.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Has to come before the application object is constructed.
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    if (argc > 2)
        WebSettings::userSettings().setValue(QLatin1String(WebSettings::strokeDataBaseURLKey),
                                             QString::fromLocal8Bit(argv[2]));
    // Saving an image does not create missing folders.
    QDir().mkpath(outDir);
    renderStudy();
    renderQuiz();
    renderProfile();
    renderLessons();
    return 0;
}
