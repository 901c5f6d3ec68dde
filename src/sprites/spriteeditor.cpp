/*
 * Builds the sprite editor dialog: a scrolled SpriteGrid with buttons beside it that shift, flip,
 * rotate and invert, two spin boxes for width and height, and OK and Cancel. The grid holds the
 * only copy of the picture. Each button reads it through picture(), transforms it with a z80lang
 * function and passes the result to setPicture, which redraws the grid and sets the spin boxes to
 * match. A change typed into a spin box goes the other way, through sizeChosen, which resizes the
 * picture.
 */
#include "sprites/spriteeditor.h"

#include "sprites/spritegrid.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The spin boxes' upper limits; rotate keeps to them as well.
constexpr int MaxWidth = 96;
constexpr int MaxHeight = 64;

} // namespace

SpriteEditor::SpriteEditor(const z80lang::Bitmap &picture, const QString &title, QWidget *parent)
    : QDialog(parent)
    , m_grid(new SpriteGrid)
    , m_width(new QSpinBox)
    , m_height(new QSpinBox)
{
    setWindowTitle(title);
    auto *scroll = new QScrollArea;
    scroll->setWidget(m_grid);
    // The scroll area never resizes the grid: the grid sizes itself from its cells, and scroll
    // bars appear once it is bigger than 200 by 200.
    scroll->setWidgetResizable(false);
    scroll->setMinimumSize(200, 200);

    auto *tools = new QGridLayout;
    // Each button's object name is its translated text, so a test can find a button by that text.
    const auto button = [this, tools](const QString &text, int row, int column, auto action) {
        auto *b = new QPushButton(text);
        b->setObjectName(text);
        connect(b, &QPushButton::clicked, this, action);
        tools->addWidget(b, row, column);
    };
    button(tr("Shift Left"), 0, 0, [this] { shift(-1, 0); });
    button(tr("Shift Right"), 0, 1, [this] { shift(1, 0); });
    button(tr("Shift Up"), 1, 0, [this] { shift(0, -1); });
    button(tr("Shift Down"), 1, 1, [this] { shift(0, 1); });
    button(tr("Flip Horizontal"), 2, 0, [this] { flip(true); });
    button(tr("Flip Vertical"), 2, 1, [this] { flip(false); });
    button(tr("Rotate"), 3, 0, [this] { rotate(); });
    button(tr("Invert"), 3, 1, [this] { invert(); });

    // Width moves in steps of 8 from 8 up, because each row is whole bytes; height can be any
    // value from 1 up.
    m_width->setRange(8, MaxWidth);
    m_width->setSingleStep(8);
    m_width->setSuffix(tr(" wide"));
    m_height->setRange(1, MaxHeight);
    m_height->setSuffix(tr(" high"));
    auto *size = new QHBoxLayout;
    size->addWidget(m_width);
    size->addWidget(m_height);
    // Both a finished edit and each value change call sizeChosen; the equal-size check there makes
    // the second of them do nothing.
    connect(m_width, &QSpinBox::editingFinished, this, &SpriteEditor::sizeChosen);
    connect(m_height, &QSpinBox::editingFinished, this, &SpriteEditor::sizeChosen);
    connect(m_width, &QSpinBox::valueChanged, this, &SpriteEditor::sizeChosen);
    connect(m_height, &QSpinBox::valueChanged, this, &SpriteEditor::sizeChosen);

    auto *side = new QVBoxLayout;
    side->addLayout(tools);
    side->addLayout(size);
    side->addStretch();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *body = new QHBoxLayout;
    body->addWidget(scroll, 1);
    body->addLayout(side);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addWidget(buttons);
    setPicture(picture);
}

z80lang::Bitmap SpriteEditor::picture() const
{
    return m_grid->picture();
}

void SpriteEditor::setPicture(const z80lang::Bitmap &picture)
{
    m_grid->setPicture(picture);
    // The boxes' signals are blocked while they are set. Otherwise setting the width alone would
    // call sizeChosen with the old height: turning a 16x8 picture into an 8x16 one would first
    // resize it to 8x8 and lose rows.
    const QSignalBlocker blockWidth(m_width);
    const QSignalBlocker blockHeight(m_height);
    m_width->setValue(picture.width);
    m_height->setValue(picture.height);
}

void SpriteEditor::shift(int dx, int dy)
{
    setPicture(z80lang::shifted(picture(), dx, dy));
}

void SpriteEditor::flip(bool horizontally)
{
    setPicture(z80lang::flipped(picture(), horizontally));
}

void SpriteEditor::rotate()
{
    const z80lang::Bitmap turned = z80lang::rotated(picture());
    // A turned picture that would pass the spin boxes' ranges is dropped, and the picture stays as
    // it was.
    if (turned.width <= MaxWidth && turned.height <= MaxHeight)
        setPicture(turned);
}

void SpriteEditor::invert()
{
    setPicture(z80lang::inverted(picture()));
}

void SpriteEditor::sizeChosen()
{
    // Widths are whole bytes: a value typed between them goes up to the next.
    const int width = std::min(MaxWidth, (m_width->value() + 7) / 8 * 8);
    const int height = m_height->value();
    // With the rounding above, a typed 12 becomes (12+7)/8*8 = 16, and 96 stays 96. If the size
    // has not changed, nothing is redrawn.
    if (width == picture().width && height == picture().height)
        return;
    setPicture(z80lang::resized(picture(), width, height));
}
