#include "recent/recentfiles.h"

void AddRecentFile(frmMDI &, const QString &) {}

bool IsRecentFile(frmMDI &, const QString &)
{
    return false;
}

void PushRecentFile(frmMDI &, const QString &) {}

void RefreshRecentMenus(frmMDI &) {}

void OpenRecentFile(frmMDI &, const QString &) {}
