#pragma once

#include <Qsci/qscilexercustom.h>

class TextBox;

// Colours Z80 sources in the text box it is set on (see Z80Syntax). Owned
// by its text box.
class Z80Lexer : public QsciLexerCustom {
    Q_OBJECT

public:
    explicit Z80Lexer(TextBox *box);

    const char *language() const override;
    QString description(int style) const override;
    QColor defaultColor(int style) const override;
    void styleText(int start, int end) override;

private:
    TextBox *m_box;
};
