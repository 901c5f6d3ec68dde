#pragma once

#include <Qsci/qscilexercustom.h>

class TextBox;

// Colours Z80 sources in the text box it is set on (see SourceColouring). Owned
// by its text box.
class ColouringLexer : public QsciLexerCustom {
    Q_OBJECT

public:
    explicit ColouringLexer(TextBox *box);

    const char *language() const override;
    QString description(int style) const override;
    QColor defaultColor(int style) const override;
    void styleText(int start, int end) override;

private:
    TextBox *m_box;
};
