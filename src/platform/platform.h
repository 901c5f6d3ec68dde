#pragma once

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/processstarter.h"
#include "platform/screenfonts.h"
#include "platform/settingsstore.h"

#include <memory>

// The platform services the program uses, owned in one place. A test
// replaces the dialogs (and, where it needs to, the clock or the fonts).
struct Platform {
    std::unique_ptr<Dialogs> dialogs;
    std::unique_ptr<Clock> clock = std::make_unique<Clock>();
    std::unique_ptr<ScreenFonts> fonts = std::make_unique<ScreenFonts>();
    std::unique_ptr<Clipboard> clipboard = std::make_unique<Clipboard>();
    std::unique_ptr<ProcessStarter> processes = std::make_unique<ProcessStarter>();
    SettingsStore settings{QStringLiteral("Vellane")};
};
