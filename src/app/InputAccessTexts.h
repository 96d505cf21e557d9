#pragma once

#include "ui/AppLanguage.h"

namespace vesko {

// What the user is told when this session cannot grab global keys or post synthetic input
// (the input trust check answers false): the start-up alert and the lookup panel's message.
LocalizedText inputAccessAlertTitle();
LocalizedText inputAccessAlertText();
LocalizedText inputAccessPanelMessage();

} // namespace vesko
