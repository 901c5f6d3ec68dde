#pragma once

#include <QString>

class frmMDI;

// The recent-files list: the four files most recently opened with Open or
// saved with Save As, kept in the user's settings store across runs and shown
// at the end of the File menu of the main window and of every document
// window. A menu item shows its path as its caption and holds the path
// itself as its data, which is what choosing it opens.

// Adds path at the top of the list unless it is listed, then refreshes the menus.
void AddRecentFile(frmMDI &mdi, const QString &path);
// True when path is one of the entries the main window's menu shows (exact, case included).
bool IsRecentFile(frmMDI &mdi, const QString &path);
// Moves the stored entries one place down and stores path as the first.
void PushRecentFile(frmMDI &mdi, const QString &path);
// Writes the stored list into the menus of the main window and every open
// document, as many entries as each menu has room for.
void RefreshRecentMenus(frmMDI &mdi);
// A recent-file entry was chosen: opens path (no size limit).
void OpenRecentFile(frmMDI &mdi, const QString &path);
