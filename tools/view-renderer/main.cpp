// vesko-view-renderer: renders the application's views in chosen states to PNG files, for
// review. Run it under Xvfb so that the stroke-order pages draw:
//
//     xvfb-run -a build/tools/view-renderer/vesko-view-renderer --out /tmp/views
//
// Options: --out DIR (default ./views), --only NAME[,NAME…], --list, --stroke-wait MS (time
// the stroke animation runs after its data arrived; default 2500).

#include "Scene.h"
#include "ViewSupport.h"

#include "core/DictionaryStore.h"
#include "core/LookupService.h"
#include "platform/ResourceDir.h"
#include "platform/qt/QtClipboard.h"
#include "popup/KeyablePanel.h"
#include "popup/PopupController.h"
#include "ui/Localization.h"
#include "ui/StrokeDataScheme.h"
#include "ui/UiEngine.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QScreen>
#include <QTemporaryDir>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

using namespace vesko;

namespace {

void setDefaultEnvironment(const QByteArray& name, const QByteArray& value) {
    if (qEnvironmentVariableIsEmpty(name.constData())) qputenv(name.constData(), value);
}

// Every group's scenes, in the order they are rendered. A new group of views adds its list
// here (and its source file to CMakeLists.txt).
std::vector<Scene> allScenes() {
    std::vector<Scene> scenes;
    for (std::vector<Scene> group : {popupScenes(), windowScenes()})
        for (Scene& s : group)
            scenes.push_back(std::move(s));
    return scenes;
}

} // namespace

int main(int argc, char** argv) {
    // The renderer never touches the user's own settings: they live in a folder of its own.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    setDefaultEnvironment("QT_QPA_PLATFORM",
                          qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    setDefaultEnvironment("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    if (geteuid() == 0) setDefaultEnvironment("QTWEBENGINE_DISABLE_SANDBOX", "1");

    vesko::StrokeDataScheme::registerScheme();
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("vesko-view-renderer"));

    QCommandLineParser cli;
    cli.addHelpOption();
    cli.addOption({QStringLiteral("out"), QStringLiteral("Folder for the PNG files."),
                   QStringLiteral("dir"), QStringLiteral("views")});
    cli.addOption({QStringLiteral("only"), QStringLiteral("Comma-separated scene names."),
                   QStringLiteral("names")});
    cli.addOption({QStringLiteral("list"), QStringLiteral("List the scenes and exit.")});
    cli.addOption({QStringLiteral("stroke-wait"),
                   QStringLiteral("Milliseconds the stroke animation runs before the picture."),
                   QStringLiteral("ms"), QStringLiteral("2500")});
    cli.process(app);

    std::vector<Scene> scenes = allScenes();
    if (cli.isSet(QStringLiteral("list"))) {
        for (const Scene& s : scenes)
            std::printf("%s\n", qPrintable(s.name));
        return 0;
    }
    const QStringList only = cli.value(QStringLiteral("only")).split(u',', Qt::SkipEmptyParts);
    const int strokeWait = cli.value(QStringLiteral("stroke-wait")).toInt();

    const QString dictPath = resourcePath(QStringLiteral("dict.sqlite"));
    if (dictPath.isEmpty()) {
        std::fprintf(stderr, "dict.sqlite not found in %s\n", qPrintable(resourceDir()));
        return 1;
    }
    auto dict = std::make_shared<const DictionaryStore>(dictPath.toStdString());
    LookupService lookup(dict, nullptr);

    // The stroke pages draw with the stroke data among the resources, as they do for a user
    // who has not set an address of their own.

    // The process's language, stored in the folder of its own above.
    UiEngine engine(Localization::shared());
    QtClipboard clipboard(QGuiApplication::clipboard());
    PopupController popup(engine, clipboard);
    // The panel opens by the screen's top-left corner, where there is room for any card.
    popup.pointerPosition = [] {
        const QScreen* s = QGuiApplication::primaryScreen();
        return s ? QPointF(s->availableGeometry().topLeft()) : QPointF();
    };
    SceneContext ctx{engine, popup, &lookup};

    const QString outDir = cli.value(QStringLiteral("out"));
    QDir().mkpath(outDir);
    int failures = 0;
    for (const Scene& scene : scenes) {
        if (!only.isEmpty() && !only.contains(scene.name)) continue;
        QQuickWindow* window = scene.show(ctx);
        if (!window || !waitForFrame(*window)) {
            std::fprintf(stderr, "%s: no window drawn\n", qPrintable(scene.name));
            ++failures;
            continue;
        }
        if (scene.waitsForStrokes) {
            for (QQuickItem* view : findItems(window->contentItem(), "strokeOrderView")) {
                const QString state =
                    waitForStrokePage(view->property("webView").value<QObject*>(), 15000);
                std::printf("%s: stroke page %s\n", qPrintable(scene.name), qPrintable(state));
            }
            turnEventLoop(strokeWait);
        } else {
            turnEventLoop(200);
        }
        const QImage picture = window->grabWindow();
        const QString file = QDir(outDir).filePath(scene.name + QStringLiteral(".png"));
        if (picture.isNull() || !picture.save(file)) {
            std::fprintf(stderr, "%s: cannot save %s\n", qPrintable(scene.name), qPrintable(file));
            ++failures;
            continue;
        }
        std::printf("%s: %dx%d -> %s\n", qPrintable(scene.name), picture.width(), picture.height(),
                    qPrintable(file));
        popup.close();
        turnEventLoop(50);
    }
    return failures == 0 ? 0 : 1;
}
