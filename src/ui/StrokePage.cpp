/*
 * Builds the stroke pages by text replacement in constant HTML templates. page() reduces the side
 * to whole pixels, writes the data address and the character as JSON through scriptJson(), and
 * returns the finished document. In the web view the template's script creates the writer, whose
 * loader requests the character's data and, on success, sets the flag that lets a click replay the
 * animation; a failed request shows the error line in place of the caption. Nothing is kept
 * between calls.
 */
#include "ui/StrokePage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace vesko {

namespace {

// Placeholders of the template: @S@ the side in pixels, @CH@ the character as a JSON array,
// @BASE@ the stroke data address as a JSON string.
constexpr const char* pageTemplate = R"HTML(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<style>
html, body {
  margin: 0; height: 100%; overflow: hidden; background: transparent;
  font: 13px Georgia, serif; color: #857a68;
}
body {
  display: flex; flex-direction: column; align-items: center; justify-content: center;
  gap: 10px;
}
#grid {
  position: relative; box-sizing: border-box; width: @S@px; height: @S@px;
  background: #fbf6e9; border: 1.5px solid #c9573f; border-radius: 6px;
  box-shadow: 0 1px 6px rgba(0, 0, 0, 0.12); cursor: pointer;
}
#grid .guide { position: absolute; pointer-events: none; }
#grid .vertical { left: 50%; top: 0; bottom: 0; border-left: 1px dashed #d8a99b; }
#grid .horizontal { top: 50%; left: 0; right: 0; border-top: 1px dashed #d8a99b; }
#grid svg.diagonals {
  position: absolute; left: 0; top: 0; width: 100%; height: 100%; pointer-events: none;
}
#target { position: absolute; left: 0; top: 0; width: 100%; height: 100%; }
#caption { font-style: italic; cursor: pointer; user-select: none; -webkit-user-select: none; }
#caption b { font-style: normal; font-weight: bold; color: #9e2b25; }
#error { display: none; color: #9e2b25; max-width: @S@px; text-align: center; }
</style>
</head>
<body>
<div id="grid">
  <div class="guide vertical"></div>
  <div class="guide horizontal"></div>
  <svg class="diagonals" viewBox="0 0 100 100" preserveAspectRatio="none">
    <line x1="0" y1="0" x2="100" y2="100" stroke="#e7cabf" stroke-width="0.6" stroke-dasharray="2 2"/>
    <line x1="100" y1="0" x2="0" y2="100" stroke="#e7cabf" stroke-width="0.6" stroke-dasharray="2 2"/>
  </svg>
  <div id="target"></div>
</div>
<div id="caption"><b>▷ Xem lại</b> nét viết</div>
<div id="error">Cần kết nối mạng để tải dữ liệu nét bút cho chữ này.</div>
<script src="hanzi-writer.min.js"></script>
<script>
var CH = @CH@;
var BASE = @BASE@;
var character = CH[0];
var ready = false;
var grid = document.getElementById('grid');
var caption = document.getElementById('caption');
var errorLine = document.getElementById('error');

function showFailure() {
  errorLine.style.display = 'block';
  caption.style.display = 'none';
}

var writer = HanziWriter.create('target', character, {
  width: @S@,
  height: @S@,
  padding: 14,
  showOutline: true,
  strokeColor: '#211c15',
  radicalColor: '#211c15',
  outlineColor: '#d8cbab',
  drawingColor: '#211c15',
  strokeAnimationSpeed: 0.9,
  delayBetweenStrokes: 400,
  // XMLHttpRequest, not fetch(): the application serves its own copy of the data under a scheme
  // of its own, and Qt WebEngine lets fetch() load http and https addresses only.
  charDataLoader: function (c, onLoad, onError) {
    function fail(reason) {
      ready = false;
      showFailure();
      onError(reason);
    }
    var request = new XMLHttpRequest();
    request.open('GET', BASE + '/npm/hanzi-writer-data@2.0/' + encodeURIComponent(c) + '.json');
    request.onload = function () {
      try {
        if (request.status < 200 || request.status > 299) {
          throw new Error('HTTP ' + request.status);
        }
        var data = JSON.parse(request.responseText);
        ready = true;
        onLoad(data);
      } catch (reason) {
        fail(reason);
      }
    };
    request.onerror = function () { fail(new Error('no answer')); };
    request.send();
  }
});

