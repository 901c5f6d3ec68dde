#pragma once

#include <QStringList>

// The list of screen fonts the display offers, in the display's order.
class ScreenFonts {
public:
    virtual ~ScreenFonts() = default;
    // Every font family once, in the display's order.
    virtual QStringList families() const;

    // families as the font database names them, with a foundry in brackets
    // where one family comes from several ("Nimbus Sans [urw]"), as plain
    // family names, each once, in the order of first appearance.
    static QStringList withoutFoundries(const QStringList &families);
};
