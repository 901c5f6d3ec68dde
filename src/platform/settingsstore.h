#pragma once

#include <QString>
#include <QStringList>

// The user's settings store: text values by section and key, kept per user
// across runs as an INI file in the user's configuration folder
// (QSettings, organisation = the application name given here).
class SettingsStore {
public:
    explicit SettingsStore(QString application);

    // The value of key in section; the empty text when it is absent.
    QString value(const QString &section, const QString &key) const;
    // Every value of section, in the order its keys were created.
    QStringList values(const QString &section) const;
    // Stores value; false when the store could not be written.
    bool setValue(const QString &section, const QString &key, const QString &value);
    // Where the store lives (for messages and tests).
    QString fileName() const;

    // Keys in creation order: the store keeps no order of its own, and the
    // program creates keys NAME1, NAME2, ... in turn, so the number decides
    // (a plain sort would put NAME10 before NAME2).
    static QStringList inCreationOrder(QStringList keys);

private:
    QString m_application;
};
