#pragma once
// The small HTML documents shown by the stroke-order view: the page that animates one
// character with hanzi-writer, and the page shown when the script is not among the resources.

#include <QJsonValue>
#include <QString>
#include <QUrl>

namespace vesko {

class StrokePage {
public:
    // The stroke path below the data address; the page appends the URI-encoded character and
    // ".json".
    static constexpr const char* dataPath = "/npm/hanzi-writer-data@2.0/";

    // The page for `character`, drawn in a grid of `side` pixels (fraction dropped), fetching
    // its stroke data from `dataBase` + dataPath. It refers to "hanzi-writer.min.js" relative
    // to the address it is loaded with.
    static QString page(const QString& character, double side, const QUrl& dataBase);

    // The page shown in place of the animation when the script is missing.
    static QString offline();

    // The JSON text of `value`, safe inside a <script> element: "<", ">", "&", U+2028 and
    // U+2029 are written as \u escapes, so no text can end the element or break the script.
    static QString scriptJson(const QJsonValue& value);

    // `side` as the whole number of pixels the page uses (fraction dropped, kept in 0...4096).
    static int pixels(double side);
};

} // namespace vesko
