// The lookup panel's scenes: both cards in the states a reviewer should see.

#include "Scene.h"

#include "core/LookupService.h"
#include "core/Text.h"
#include "popup/KeyablePanel.h"
#include "popup/PopupController.h"
#include "popup/PopupModel.h"
#include "ui/Localization.h"
#include "ui/UiEngine.h"

#include <QQuickItem>

namespace vesko {

namespace {

// Needs a dictionary: ctx.lookup must not be null when a scene built on this is shown. The scenes
// that fill in a PhraseLookup by hand do without one.
PhraseLookup lookupOf(const SceneContext& ctx, const std::string& text) {
    return ctx.lookup->analyze(text::characters(text));
}

// Has the same need for a non-null ctx.lookup as lookupOf().
ReverseLookup reverseOf(const SceneContext& ctx, const std::vector<std::string>& syllables) {
    return ctx.lookup->reverse(syllables);
}

// Reaches the model through the card's "model" property, so a lookup must have been shown first.
// Gives null when there is no card or the property holds another type; callers then skip their
// extra step and still return the panel.
PopupModel* cardModel(SceneContext& ctx) {
    QQuickItem* card = ctx.popup.card();
    return card ? card->property("model").value<PopupModel*>() : nullptr;
}

// A translate action that answers at once with `reply`, or never (loading) without one.
PopupModel::TranslateHandler translateAnswering(std::optional<TMService::Result> reply) {
    // The reply is captured by value because the handler runs long after this function has
    // returned. With a reply, done is called before the handler itself returns; without one, done
    // is dropped and the request stays open.
    return [reply](const QString&, TMService::Completion done) {
        if (reply) done(*reply);
    };
}

// The text is copied into the closure, since the scene list is built first and each scene is shown
// later. The translate handler never answers, so these pictures do not depend on a translation
// service.
Scene lookupScene(QString name, std::string text, bool strokes) {
    return {std::move(name),
            [text](SceneContext& ctx) -> QQuickWindow* {
                ctx.popup.show(lookupOf(ctx, text), {}, translateAnswering(std::nullopt), [] {});
                return ctx.popup.panel();
            },
            strokes};
}

// The phrase is fixed, so scenes made here differ only in the reply. The popup is shown before the
// toggle because the model is found through the card.
Scene translationScene(QString name, std::optional<TMService::Result> reply) {
    return {std::move(name), [reply](SceneContext& ctx) -> QQuickWindow* {
                ctx.popup.show(lookupOf(ctx, "學生"), {}, translateAnswering(reply), [] {});
                if (PopupModel* vm = cardModel(ctx)) vm->toggleTranslation();
                return ctx.popup.panel();
            }};
}

// Takes the reverse path of the popup: syllables go in and showReverse() fills the panel, with no
// translate handler involved.
Scene reverseScene(QString name, std::vector<std::string> syllables) {
    return {std::move(name), [syllables](SceneContext& ctx) -> QQuickWindow* {
                ctx.popup.showReverse(reverseOf(ctx, syllables));
                return ctx.popup.panel();
            }};
}

// The language is set before show(), so the card is filled under lang. It is set back to vi before
// returning because all scenes share one engine, and the scenes after this one would otherwise
// start in lang.
Scene languageScene(QString name, AppLanguage lang) {
    return {std::move(name), [lang](SceneContext& ctx) -> QQuickWindow* {
                ctx.engine.localization().setLang(lang);
                ctx.popup.show(lookupOf(ctx, "數學"), {}, translateAnswering(std::nullopt), [] {});
                ctx.engine.localization().setLang(AppLanguage::vi);
                return ctx.popup.panel();
            }};
}

} // namespace

// Only builds the list: no popup opens and no dictionary is read until a scene's show is called.
// The scenes all work on the same ctx.popup.
std::vector<Scene> popupScenes() {
    std::vector<Scene> scenes;
    scenes.push_back(lookupScene(QStringLiteral("popup-one-char"), "學", true));
    scenes.push_back(lookupScene(QStringLiteral("popup-two-chars"), "數學", false));
    scenes.push_back(lookupScene(QStringLiteral("popup-repeated-char"), "謝謝你", false));

    // Built by hand so that the result does not hang on the dictionary: two characters, each with
    // an empty list of readings and no gloss.
    scenes.push_back({QStringLiteral("popup-no-readings"), [](SceneContext& ctx) -> QQuickWindow* {
                          PhraseLookup none;
                          none.phrase = "㐁㐂";
                          none.chars = {{"㐁", {}, std::nullopt}, {"㐂", {}, std::nullopt}};
                          ctx.popup.show(none, {}, translateAnswering(std::nullopt), [] {});
                          return ctx.popup.panel();
                      }});
    // A message travels in the phrase field with an empty character list. Nothing is passed for
    // the translate handler or the other arguments.
    scenes.push_back({QStringLiteral("popup-message"), [](SceneContext& ctx) -> QQuickWindow* {
                          ctx.popup.show(PhraseLookup{
                              "Không có chữ Hán trong vùng chọn.", {}, std::nullopt, std::nullopt});
                          return ctx.popup.panel();
                      }});
    // The scene opens the stroke panel on top of a two-character card, so unlike popup-two-chars
    // it sets the last field and the picture waits for the stroke page.
    scenes.push_back({QStringLiteral("popup-stroke-panel"),
                      [](SceneContext& ctx) -> QQuickWindow* {
                          ctx.popup.show(lookupOf(ctx, "數學"), {},
                                         translateAnswering(std::nullopt), [] {});
                          if (PopupModel* vm = cardModel(ctx)) vm->openStroke(1);
                          return ctx.popup.panel();
                      },
                      true});
    // Editing begins after the card is up, and the window is returned with the edit still open.
    scenes.push_back({QStringLiteral("popup-editing"), [](SceneContext& ctx) -> QQuickWindow* {
                          ctx.popup.show(lookupOf(ctx, "數學"), {},
                                         translateAnswering(std::nullopt), [] {});
                          if (PopupModel* vm = cardModel(ctx)) vm->beginEdit(0);
                          return ctx.popup.panel();
                      }});
    scenes.push_back(
        {QStringLiteral("popup-added-to-study"), [](SceneContext& ctx) -> QQuickWindow* {
             ctx.popup.show(lookupOf(ctx, "數學"), {}, translateAnswering(std::nullopt), [] {});
             if (PopupModel* vm = cardModel(ctx)) vm->addToStudy();
             return ctx.popup.panel();
         }});

    // The four translation states: no reply at all keeps the card loading, while the other three
    // replies arrive as soon as the handler is called.
    scenes.push_back(translationScene(QStringLiteral("popup-translation-loading"), std::nullopt));
    scenes.push_back(
        translationScene(QStringLiteral("popup-translation-queued"), TMService::Result::queued()));
    scenes.push_back(
        translationScene(QStringLiteral("popup-translation-failed"), TMService::Result::failed()));
    scenes.push_back(translationScene(QStringLiteral("popup-translation-done"),
                                      TMService::Result::translated(QStringLiteral("học sinh"))));

    scenes.push_back(languageScene(QStringLiteral("popup-two-chars-zh"), AppLanguage::zh));
    scenes.push_back(languageScene(QStringLiteral("popup-two-chars-en"), AppLanguage::en));

    // Bad input: none of it may break the card.
    scenes.push_back({QStringLiteral("popup-long-phrase"), [](SceneContext& ctx) -> QQuickWindow* {
                          std::string text;
                          const char* pool = "學生數謝天地人心水火木金土日月山川風雨雲";
                          const auto chars = text::characters(pool);
                          // Cycles through the pool of 20 characters: i = 19 takes the last, i =
                          // 20 starts again at the first, so 200 steps repeat the pool ten times.
                          for (int i = 0; i < 200; ++i)
                              text += chars[static_cast<std::size_t>(i) % chars.size()];
                          ctx.popup.show(lookupOf(ctx, text), {}, translateAnswering(std::nullopt),
                                         [] {});
                          return ctx.popup.panel();
                      }});
    scenes.push_back({QStringLiteral("popup-long-gloss"), [](SceneContext& ctx) -> QQuickWindow* {
                          std::string gloss;
                          // size() counts UTF-8 bytes, not letters. One piece is 19 bytes, so the
                          // loop stops after 264 pieces at 5016 bytes, which is fewer than 5000
                          // visible characters. Both characters get the same gloss.
                          while (gloss.size() < 5000)
                              gloss += "nghĩa rất dài, ";
                          PhraseLookup r;
                          r.phrase = "學生";
                          r.chars = {{"學", {"học"}, gloss}, {"生", {"sinh"}, gloss}};
                          ctx.popup.show(r, {}, translateAnswering(std::nullopt), [] {});
                          return ctx.popup.panel();
                      }});
    // The long text goes into nghia here, not into a character's gloss. Like popup-one-char this
    // is a one-character phrase, and both set the stroke flag.
    scenes.push_back({QStringLiteral("popup-long-meaning"),
                      [](SceneContext& ctx) -> QQuickWindow* {
                          std::string meaning;
                          while (meaning.size() < 5000)
                              meaning += "Một nghĩa rất dài của chữ. ";
                          PhraseLookup r;
                          r.phrase = "學";
                          r.chars = {{"學", {"học"}, std::string("học")}};
                          r.nghia = meaning;
                          r.matchedSubphrase = "學";
                          ctx.popup.show(r, {}, translateAnswering(std::nullopt), [] {});
                          return ctx.popup.panel();
                      },
                      true});
    // Tags, entities and quotes stand in the phrase, the readings and the glosses. A field shown
    // as rich text would give itself away: "<b>bold</b>" would lose its tags and "&amp;" would
    // shrink to "&".
    scenes.push_back({QStringLiteral("popup-markup"), [](SceneContext& ctx) -> QQuickWindow* {
                          PhraseLookup r;
                          r.phrase = "<b>&amp;\"'";
                          r.chars = {{"<",
                                      {"<b>bold</b>", "a & b", "\"q\" 'q'"},
                                      std::string("<i>not italic</i> &lt;")},
                                     {"&", {"&amp;"}, std::string("\"</script>\"")}};
                          ctx.popup.show(r, {}, translateAnswering(std::nullopt), [] {});
                          return ctx.popup.panel();
                      }});

    // The syllable lists go from one entry to two, and "xyz" and "qqq" stand in for input that is
    // not a Vietnamese syllable, first beside a real one and then alone.
    scenes.push_back(reverseScene(QStringLiteral("reverse-one-syllable"), {"thanh"}));
    scenes.push_back(reverseScene(QStringLiteral("reverse-two-syllables"), {"hà", "nội"}));
    scenes.push_back(reverseScene(QStringLiteral("reverse-second-matches"), {"xyz", "thanh"}));
    scenes.push_back(reverseScene(QStringLiteral("reverse-no-match"), {"xyz", "qqq"}));
    scenes.push_back({QStringLiteral("reverse-copied"), [](SceneContext& ctx) -> QQuickWindow* {
                          ctx.popup.showReverse(reverseOf(ctx, {"thanh"}));
                          QQuickItem* card = ctx.popup.card();
                          // The model is handled as a plain QObject and called by name, so the
                          // compiler checks neither the name nor the argument. copyChar must stay
                          // invokable with one QString, or the call fails at run time and the
                          // picture shows the card without the copy.
                          if (QObject* vm =
                                  card ? card->property("model").value<QObject*>() : nullptr)
                              QMetaObject::invokeMethod(vm, "copyChar", Q_ARG(QString, "清"));
                          return ctx.popup.panel();
                      }});
    return scenes;
}

} // namespace vesko
