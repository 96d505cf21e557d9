// Renders the settings window in its states to PNG files for review, offscreen:
//   settings_render OUTPUT_DIR
// Every state is reached through the model's own actions.

#include "app/SettingsModel.h"
#include "app/SettingsWindow.h"
#include "platform/fake/FakeInput.h"
#include "platform/fake/FakeKeyMonitor.h"
#include "platform/fake/FakeUserDefaults.h"
#include "ui/Localization.h"
#include "ui/UiEngine.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQuickView>
#include <QStandardPaths>
#include <QtQuickTest/quicktest.h>

#include <cstdio>
#include <cstdlib>

using namespace vesko;

// Exits with 2 for wrong usage, with 1 when the directory cannot be made or an image fails, and
// with 0 when all images were written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    // The final 0 keeps a value the caller has already exported. Both variables must be in place
    // before the application object and the first window, which read them.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_QUICK_BACKEND", "software", 0);
    // Points standard paths at test locations, away from the user's own settings.
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("."))) return 1;

    FakeUserDefaults defaults;
    Localization loc(defaults);
    FakeKeyMonitor keys;
    FakeKeyboardLayout layout;
    // Gives key code 2, the one pressed below, a character to display.
    layout.characters = {{2, QStringLiteral("d")}};
    FakeKeySynthesizer synthetic;
    UiEngine engine(loc);
    SettingsWindowController controller(engine, keys, layout, synthetic);

    int failures = 0;
    auto shoot = [&](const QString& name) {
        QQuickView* window = controller.window();
        // Waits for pending item layout, so that the grab does not catch the state before the
        // latest model change.
        QQuickTest::qWaitForPolish(window);
        const QImage image = window->grabWindow();
        const QString path = out.filePath(name + QStringLiteral(".png"));
        const bool saved = !image.isNull() && image.save(path);
        // A failed image is counted rather than ending the run, so the remaining states are still
        // attempted.
        failures += saved ? 0 : 1;
        std::printf("%s %s (%dx%d)\n", saved ? "wrote" : "FAILED", qPrintable(path), image.width(),
                    image.height());
    };

    controller.show(HotkeyCombo{});
    for (AppLanguage language : allAppLanguages) {
        loc.setLang(language);
        const QString lang = rawValue(language);
        SettingsModel& model = *controller.model();
        // The combination set in the previous language's round is still in the model, so each
        // round starts by going back to the default.
        model.restoreDefault();
        shoot(QStringLiteral("settings-idle-default-") + lang);
        model.setCombo({49, 0x1100}); // Ctrl+Super+Space: a wider combination than the default
        shoot(QStringLiteral("settings-idle-") + lang);
        model.changeShortcut();
        shoot(QStringLiteral("settings-recording-") + lang);
        // Pressed while the model is recording, with no modifiers given; the next image captures
        // the response.
        keys.press(2);
        shoot(QStringLiteral("settings-warning-") + lang);
        model.changeShortcut();
    }
    return failures == 0 ? 0 : 1;
}
