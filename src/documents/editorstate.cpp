/*
 * m_platform is declared first, so it is filled before m_recent and m_view take its settings and
 * dialogs.
 */
#include "documents/editorstate.h"

EditorState::EditorState(Platform platform, QString programFolder, QString userFolder)
    : m_platform(std::move(platform))
    , m_programFolder(std::move(programFolder))
    , m_userFolder(std::move(userFolder))
    , m_recent(m_platform.settings, *m_platform.dialogs)
    , m_view(m_platform.settings)
{
}
