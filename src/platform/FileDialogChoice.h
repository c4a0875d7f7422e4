#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class QFileDialog;
class QWidget;

namespace vorn {

// Runs a file dialog in its own loop and gives what it confirmed when it was accepted: the files its accepting
// checked (a name that is no folder, files that exist, a replacement confirmed), as the dialog announced them
// then. Nothing when it was cancelled. Asked once the dialog has closed, its selection can be another: the list
// may have selected a folder named on the way to the typed path while that path's folders were still loading.
// Main thread.
std::optional<QList<QUrl>> runFileDialog(QFileDialog& dialog);

// A save dialog titled `caption` that opens at `startPath` (a folder, or a folder joined with a proposed name)
// and names one file; `filter` as QFileDialog's name filters. Nothing when cancelled.
std::optional<QString> chooseFileToSave(QWidget* parent, const QString& caption, const QString& startPath,
                                        const QString& filter = QString());
// An open dialog for one existing file, likewise.
std::optional<QUrl> chooseFileToOpen(QWidget* parent, const QString& caption, const QString& startFolder,
                                     const QString& filter = QString());

}  // namespace vorn
