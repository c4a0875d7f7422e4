#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace vorn {

// Where the application's file dialogs open. A dialog without a folder of its own opens where the last one the
// user confirmed was (the Library's import and save, the rail's import, the project open panel, the thumbnail and
// recovery-code dialogs, the export save panel), and in the home folder before any was confirmed; a remembered
// folder that is gone since does not count. Never the process's working folder. Kept for the session. Main thread.
namespace FileDialogFolder {

// The folder to open in: the remembered one while it is still a folder, else `fallback` when given, else home.
QString startFolder(const QString& fallback = QString());
// `startFolder()` joined with a proposed file name, for a save dialog that takes one path.
QString startPath(const QString& proposedName, const QString& fallback = QString());
// Records the folder of what a dialog returned: the folder of a file, a folder itself. Empty or non-local
// choices change nothing.
void remember(const QString& chosenPath);
void remember(const QList<QUrl>& chosen);
// Back to no remembered folder, as at launch.
void forget();

}  // namespace FileDialogFolder

}  // namespace vorn
