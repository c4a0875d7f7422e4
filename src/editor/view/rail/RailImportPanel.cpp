/*
 * Builds the file importer's request and runs it in a modal dialog. The standard request writes
 * its extension lists into Qt name filters, with the combined filter first; admits reads the
 * patterns back out of that filter, so the dialog and the check by name use one list.
 */
#include "editor/view/rail/RailImportPanel.h"

#include "platform/FileDialogChoice.h"
#include "platform/FileDialogFolder.h"
#include "platform/image/PictureReader.h"

#include <QApplication>
#include <QFileDialog>
#include <QRegularExpression>

#include <algorithm>

namespace vorn {

namespace {

QStringList railPatterns(const QStringList& extensions) {
  QStringList patterns;
  for (const QString& extension : extensions) patterns << QStringLiteral("*.") + extension;
  return patterns;
}

QString railFilter(const QString& title, const QStringList& extensions) {
  return QStringLiteral("%1 (%2)").arg(title, railPatterns(extensions).join(u' '));
}

// The patterns between the parentheses of a "Title (*.a *.b)" filter.
QStringList railFilterPatterns(const QString& filter) {
  // Searching from the end lets a title hold parentheses of its own: "Video (HD) (*.mov)" still
  // gives *.mov. A filter without a proper pair gives no patterns, so admits refuses the name.
  const qsizetype open = filter.lastIndexOf(u'(');
  const qsizetype close = filter.lastIndexOf(u')');
  if (open < 0 || close <= open) return {};
  return filter.mid(open + 1, close - open - 1).split(u' ', Qt::SkipEmptyParts);
}

}  // namespace

RailImportPanelRequest RailImportPanelRequest::standard() {
  const QStringList movies{QStringLiteral("mov"), QStringLiteral("mp4"),  QStringLiteral("m4v"), QStringLiteral("avi"),
                           QStringLiteral("mkv"), QStringLiteral("webm"), QStringLiteral("mpg"), QStringLiteral("mpeg"),
                           QStringLiteral("mts"), QStringLiteral("m2ts"), QStringLiteral("3gp")};
  QStringList images = PictureReader::fileSuffixes();
  // Sorted so the filter text does not depend on the order in which the reader lists its suffixes.
  std::sort(images.begin(), images.end());
  const QStringList text{QStringLiteral("txt"), QStringLiteral("text")};
  const QStringList audio{QStringLiteral("mp3"),  QStringLiteral("m4a"), QStringLiteral("aac"),  QStringLiteral("wav"),
                          QStringLiteral("aiff"), QStringLiteral("aif"), QStringLiteral("flac"), QStringLiteral("caf"),
                          QStringLiteral("ogg"),  QStringLiteral("opus")};
  RailImportPanelRequest request;
  request.title = QStringLiteral("Import Files");
  // The combined filter has to stay first, since admits looks at no other.
  request.nameFilters << railFilter(QStringLiteral("All supported media"), movies + images + text + audio)
                      << railFilter(QStringLiteral("Movies"), movies) << railFilter(QStringLiteral("Images"), images)
                      << railFilter(QStringLiteral("Plain text"), text) << railFilter(QStringLiteral("Audio"), audio);
  return request;
}

bool RailImportPanelRequest::admits(const QString& fileName) const {
  if (nameFilters.isEmpty()) return false;
  for (const QString& pattern : railFilterPatterns(nameFilters.first())) {
    // The converted wildcard is anchored at both ends and ignores case: "clip.MOV" matches *.mov,
    // but "clip.mov.part" does not.
    const QRegularExpression expression(QRegularExpression::wildcardToRegularExpression(pattern),
                                        QRegularExpression::CaseInsensitiveOption);
    if (expression.match(fileName).hasMatch()) return true;
  }
  return false;
}

QList<QUrl> runRailImportPanel(const RailImportPanelRequest& request) {
  QFileDialog dialog(QApplication::activeWindow(), request.title, FileDialogFolder::startFolder());
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilters(request.nameFilters);
  // A dialog that gives no result becomes an empty list, which is also what remember then
  // receives.
  const QList<QUrl> chosen = runFileDialog(dialog).value_or(QList<QUrl>());
  FileDialogFolder::remember(chosen);
  return chosen;
}

}  // namespace vorn
