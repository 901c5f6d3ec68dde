#include "documents/viewoptions.h"

#include "platform/settingsstore.h"

namespace {

const QString Section = QStringLiteral("Options");
const QString LineNumbersKey = QStringLiteral("LineNumbers");

} // namespace

ViewOptions::ViewOptions(SettingsStore &settings)
    : m_settings(settings)
    , m_lineNumbers(settings.value(Section, LineNumbersKey) == QLatin1String("1"))
{
}

void ViewOptions::setLineNumbers(bool on)
{
    if (on == m_lineNumbers)
        return;
    m_lineNumbers = on;
    // A store that cannot be written costs only the choice at the next start;
    // the windows follow it now either way.
    m_settings.setValue(Section, LineNumbersKey, on ? QStringLiteral("1") : QStringLiteral("0"));
    emit changed();
}
