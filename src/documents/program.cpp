/*
 * Takes the platform and folder; m_recent is built from the moved-in platform's settings and
 * dialogs.
 */
#include "documents/program.h"

Program::Program(Platform platform, QString programFolder)
    : m_platform(std::move(platform))
    , m_programFolder(std::move(programFolder))
    , m_recent(m_platform.settings, *m_platform.dialogs)
{
}
