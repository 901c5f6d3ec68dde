#pragma once

#include <QString>

class frmMDI;

// Adds path at the top of the list unless it is listed, then refreshes the menus.
void AddRecentFile(frmMDI &mdi, const QString &path);
// True when path is one of the listed entries.
bool IsRecentFile(frmMDI &mdi, const QString &path);
// Moves the stored entries one place down and stores path as the first.
void PushRecentFile(frmMDI &mdi, const QString &path);
// Writes the stored list into the menus of the main window and every open document.
void RefreshRecentMenus(frmMDI &mdi);
// A recent-file entry was chosen: opens it (no size limit).
void OpenRecentFile(frmMDI &mdi, const QString &path);
