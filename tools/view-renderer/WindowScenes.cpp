// The study windows' scenes: the study, quiz, profile and lessons windows in their main states,
// each over a fresh study store, every state reached through the models' own operations.

#include "Scene.h"
#include "ViewSupport.h"

#include "core/Text.h"
#include "platform/qt/QtKeyMonitor.h"
#include "study/StudyStore.h"
#include "windows/LessonsWindowController.h"
#include "windows/ProfileModel.h"
#include "windows/ProfileWindowController.h"
#include "windows/QuizModel.h"
#include "windows/QuizWindowController.h"
#include "windows/StudyViewModel.h"
#include "windows/StudyWindowController.h"

#include <QQuickItem>
#include <QTemporaryDir>

#include <memory>

namespace vesko {

namespace {

// One scene's store and window; the previous scene's window closes when the next one opens.
struct Stage {
    explicit Stage(UiEngine& e) : engine(e) {}
    UiEngine& engine;
    // Members are destroyed from last to first, so the directory is removed only after the store
    // with its database file in it has gone.
    QTemporaryDir dir;
    QtKeyMonitor keys; // before the study window, which removes its monitor when it goes
    // The window controllers below are given a reference to this store, so it must stay declared
    // before them and outlive them.
    std::unique_ptr<StudyStore> store;
    std::unique_ptr<StudyWindowController> study;
    std::unique_ptr<QuizWindowController> quiz;
    std::unique_ptr<ProfileWindowController> profile;
    std::unique_ptr<LessonsWindowController> lessons;
    // The completion handed over by the lessons window, kept so that a scene can answer later.
    // Empty until the window asks for its feed.
    std::function<void(LessonsViewModel::FeedResult)> pendingFeed;
};

// Kept to the end of the process, like the application's windows: destroying them at exit
// would come after the application object and its display connection are gone.
std::unique_ptr<Stage>& current() {
    static auto* stage = new std::unique_ptr<Stage>();
    return *stage;
}

Stage& freshStage(SceneContext& ctx) {
    // Destroys the old stage first. The assignment alone would build the new stage while the old
    // windows still existed. A window returned by an earlier scene is gone after this line, so its
    // picture must be taken before the next scene is shown.
    current().reset();
    current() = std::make_unique<Stage>(ctx.engine);
    Stage& s = *current();
    // The file lies in the stage's own new directory, so each scene starts with no cards and no
    // review history.
    s.store =
        std::make_unique<StudyStore>(s.dir.filePath(QStringLiteral("study.sqlite")).toStdString());
    return s;
}

// Turns each pair into a full lesson item: {"學", "học"} gets the uid "char:學" and the meaning
// "nghĩa 學". The uid comes from the front alone, so the fronts in one deck should differ.
void addCards(Stage& s, std::initializer_list<std::pair<const char*, const char*>> cards) {
    std::vector<LessonItem> items;
    for (const auto& [front, am] : cards)
        items.push_back(
            {std::string("char:") + front, front, am, std::string("nghĩa ") + front, std::nullopt});
    s.store->addLessonCards(items);
}

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Needs s.store to be set, and normally filled, before the call. The controller is kept in the
// stage so that the window outlives the scene function.
StudyWindowController& openStudy(Stage& s) {
    s.study = std::make_unique<StudyWindowController>(s.engine, *s.store, s.keys);
    s.study->show();
    return *s.study;
}

QuizModel& openQuiz(Stage& s) {
    s.quiz = std::make_unique<QuizWindowController>(s.engine, *s.store);
    s.quiz->show();
    return *s.quiz->model();
}

// Needs a current card. Picks the first choice that differs from the card's reading and returns at
// once, so one answer is given; when no choice differs, nothing is picked.
void pickWrong(StudyViewModel& m) {
    for (const std::string& c : m.choices())
        if (c != m.card()->am) {
            m.pick(c);
            return;
        }
}

// Serves both kinds of question. It tries the answer as a choice first, and if the question still
// counts as unanswered, types the same text and submits it. Needs a current question.
void answerRight(QuizModel& m) {
    m.choose(m.current()->answer);
    if (!m.answered()) {
        m.setTyped(QString::fromStdString(m.current()->answer));
        m.submitTyped();
    }
}

// Chooses the first option that is not the answer. A question without such an option falls through
// to submitting the typed field as it stands.
void answerWrong(QuizModel& m) {
    for (const std::string& o : m.current()->options)
        if (o != m.current()->answer) {
            m.choose(o);
            return;
        }
    m.submitTyped();
}

// The order inside is fixed: a fresh store, then the deck, then the window, then the state. The
// window thus opens on a filled store, and the state function works on the model of a window
// already shown. Both functions are captured by value, as the scene runs later.
Scene studyScene(QString name, std::function<void(Stage&, StudyViewModel&)> state,
                 std::function<void(Stage&)> deck, bool strokes = false) {
    return {std::move(name),
            [state, deck](SceneContext& ctx) -> QQuickWindow* {
                Stage& s = freshStage(ctx);
                deck(s);
                StudyWindowController& c = openStudy(s);
                state(s, *c.model());
                return c.window();
            },
            strokes};
}

void fiveCards(Stage& s) {
    addCards(s, {{"學", "học"}, {"習", "tập"}, {"時", "thời"}, {"之", "chi"}, {"而", "nhi"}});
}

// The order of these cards matters, because scenes reach the second and third by grading the ones
// before. The first has a front of 40 characters and a long meaning, the second an empty reading
// and meaning, the third three characters.
void longCards(Stage& s) {
    s.store->addLessonCards({{"l:1", repeated("龍", 40), "long, lung, lũng",
                              repeated("một nghĩa rất dài ", 30), std::nullopt},
                             {"l:2", "學習", "", "", std::nullopt},
                             {"l:3", "時之而", "thời chi nhi", "ba chữ", std::nullopt}});
}

// Follows the same steps as studyScene(), but the state function gets only the quiz model, and no
// quiz scene waits for strokes.
Scene quizScene(QString name, std::function<void(QuizModel&)> state,
                std::function<void(Stage&)> deck) {
    return {std::move(name), [state, deck](SceneContext& ctx) -> QQuickWindow* {
                Stage& s = freshStage(ctx);
                deck(s);
                QuizModel& m = openQuiz(s);
                state(m);
                return s.quiz->window();
            }};
}

// Mixes plain cards with readings that list two or three alternatives after commas, and ends with
// a front of two characters.
void quizCards(Stage& s) {
    addCards(s, {{"學", "học"},
                 {"習", "tập"},
                 {"時", "thời"},
                 {"之", "chi"},
                 {"而", "nhi"},
                 {"化", "hóa, hoa"},
                 {"說", "thuyết, duyệt, thuế"},
                 {"不亦", "bất diệc"}});
}

// The uid "l:0" is what toLongCard() looks for, so the two must change together. The other three
// cards have short texts and empty meanings.
void longQuizCards(Stage& s) {
    s.store->addLessonCards(
        {{"l:0", repeated("龍", 40), "long, lung, lũng, sủng, lông, một âm rất dài nữa",
          repeated("nghĩa dài ", 20), std::nullopt},
         {"l:1", "學", "học", "", std::nullopt},
         {"l:2", "習", "tập", "", std::nullopt},
         {"l:3", "時", "thời", "", std::nullopt}});
}

// Walks the quiz to the question on the long card.
void toLongCard(QuizModel& m, QuizMode mode) {
    m.start(mode);
    // Answers every question before the long card correctly: if it comes third, two right answers
    // are given first. The test of current() ends the walk when no question is left, so a quiz
    // without the long card does not loop for ever.
    while (m.current() && m.current()->card.uid != "l:0") {
        answerRight(m);
        m.next();
    }
}

ProfileStats busyStats(StudyStore& store) {
    // Starts from the store's real figures, so fields not set below keep the values of an empty
    // store. The result is only handed to the model and never written back.
    ProfileStats s = store.profileStats();
    s.displayName = "Nguyễn Thị Minh Khai với một cái tên rất dài để thử cắt chữ";
    // These figures have to agree with each other: 4710 in total less 210 within the level puts
    // the start of level 10 at 4500, and 210 of 1000 fills 21 % of the level. Today's 35 lies
    // above the goal of 30.
    s.xpTotal = 4710;
    s.level = 10;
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
    for (std::size_t i = 0; i < s.heatmap.size(); ++i)
        s.heatmap[i] = static_cast<std::int64_t>((i * 7) % 13);
    s.earnedBadges = {"streak3", "streak7", "streak30", "learned100", "perfectDay", "nightOwl"};
    return s;
}

Scene profileScene(QString name, bool busy, bool scrolledToEnd) {
    return {std::move(name), [busy, scrolledToEnd](SceneContext& ctx) -> QQuickWindow* {
                Stage& s = freshStage(ctx);
                s.profile = std::make_unique<ProfileWindowController>(s.engine, *s.store);
                s.profile->show();
                // Set after show(), so the sample figures replace those the window opened with.
                if (busy) s.profile->model()->setStats(busyStats(*s.store));
                if (scrolledToEnd) {
                    // The page's height is known once it has been laid out and drawn.
                    (void)waitForFrame(*s.profile->window());
                    QQuickItem* root = s.profile->window()->rootObject();
                    QQuickItem* scroll = root ? root->findChild<QQuickItem*>("scroll") : nullptr;
                    // Each step down to the flickable may give null, and then the page simply
                    // stays at its top. The end position is the content height less the visible
                    // height: 1500 of content in a view of 600 gives 900.
                    if (auto* flick =
                            scroll ? scroll->property("contentItem").value<QQuickItem*>() : nullptr)
                        flick->setProperty("contentY", flick->property("contentHeight").toReal() -
                                                           flick->height());
                }
                return s.profile->window();
            }};
}

// Makes a lesson with any number of items from a list of 20 characters, starting over when it runs
// out. The uid is built from the lesson id and the item's position, such as "lesson:3:0", so
// repeated characters still make separate items.
Lesson lessonOf(std::int64_t id, std::optional<std::int64_t> tier, const std::string& title,
                int items, std::optional<std::string> kind = std::nullopt) {
    static const std::vector<std::string> han =
        text::characters("一二三四五六七八九十百千萬億兆京垓秭穰溝");
    Lesson l;
    l.id = id;
    l.tier = tier;
    l.title = title;
    // kind is moved away here, so the loop below has to ask l.kind. When it is set, each front
    // gains a second character: 一 becomes 一人.
    l.kind = std::move(kind);
    for (int i = 0; i < items; ++i) {
        const std::string& ch = han[static_cast<std::size_t>(i) % han.size()];
        l.items.push_back({"lesson:" + std::to_string(id) + ":" + std::to_string(i),
                           l.kind ? ch + "人" : ch, "số", "con số", std::nullopt});
    }
    return l;
}

// The positions in this list matter, as lessons-list picks the first and the fifth lesson by
// index. Between them the lessons cover three tiers, no tier, no items, a long title and a lesson
// with a kind.
std::vector<Lesson> sampleFeed() {
    return {
        lessonOf(1, 0, "Số đếm", 10), lessonOf(2, std::nullopt, "Bài không nhóm, không chữ", 0),
        lessonOf(3, 1, "Từ ghép với một tiêu đề rất dài cần xuống dòng cho vừa khung", 20, "term"),
        lessonOf(4, 1, "Hai mươi chữ", 20), lessonOf(5, 2, "Nhóm hai", 5)};
}

// The lessons window with a feed that answers when the scene says so (or never).
Scene lessonsScene(QString name, std::function<void(Stage&)> answer) {
    return {std::move(name), [answer](SceneContext& ctx) -> QQuickWindow* {
                Stage& s = freshStage(ctx);
                // The loader answers nothing itself; it only stores the completion. It refers to
                // the stage, which owns the controller and so outlives it.
                s.lessons = std::make_unique<LessonsWindowController>(
                    s.engine, *s.store, [&s](auto done) { s.pendingFeed = std::move(done); });
                s.lessons->show();
                turnEventLoop(20); // the load starts once the window is up
                // The answer functions test pendingFeed before calling it, because the window may
                // not have asked for its feed within the 20 ms.
                answer(s);
                return s.lessons->window();
            }};
}

} // namespace

std::vector<Scene> windowScenes() {
    std::vector<Scene> scenes;
    // A state function that leaves the window just as it opened.
    auto nothing = [](Stage&, StudyViewModel&) {};

    scenes.push_back(studyScene(QStringLiteral("study-choices"), nothing, fiveCards));
    // Gives the card's own reading as the pick, which makes it the right answer. The last argument
    // makes the picture wait for the stroke page.
    scenes.push_back(studyScene(
        QStringLiteral("study-answer-right-strokes"),
        [](Stage&, StudyViewModel& m) { m.pick(m.card()->am); }, fiveCards, true));
    // The first card is graded away, so the wrong pick is made on the card after it.
    scenes.push_back(studyScene(
        QStringLiteral("study-answer-wrong"),
        [](Stage&, StudyViewModel& m) {
            m.reveal();
            m.grade(Rating::good);
            pickWrong(m);
        },
        fiveCards));
    scenes.push_back(studyScene(
        QStringLiteral("study-finished-after-grades"),
        [](Stage&, StudyViewModel& m) {
            // Runs until no card is left, so it relies on a good grade taking a card out of the
            // session. A scheduling change that brought such cards straight back would keep this
            // loop going.
            while (m.hasCard()) {
                m.reveal();
                m.grade(Rating::good);
            }
        },
        fiveCards));
    scenes.push_back(
        studyScene(QStringLiteral("study-finished-nothing-due"), nothing, [](Stage&) {}));
    scenes.push_back(studyScene(QStringLiteral("study-long-front"), nothing, longCards));
    scenes.push_back(studyScene(
        QStringLiteral("study-long-front-answer"), [](Stage&, StudyViewModel& m) { m.reveal(); },
        longCards));
    // Grades the long card as again and reveals the next. The scene shows the card with the empty
    // reading only as long as a failed card does not come back at once.
    scenes.push_back(studyScene(
        QStringLiteral("study-two-chars-empty-reading-answer"),
        [](Stage&, StudyViewModel& m) {
            m.reveal();
            m.grade(Rating::again);
            m.reveal();
        },
        longCards));
    scenes.push_back(studyScene(
        QStringLiteral("study-three-chars-answer"),
        [](Stage&, StudyViewModel& m) {
            // Two good grades pass the long card and the one with the empty reading, so the last
            // reveal falls on the card with three characters.
            for (int i = 0; i < 2; ++i) {
                m.reveal();
                m.grade(Rating::good);
            }
            m.reveal();
        },
        longCards));

    scenes.push_back(quizScene(
        QStringLiteral("quiz-picker"), [](QuizModel&) {}, quizCards));
    scenes.push_back(quizScene(
        QStringLiteral("quiz-amFromHan"), [](QuizModel& m) { m.start(QuizMode::amFromHan); },
        quizCards));
    scenes.push_back(quizScene(
        QStringLiteral("quiz-amFromHan-wrong"),
        [](QuizModel& m) {
            m.start(QuizMode::amFromHan);
            answerWrong(m);
        },
        quizCards));
    scenes.push_back(quizScene(
        QStringLiteral("quiz-hanFromAm"), [](QuizModel& m) { m.start(QuizMode::hanFromAm); },
        quizCards));
    // Submits with nothing typed, which needs no knowledge of which card was asked.
    scenes.push_back(quizScene(
        QStringLiteral("quiz-typeAm-wrong"),
        [](QuizModel& m) {
            m.start(QuizMode::typeAm);
            m.submitTyped();
        },
        quizCards));
    scenes.push_back(quizScene(
        QStringLiteral("quiz-last-right"),
        [](QuizModel& m) {
            m.start(QuizMode::amFromHan);
            // Stops one short of the end: with 8 questions, indexes 0 to 6 are answered and
            // passed. The last is answered without next(), which keeps its answer on screen
            // instead of the result.
            while (m.index() + 1 < m.questionCount()) {
                answerRight(m);
                m.next();
            }
            answerRight(m);
        },
        quizCards));
    scenes.push_back(quizScene(
        QStringLiteral("quiz-result"),
        [](QuizModel& m) {
            m.start(QuizMode::amFromHan);
            for (int i = 0; m.phase() == QuizModel::Phase::question; ++i) {
                // Every fourth question is answered wrongly, so 8 questions would give 6 right and
                // 2 wrong. The loop ends when next() leaves the question phase.
                if (i % 4 == 3)
                    answerWrong(m);
                else
                    answerRight(m);
                m.next();
            }
        },
        quizCards));
    // With a single card in the store there are no other cards to draw wrong options from.
    scenes.push_back(quizScene(
        QStringLiteral("quiz-too-few"), [](QuizModel& m) { m.start(QuizMode::amFromHan); },
        [](Stage& s) {
            addCards(s, {{"學", "học"}});
        }));
    // One scene for each mode, so a mode added to allQuizModes gets its picture without a change
    // here. data() passes no length, so the text behind rawValue() must end with a null character.
    for (QuizMode mode : allQuizModes)
        scenes.push_back(quizScene(
            QStringLiteral("quiz-long-") + QString::fromUtf8(rawValue(mode).data()),
            [mode](QuizModel& m) { toLongCard(m, mode); }, longQuizCards));

    scenes.push_back(profileScene(QStringLiteral("profile-empty"), false, false));
    scenes.push_back(profileScene(QStringLiteral("profile-busy"), true, false));
    scenes.push_back(profileScene(QStringLiteral("profile-busy-end"), true, true));

    // Never calls the stored completion, so the window stays in its loading state.
    scenes.push_back(lessonsScene(QStringLiteral("lessons-loading"), [](Stage&) {}));
    scenes.push_back(lessonsScene(QStringLiteral("lessons-list"), [](Stage& s) {
        const std::vector<Lesson> feed = sampleFeed();
        // Cards go into the store before the feed is answered, so the list arrives with lessons in
        // different states: two of ten items added in the first, all five in the last, none in the
        // others.
        s.store->addLessonCards({feed[0].items[0], feed[0].items[1]});
        s.store->addLessonCards(feed[4].items);
        if (s.pendingFeed) s.pendingFeed({feed, false});
    }));
    // Sends an empty list with the second field true; the scenes that deliver lessons send false.
    scenes.push_back(lessonsScene(QStringLiteral("lessons-empty-failed"), [](Stage& s) {
        if (s.pendingFeed) s.pendingFeed({{}, true});
    }));
    scenes.push_back(lessonsScene(QStringLiteral("lessons-500"), [](Stage& s) {
        std::vector<Lesson> many;
        for (int i = 0; i < 500; ++i)
            many.push_back(lessonOf(i, i / 100, "Bài " + std::to_string(i), 20));
        if (s.pendingFeed) s.pendingFeed({many, false});
    }));
    return scenes;
}

} // namespace vesko
