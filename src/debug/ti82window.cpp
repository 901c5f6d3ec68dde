/*
 * Builds the TI-82 debugging window. On the left are the LCD, the run buttons, the speed and zoom
 * choices, the option boxes, and a foldable keypad with a line of key help. On the right, in a
 * splitter, are the tabbed panes, and above both are a menu bar and a debug toolbar. Buttons,
 * keypad and actions only emit signals (keyPressed, keyReleased, debugCommand, pauseClicked and
 * the rest) for the owner to act on. setRunning decides which of them are enabled. The key router
 * is made last, so every widget here is filtered, and it feeds the same key signals as the keypad
 * buttons.
 */
#include "debug/ti82window.h"

#include "debug/breakpointspane.h"
#include "debug/disassemblypane.h"
#include "debug/lcdview.h"
#include "debug/memoryview.h"
#include "debug/pckeys.h"
#include "debug/profilepane.h"
#include "debug/registerspane.h"
#include "debug/ti82keyrouter.h"
#include "debug/watchpane.h"
#include "ti82/keypad.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The keypad as the calculator lays it out, five keys a row; the arrows
// take a row of their own.
const char *const KeypadRows[][5] = {
    {"Y=", "WINDOW", "ZOOM", "TRACE", "GRAPH"},
    {"2ND", "MODE", "DEL", "UP", nullptr},
    {"ALPHA", "XTO", "STAT", "LEFT", "RIGHT"},
    {"MATH", "MATRIX", "PRGM", "VARS", "CLEAR"},
    {"X-1", "SIN", "COS", "TAN", "^"},
    {"X2", ",", "(", ")", "/"},
    {"LOG", "7", "8", "9", "*"},
    {"LN", "4", "5", "6", "-"},
    {"STO", "1", "2", "3", "+"},
    {"ON", "0", ".", "(-)", "ENTER"},
    {"DOWN", nullptr, nullptr, nullptr, nullptr},
};

// Keypad names with a symbol on the calculator get that symbol, so "X2" becomes "x²" and "UP"
// becomes "▲". Any other name, such as "SIN" or "7", is shown as written.
QString caption(const char *name)
{
    const QString text = QString::fromLatin1(name);
    if (text == QLatin1String("XTO"))
        return QStringLiteral("X,T,θ");
    if (text == QLatin1String("X-1"))
        return QStringLiteral("x⁻¹");
    if (text == QLatin1String("X2"))
        return QStringLiteral("x²");
    if (text == QLatin1String("*"))
        return QStringLiteral("×");
    if (text == QLatin1String("/"))
        return QStringLiteral("÷");
    if (text == QLatin1String("UP"))
        return QStringLiteral("▲");
    if (text == QLatin1String("DOWN"))
        return QStringLiteral("▼");
    if (text == QLatin1String("LEFT"))
        return QStringLiteral("◀");
    if (text == QLatin1String("RIGHT"))
        return QStringLiteral("▶");
    return text;
}

// A PC key that is one letter or digit, and the same as its calculator key's name (label "7" for
// key "7"), is left out: the opening words cover those. Every other key is listed as its PC label
// followed by the calculator key's caption.
QString keyList()
{
    QStringList items;
    for (const PcKey &key : pcKeys()) {
        const QString pc = QString::fromLatin1(key.label);
        if (pc.size() == 1 && pc.at(0).isLetterOrNumber() && pc == QString::fromLatin1(key.calculatorKey))
            continue;
        items << QStringLiteral("%1 %2").arg(pc, caption(key.calculatorKey));
    }
    return QObject::tr("Keys: digits, letters (their keys as ALPHA names them), %1. Debugger: %2")
        .arg(items.join(QStringLiteral(", ")), Ti82KeyRouter::debugKeyList());
}

} // namespace

