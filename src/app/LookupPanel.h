#pragma once
// Where the lookup flow shows what it found: the floating panel in the application, a recorder
// in tests.

#include "core/LookupResult.h"
#include "popup/PopupController.h"
#include "popup/PopupModel.h"

#include <functional>

namespace vesko {

class LookupPanel {
public:
    virtual ~LookupPanel() = default;

    // A lookup result or a message (a result without characters); a handler left empty is an
    // action the card does not offer. Replaces whatever is shown. A card made over several
    // turns is dropped unmade once `current`, when given, turns false.
    virtual void show(const PhraseLookup& result, PopupController::SaveReading onSaveReading,
                      PopupModel::TranslateHandler onTranslate, std::function<void()> onAddToStudy,
                      std::function<bool()> current) = 0;
    virtual void showReverse(const ReverseLookup& result) = 0;
};

// The application's panel.
class PopupLookupPanel final : public LookupPanel {
public:
    explicit PopupLookupPanel(PopupController& popup) : m_popup(popup) {}

    void show(const PhraseLookup& result, PopupController::SaveReading onSaveReading,
              PopupModel::TranslateHandler onTranslate, std::function<void()> onAddToStudy,
              std::function<bool()> current) override {
        m_popup.show(result, std::move(onSaveReading), std::move(onTranslate),
                     std::move(onAddToStudy), std::move(current));
    }
    void showReverse(const ReverseLookup& result) override { m_popup.showReverse(result); }

private:
    PopupController& m_popup;
};

} // namespace vesko
