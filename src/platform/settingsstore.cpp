#include "platform/settingsstore.h"

#include <QSettings>

#include <algorithm>

namespace {

// Splits "RecentFile12" into ("RecentFile", 12); no trailing number gives -1.
std::pair<QString, qint64> splitNumber(const QString &key)
{
    int i = key.size();
    while (i > 0 && key.at(i - 1).isDigit())
        --i;
    if (i == key.size() || key.size() - i > 18)
        return {key, -1};
    return {key.left(i), key.mid(i).toLongLong()};
}

} // namespace

SettingsStore::SettingsStore(QString application)
    : m_application(std::move(application))
{
}

QString SettingsStore::value(const QString &section, const QString &key) const
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, m_application);
    return settings.value(section + QLatin1Char('/') + key).toString();
}

QStringList SettingsStore::values(const QString &section) const
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, m_application);
    settings.beginGroup(section);
    QStringList result;
    for (const QString &key : inCreationOrder(settings.childKeys()))
        result << settings.value(key).toString();
    return result;
}

bool SettingsStore::setValue(const QString &section, const QString &key, const QString &value)
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, m_application);
    settings.setValue(section + QLatin1Char('/') + key, value);
    settings.sync();
    // A damaged file is reported as a format error on reading, yet the write
    // that follows replaces it whole: only an access error means the value
    // did not reach the disk.
    return settings.status() != QSettings::AccessError;
}

QString SettingsStore::fileName() const
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, m_application).fileName();
}

QStringList SettingsStore::inCreationOrder(QStringList keys)
{
    std::stable_sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) {
        const auto [stemA, numberA] = splitNumber(a);
        const auto [stemB, numberB] = splitNumber(b);
        if (stemA != stemB)
            return stemA < stemB;
        return numberA < numberB;
    });
    return keys;
}