Ti82Window::Ti82Window(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_screen(new LcdView(this))
    , m_registers(new RegistersPane(this))
    , m_memory(new MemoryView(this))
    , m_callStack(new QListWidget(this))
    , m_pause(new QPushButton(tr("&Pause"), this))
    , m_continue(new QPushButton(tr("&Continue"), this))
    , m_reset(new QPushButton(tr("&Reset"), this))
    , m_speed(new QComboBox(this))
    , m_zoom(new QComboBox(this))
    , m_plain(new QCheckBox(tr("Plain screen"), this))
    , m_mute(new QCheckBox(tr("Mute"), this))
    , m_stopOnCodeWrite(new QCheckBox(tr("Stop when code that ran is written over"), this))
{
    setWindowTitle(QStringLiteral("TI-82"));
    // The window itself can hold the focus, which the key router gives it on activation so that
    // key events reach the filter.
    setFocusPolicy(Qt::StrongFocus);
    // Scale 3 matches the zoom choice selected below, index 2, whose item data is 3.
    m_screen->setScale(3);

    m_speed->addItems({tr("Calculator speed"), tr("As fast as possible")});
    // Each entry's data is its integer scale, which the lambda below reads back when the choice
    // changes.
    for (int scale = 1; scale <= 6; ++scale)
        m_zoom->addItem(QStringLiteral("%1×").arg(scale), scale);
    m_zoom->setCurrentIndex(2);
    connect(m_zoom, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_screen->setScale(m_zoom->itemData(index).toInt()); });
    // With no focus policy, a click on one of these never moves the keyboard focus to it.
    for (QWidget *control :
         {static_cast<QWidget *>(m_pause), static_cast<QWidget *>(m_continue), static_cast<QWidget *>(m_reset),
          static_cast<QWidget *>(m_speed), static_cast<QWidget *>(m_plain), static_cast<QWidget *>(m_mute),
          static_cast<QWidget *>(m_stopOnCodeWrite)})
        control->setFocusPolicy(Qt::NoFocus);
    connect(m_pause, &QPushButton::clicked, this, &Ti82Window::pauseClicked);
    connect(m_continue, &QPushButton::clicked, this, &Ti82Window::continueClicked);
    connect(m_reset, &QPushButton::clicked, this, &Ti82Window::resetClicked);
    // Index 1 is "As fast as possible", so the signal carries true only for that entry.
    connect(m_speed, &QComboBox::currentIndexChanged, this, [this](int index) { emit fullSpeedChanged(index == 1); });
    connect(m_plain, &QCheckBox::toggled, m_screen, &LcdView::setPlain);
    connect(m_mute, &QCheckBox::toggled, this, &Ti82Window::mutedChanged);
    m_mute->setToolTip(tr("The sound of the link port plays at calculator speed"));
    m_stopOnCodeWrite->setToolTip(tr("Programs often patch their own code on purpose; tick this to find a write "
                                     "that does so by mistake."));
    connect(m_stopOnCodeWrite, &QCheckBox::toggled, this, &Ti82Window::stopOnCodeWriteChanged);

    // Short rows: the panes beside them need the width for a whole memory row.
    auto *controls = new QHBoxLayout;
    controls->addWidget(m_pause);
    controls->addWidget(m_continue);
    controls->addWidget(m_reset);
    auto *options = new QHBoxLayout;
    options->addWidget(m_speed);
    options->addWidget(m_zoom);
    auto *checks = new QHBoxLayout;
    checks->addWidget(m_plain);
    checks->addWidget(m_mute);
    checks->addStretch();

    // Word wrap keeps the long help text from widening the left column.
    auto *keysHelp = new QLabel(keyList(), this);
    keysHelp->setWordWrap(true);

    auto *side = new QWidget(this);
    auto *left = new QVBoxLayout(side);
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(m_screen, 0, Qt::AlignHCenter);
    left->addLayout(controls);
    left->addLayout(options);
    left->addLayout(checks);
    left->addWidget(m_stopOnCodeWrite);
    // The keypad and its help share one panel, so setKeypadShown folds both away together.
    m_keypadPanel = new QWidget(side);
    auto *keypadLayout = new QVBoxLayout(m_keypadPanel);
    keypadLayout->setContentsMargins(0, 0, 0, 0);
    keypadLayout->addWidget(buildKeypad());
    keypadLayout->addWidget(keysHelp);
    left->addWidget(m_keypadPanel);
    left->addStretch();

    auto *tabs = m_tabs = new QTabWidget(this);
    tabs->setFocusPolicy(Qt::NoFocus);
    tabs->setUsesScrollButtons(true);
    tabs->addTab(m_registers, tr("Registers"));
    tabs->addTab(m_memory, tr("Memory"));
    tabs->addTab(m_callStack, tr("Call Stack"));
    m_profile = new ProfilePane(this);
    tabs->addTab(m_profile, tr("Profile"));
    m_watches = new WatchPane(this);
    tabs->addTab(m_watches, tr("Watch"));
    m_breakpoints = new BreakpointsPane(this);
    tabs->addTab(m_breakpoints, tr("Breakpoints"));
    m_disassembly = new DisassemblyPane(this);
    tabs->addTab(m_disassembly, tr("Disassembly"));
    // The register and call-stack panes take no focus; the others keep their own policies.
    m_registers->setFocusPolicy(Qt::NoFocus);
    m_callStack->setFocusPolicy(Qt::NoFocus);
    // Narrowed, a pane scrolls rather than hold the window wide.
    tabs->setMinimumWidth(0);
    // Each pane's minimum width is cleared, not only the tab widget's, or the widest pane would
    // still set the window's width.
    for (int index = 0; index < tabs->count(); ++index)
        tabs->widget(index)->setMinimumWidth(0);

    // The panes beside the screen, the split between them the user's.
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->addWidget(side);
    m_splitter->addWidget(tabs);
    // Index 1 is the tab widget, so extra width when the window grows goes to the panes and the
    // left column keeps its size.
    m_splitter->setStretchFactor(1, 1);
    // Neither side can be dragged down to nothing.
    m_splitter->setChildrenCollapsible(false);

    auto *menus = new QMenuBar(this);
    m_fileMenu = menus->addMenu(tr("&File"));
    m_debugMenu = menus->addMenu(tr("&Debug"));
    m_toolBar = new QToolBar(tr("Debug"), this);
    m_toolBar->setFocusPolicy(Qt::NoFocus);
    // The menu and toolbar must exist first, since every action is added to them.
    buildDebugActions();
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(menus);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_splitter, 1);
    // Needs the actions built above. With nothing running and nothing to continue, only Continue
    // (Run) stays enabled among the debug actions.
    setRunning(false, false);

    // Last, so that it routes the keys of every widget above.
    m_keyRouter = new Ti82KeyRouter(this);
    // Keys from the router and clicks on the keypad go out through the same two signals.
    connect(m_keyRouter, &Ti82KeyRouter::calculatorKeyPressed, this, &Ti82Window::keyPressed);
    connect(m_keyRouter, &Ti82KeyRouter::calculatorKeyReleased, this, &Ti82Window::keyReleased);
}

