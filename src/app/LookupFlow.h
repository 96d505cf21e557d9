#pragma once
// From a press of the hot key to the panel: the checks, the selection, forward or reverse lookup,
// the three status messages, the recording of a lookup and the panel's handlers (save edited
// readings, translate, add to the study deck). Everything it talks to is handed in, so it runs
// on fakes in tests; the application delegate owns it and wires it.

#include "core/LookupResult.h"
#include "popup/TMService.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vesko {

class InputTrust;
class Localization;
class LookupPanel;
class LookupService;
class SelectionReader;
class StudyStore;
struct LocalizedText;

// What a lookup tells the web service: usage events and lookup statistics.
class LookupReporting {
public:
    virtual ~LookupReporting() = default;
    // A "feature_used" usage event.
    virtual void feature(const QString& name) = 0;
    // A lookup statistic for the looked-up text.
    virtual void lookupStatistic(const QString& zh) = 0;
};

class LookupFlow : public QObject {
    Q_OBJECT

public:
    using Translate = std::function<void(const QString& zh, TMService::Completion done)>;

    // A selection can hold any number of Hán characters; the panel gets at most this many, the
    // first ones. It is the most the panel was ever given (the old cut of 1,024 UTF-16 units
    // before parsing let through 1,024 characters at most), so a huge selection costs no more
    // than it did, while Hán text anywhere in a long selection is still found.
    static constexpr std::size_t maxLookupCharacters = 1024;
    // A lookup of more characters than this is read this many at a time, one slice per turn of
    // the event loop (a few milliseconds each), so that the program goes on drawing and
    // answering while a long selection is read.
    static constexpr std::size_t analysisSlice = 128;

    LookupFlow(LookupPanel& panel, SelectionReader& selection, InputTrust& trust,
               const Localization& localization, LookupReporting& reporting, Translate translate,
               QObject* parent = nullptr);

    // Absent until the dictionary is open: without it the hot key does nothing.
    void setLookupService(LookupService* lookup) { m_lookup = lookup; }
    // Absent without study features: no lookup history and no add-to-study action.
    void setStudyStore(StudyStore* store) { m_studyStore = store; }

    // After a card was added from the panel.
    std::function<void()> onCardAdded;

    void handleHotkey();
    void showLookup(const std::vector<std::string>& chars);
    void handleReverse(const std::vector<std::string>& syllables);
    void addLookupToStudy(const PhraseLookup& result);

private:
    struct PendingLookup;

    void showMessage(const LocalizedText& text);
    // Every press, lookup and message moves the generation on; whatever an earlier one still
    // has under way (a slice of a long lookup, its card being made) stops at its next step.
    std::uint64_t supersede() { return ++m_generation; }
    void readNextSliceLater(std::shared_ptr<PendingLookup> pending);
    void readSlice(const std::shared_ptr<PendingLookup>& pending);
    void presentLookup(PhraseLookup result, std::uint64_t generation);

    LookupPanel& m_panel;
    SelectionReader& m_selection;
    InputTrust& m_trust;
    const Localization& m_localization;
    LookupReporting& m_reporting;
    Translate m_translate;
    LookupService* m_lookup = nullptr;
    StudyStore* m_studyStore = nullptr;
    // The characters of the last forward lookup, for running it again after a reading is saved.
    std::vector<std::string> m_lastChars;
    std::uint64_t m_generation = 0;
};

} // namespace vesko
