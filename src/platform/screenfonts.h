#pragma once

#include <QStringList>

// The list of screen fonts the display offers, in the display's order.
class ScreenFonts {
public:
    virtual ~ScreenFonts() = default;
    // Every font family once, in the display's order.
    virtual QStringList families() const;
};