void Ti82Window::buildDebugActions()
{
    using Key = Ti82KeyRouter::DebugKey;
    // The keys are the key router's (here and in the documents' Compile
    // menu): the actions carry none, only name them, so a key never runs a
    // command twice.
    const auto add = [this](Key key, const QString &text, const QString &keys, bool onToolBar) {
        // Each action is stored in m_debugActions under int(key), which is how setRunning finds it
        // later.
        auto *action = new QAction(text, this);
        // The tooltip drops the mnemonic ampersand, for example "Step Into (F11)".
        action->setToolTip(QStringLiteral("%1 (%2)").arg(QString(text).remove(QLatin1Char('&')), keys));
        // The tab puts the key in the menu's shortcut column as text only, with no QAction
        // shortcut behind it.
        action->setText(text + QLatin1Char('\t') + keys);
        action->setIconText(QString(text).remove(QLatin1Char('&')));
        connect(action, &QAction::triggered, this, [this, key] { emit debugCommand(key); });
        m_debugActions.insert(int(key), action);
        m_debugMenu->addAction(action);
        if (onToolBar)
            m_toolBar->addAction(action);
        return action;
    };
    add(Key::Run, tr("&Continue"), QStringLiteral("F5"), true);
    // Pause has no debugger key and emits pauseClicked directly, just like the Pause button.
    m_pauseAction = new QAction(tr("&Pause"), this);
    m_pauseAction->setToolTip(tr("Pause"));
    connect(m_pauseAction, &QAction::triggered, this, &Ti82Window::pauseClicked);
    m_debugMenu->addAction(m_pauseAction);
    m_toolBar->addAction(m_pauseAction);
    add(Key::Stop, tr("&Stop"), QStringLiteral("Shift+F5"), true);
    m_debugMenu->addSeparator();
    m_toolBar->addSeparator();
    add(Key::StepInto, tr("Step &Into"), QStringLiteral("F11"), true);
    add(Key::StepOver, tr("Step &Over"), QStringLiteral("F10"), true);
    add(Key::StepOut, tr("Step O&ut"), QStringLiteral("Shift+F11"), true);
    add(Key::StepBack, tr("Step &Back"), QStringLiteral("Ctrl+Shift+F11"), true);
    // The last flag keeps Reverse Continue, and below it Set Next Statement, off the toolbar; both
    // appear only in the menu.
    add(Key::ReverseContinue, tr("Re&verse Continue"), QStringLiteral("Ctrl+Shift+F5"), false);
    m_debugMenu->addSeparator();
    add(Key::RunToCursor, tr("Run to &Cursor"), QStringLiteral("Ctrl+F10"), true);
    add(Key::SetNextStatement, tr("Set Ne&xt Statement"), QStringLiteral("Ctrl+Shift+F10"), false);
    m_toolBar->addSeparator();
    m_debugMenu->addSeparator();
    // Starts checked, because the keypad panel starts visible.
    m_keypadAction = new QAction(tr("&Keypad"), this);
    m_keypadAction->setCheckable(true);
    m_keypadAction->setChecked(true);
    m_keypadAction->setToolTip(tr("Show the keypad and the PC keys, or fold them away"));
    connect(m_keypadAction, &QAction::toggled, this, &Ti82Window::setKeypadShown);
    m_toolBar->addAction(m_keypadAction);
    m_debugMenu->addAction(m_keypadAction);
}

