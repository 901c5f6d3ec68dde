#pragma once

#include <QProcess>
#include <QString>

// chattr +i on a path for as long as it lives: a write fault that still
// bites a test run as root, which a read-only mode does not stop.
class Immutable {
public:
    explicit Immutable(const QString &path)
        : m_path(path)
        , m_set(QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0)
    {
    }
    ~Immutable()
    {
        if (m_set)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
    }
    Immutable(const Immutable &) = delete;
    Immutable &operator=(const Immutable &) = delete;
    bool isSet() const { return m_set; }

private:
    QString m_path;
    bool m_set;
};