function play() {
  writer.animateCharacter({ onComplete: function () { writer.showCharacter(); } });
}

function replay() {
  if (!ready) { return; }
  writer.hideCharacter();
  play();
}

grid.addEventListener('click', replay);
caption.addEventListener('click', replay);
play();
</script>
</body>
</html>
)HTML";

// Needs no script and refers to no other resource, so it displays the same with an empty base
// address.
constexpr const char* offlineTemplate = R"HTML(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<style>
html, body { margin: 0; height: 100%; }
body {
  display: flex; align-items: center; justify-content: center;
  font: 14px Georgia, serif; color: #857a68;
}
</style>
</head>
<body>Thiếu thư viện nét bút.</body>
</html>
)HTML";

} // namespace

QString StrokePage::scriptJson(const QJsonValue& value) {
    // QJsonDocument holds only arrays and objects: a bare value goes in a one-element array
    // whose brackets are taken off again.
    const bool bare = !value.isArray() && !value.isObject();
    const QJsonDocument doc = value.isObject() ? QJsonDocument(value.toObject())
                              : bare           ? QJsonDocument(QJsonArray{value})
                                               : QJsonDocument(value.toArray());
    QString json = QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
    // For the text x the document is ["x"], five characters long; mid(1, 3) leaves "x" with its
    // quotes, which is a complete JavaScript literal.
    if (bare) json = json.mid(1, json.size() - 2);

    QString out;
    // Each escape turns one character into six, five more than before, so the spare 16 covers
    // three of them; further ones only make the string grow again.
    out.reserve(json.size() + 16);
    for (const QChar c : json) {
        switch (c.unicode()) {
        case u'<':
            out += QStringLiteral("\\u003c");
            break;
        case u'>':
            out += QStringLiteral("\\u003e");
            break;
        case u'&':
            out += QStringLiteral("\\u0026");
            break;
        // JSON allows U+2028 and U+2029 unescaped in strings, but JavaScript before ES2019 reads
        // them as line ends, which would cut a string literal in two.
        case 0x2028:
            out += QStringLiteral("\\u2028");
            break;
        case 0x2029:
            out += QStringLiteral("\\u2029");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The tests come before the cast because converting a double that does not fit an int is undefined
// behaviour. NaN, both infinities, zero and negative sides give 0, so an infinite side does not
// become the maximum; 5000 gives 4096, 120.7 gives 120 and 0.9 gives 0.
int StrokePage::pixels(double side) {
    if (!std::isfinite(side) || side <= 0) return 0;
    if (side >= 4096) return 4096;
    return static_cast<int>(side); // drops the fraction
}

// The character goes in as a one-element array because the script reads it as CH[0]. Quotes and
// backslashes in it are escaped by the JSON step, so it cannot end the literal early.
QString StrokePage::page(const QString& character, double side, const QUrl& dataBase) {
    QString base = dataBase.toString(QUrl::FullyEncoded);
    // The path that the script appends begins with a slash, so one left here would give
    // "//npm/...". The loop removes several in a row and stops at once on an empty address.
    while (base.endsWith(u'/'))
        base.chop(1);

    QString html = QString::fromUtf8(pageTemplate);
    // The placeholder stands in both the style sheet and the writer's options, and replace()
    // changes every occurrence, so the grid and the drawing keep the same size.
    html.replace(QStringLiteral("@S@"), QString::number(pixels(side)));
    // scriptJson() supplies the quotes around the address; the template has none of its own, and
    // adding them there would break the script.
    html.replace(QStringLiteral("@BASE@"), scriptJson(QJsonValue(base)));
    // Last, so that nothing inside the character can be taken for a placeholder.
    html.replace(QStringLiteral("@CH@"), scriptJson(QJsonArray{character}));
    return html;
}

QString StrokePage::offline() {
    return QString::fromUtf8(offlineTemplate);
}

} // namespace vesko