void Ti82Window::setKeypadShown(bool shown)
{
    // QAction emits toggled only when its state changes, so calling this from the action's own
    // toggled signal does not loop.
    m_keypadAction->setChecked(shown);
    m_keypadPanel->setVisible(shown);
}

QWidget *Ti82Window::buildKeypad()
{
    auto *pad = new QWidget(this);
    auto *grid = new QGridLayout(pad);
    grid->setSpacing(2);
    grid->setContentsMargins(0, 0, 0, 0);
    int row = 0;
    // A null entry leaves its grid cell empty, and every row array advances the grid row,
    // including the one holding only DOWN.
    for (const auto &keys : KeypadRows) {
        for (int column = 0; column < 5; ++column) {
            if (!keys[column])
                continue;
            // ON is looked up apart from the others and gets ti82::Keypad::OnKey; every other name
            // goes through keyFromName.
            const int code = qstrcmp(keys[column], "ON") == 0 ? ti82::Keypad::OnKey
                                                              : ti82::Keypad::keyFromName(keys[column]);
            auto *button = new QPushButton(caption(keys[column]), pad);
            // The raw name, such as "ENTER", becomes the object name that keyButton searches by.
            button->setObjectName(QString::fromLatin1(keys[column]));
            button->setFocusPolicy(Qt::NoFocus);
            // A button held down emits one pressed and one released, matching a key held on the
            // calculator.
            button->setAutoRepeat(false);
            connect(button, &QPushButton::pressed, this, [this, code] { emit keyPressed(code); });
            connect(button, &QPushButton::released, this, [this, code] { emit keyReleased(code); });
            grid->addWidget(button, row, column);
            m_keys << button;
        }
        ++row;
    }
    return pad;
}

// A linear search over the keypad buttons by raw name; an unknown name gives nullptr.
QPushButton *Ti82Window::keyButton(const QString &name) const
{
    for (QPushButton *button : m_keys) {
        if (button->objectName() == name)
            return button;
    }
    return nullptr;
}

// Running (true, false) enables Pause and Stop only. Paused (false, true) enables Continue, Stop,
// the step actions and editing. Ended (false, false) leaves only Continue (Run) enabled. Run to
// Cursor is left as it is in every case.
void Ti82Window::setRunning(bool running, bool canContinue)
{
    m_pause->setEnabled(running);
    m_continue->setEnabled(!running && canContinue);
    using Key = Ti82KeyRouter::DebugKey;
    const bool paused = !running && canContinue;
    m_pauseAction->setEnabled(running);
    // F5 starts the program again once it ended, and continues it where it stands.
    m_debugActions.value(int(Key::Run))->setEnabled(!running);
    m_debugActions.value(int(Key::Stop))->setEnabled(running || canContinue);
    for (Key key :
         {Key::StepInto, Key::StepOver, Key::StepOut, Key::StepBack, Key::ReverseContinue, Key::SetNextStatement})
        m_debugActions.value(int(key))->setEnabled(paused);
    // State is edited only where the program stands still and can go on from it.
    m_registers->setEditable(!running && canContinue);
    m_memory->setEditable(!running && canContinue);
}

void Ti82Window::showPane(QWidget *pane)
{
    // Brings the given pane's tab to the front.
    m_tabs->setCurrentWidget(pane);
}

bool Ti82Window::focusNextPrevChild(bool)
{
    // Tab is no calculator key, but it must not walk the focus away from the keypad either.
    return false;
}

void Ti82Window::closeEvent(QCloseEvent *event)
{
    // The window is accepted and closes; what follows is left to whoever handles closed.
    emit closed();
    event->accept();
}
