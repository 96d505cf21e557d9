// A separate X client for the selection tests: a window with a text field whose text is
// selected, the owner of clipboard contents, and a viewer of the clipboard from outside the
// process under test. Commands arrive on stdin, one a line; replies go to stdout.
//
//   field <text>           show the field with <text> (the rest of the line) selected and focused
//   deselect               keep the text, select nothing
//   own <bytes> <w> <h>    own the clipboard: text/plain of <bytes> bytes, a small text/html and,
//                          when w > 0, an image/png of w x h noise
//   primary <text>         own the PRIMARY selection (the highlight) with <text> (rest of line)
//   primary-bytes <bytes>  the same with text of <bytes> bytes
//   primary-image          own the PRIMARY selection with a small image/png only, no text
//   dump                   the clipboard as seen from here: one "<format>\t<size>\t<sha256>" line
//                          per content format, sorted, between "dump <n>" and "end"
//   quit
//
// "copied <steady-clock ns>" is printed whenever this process takes over the clipboard.

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCryptographicHash>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimer>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

void reply(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QByteArray patternText(qsizetype bytes) {
    const QByteArray unit = QStringLiteral("學生 漢字 text 0123456789\n").toUtf8();
    QByteArray text;
    text.reserve(bytes);
    while (text.size() + unit.size() <= bytes)
        text += unit;
    text += QByteArray(bytes - text.size(), 'x');
    return text;
}

QByteArray noisePng(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(42);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = random.generate() | 0xff000000u;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 100); // fastest compression: noise does not compress anyway
    return png;
}

// The selection protocol's own targets describe the owner (its timestamp, its list of targets),
// not the contents; they differ between any two owners and are left out.
bool isProtocolTarget(const QString& format) {
    return format == u"TARGETS" || format == u"MULTIPLE" || format == u"TIMESTAMP" ||
           format == u"SAVE_TARGETS";
}

// Focuses `window` now, whatever Qt believes: a window that lost the focus a moment ago still
// counts itself active for a while, and Qt's own request carries the last time this client saw,
// which the server ignores when another client took the focus since.
void takeFocus(QWidget& window) {
    if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
        xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_PARENT,
                            static_cast<xcb_window_t>(window.winId()), XCB_CURRENT_TIME);
        xcb_flush(x11->connection());
    }
}

void dump() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    QStringList lines;
    if (data) {
        for (const QString& format : data->formats()) {
            if (isProtocolTarget(format)) continue;
            const QByteArray bytes = data->data(format);
            lines << format + u'\t' + QString::number(bytes.size()) + u'\t' +
                         QString::fromLatin1(
                             QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        }
    }
    lines.sort();
    reply(QStringLiteral("dump %1").arg(lines.size()));
    for (const QString& line : lines)
        reply(line);
    reply(QStringLiteral("end"));
}

// The field copies on the copy key as any application does, but only to the clipboard: Qt's
// line edit would also make its selection the highlight (PRIMARY) on every key it handles, and
// the field plays an application whose selection only a copy reaches. The highlight is set by
// the commands alone.
class CopyToClipboardOnly final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        if (!static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) return false;
        auto* line = static_cast<QLineEdit*>(watched);
        if (line->hasSelectedText())
            QGuiApplication::clipboard()->setText(line->selectedText(), QClipboard::Clipboard);
        return true;
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLineEdit field;
    field.setWindowTitle(QStringLiteral("vesko test client"));
    field.resize(480, 60);
    CopyToClipboardOnly copyOnly;
    field.installEventFilter(&copyOnly);

    QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, [](QClipboard::Mode m) {
        if (m != QClipboard::Clipboard || !QGuiApplication::clipboard()->ownsClipboard()) return;
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        reply(QStringLiteral("copied %1")
                  .arg(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    });

    // Without a window manager activation is a plain input-focus request; repeat it until the
    // field really has the focus, then say so.
    QTimer focusWatch;
    focusWatch.setInterval(20);
    QObject::connect(&focusWatch, &QTimer::timeout, [&] {
        if (field.isActiveWindow() && field.hasFocus()) {
            focusWatch.stop();
            reply(QStringLiteral("ready"));
            return;
        }
        field.activateWindow();
        field.setFocus();
    });

    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const QString line = QString::fromStdString(pending.substr(0, end));
            pending.erase(0, end + 1);
            const QString command = line.section(u' ', 0, 0);
            if (command == u"field") {
                field.setText(line.mid(6));
                field.selectAll();
                // The first showing asks for the focus itself, once the window is mapped.
                const bool mapped = field.isVisible();
                field.show();
                field.raise();
                if (mapped) takeFocus(field);
                field.setFocus();
                focusWatch.start();
            } else if (command == u"deselect") {
                field.deselect();
                reply(QStringLiteral("ok"));
            } else if (command == u"own") {
                const QStringList parts = line.split(u' ');
                auto* data = new QMimeData;
                data->setData(QStringLiteral("text/plain"),
                              patternText(parts.value(1).toLongLong()));
                data->setData(QStringLiteral("text/html"),
                              QStringLiteral("<b>學生</b> rich").toUtf8());
                const int width = parts.value(2).toInt();
                if (width > 0)
                    data->setData(QStringLiteral("image/png"),
                                  noisePng(width, parts.value(3).toInt()));
                QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
                reply(QStringLiteral("owned"));
            } else if (command == u"primary" || command == u"primary-bytes") {
                auto* data = new QMimeData;
                data->setData(QStringLiteral("text/plain"),
                              command == u"primary"
                                  ? line.mid(8).toUtf8()
                                  : patternText(line.section(u' ', 1, 1).toLongLong()));
                QGuiApplication::clipboard()->setMimeData(data, QClipboard::Selection);
                reply(QStringLiteral("owned"));
            } else if (command == u"primary-image") {
                auto* data = new QMimeData;
                data->setData(QStringLiteral("image/png"), noisePng(8, 8));
                QGuiApplication::clipboard()->setMimeData(data, QClipboard::Selection);
                reply(QStringLiteral("owned"));
            } else if (command == u"dump") {
                dump();
            } else if (command == u"quit") {
                app.quit();
            }
        }
    });
    return app.exec();
}
