#pragma once

#include "render/export/ExportOptions.h"
#include "storage/CloudLinkage.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

// Whose an export is and where it came from.
struct ExportOrigin {
  // The project it exports.
  QUuid projectID;
  // The account signed in as it started; none when nobody was.
  std::optional<QString> account;
  // Started by the agent's export_start rather than by a person.
  bool startedByAgent = false;
  // The project's cloud link as its bundle held it when the export started (none: a bundle linked to no cloud
  // project). With nobody signed in it says whose the export is: the account the link names, or, for a link that names
  // none, the account whose cloud list holds the project (CloudLinkage::isAnotherAccountsFor).
  std::optional<CloudLinkage> projectLink;
};

// What an export has found of the file it writes, as its editor's state tells it: the files of the clips it leaves as
// gaps (black, silent), those of the pictures it takes into sRGB's colours though they hold wider ones, and whether
// nothing on its timeline sounds, so that the file has no sound stream (known as it starts).
struct ExportFindings {
  QStringList missingMedia;
  QStringList narrowedColours;
  bool mixIsEmpty = false;
};

// A running export that its editor no longer shows: its progress was put away while the editor stays open, or the
// editor closed. The export goes on to its end, and whoever took it (the application, which tells the person) hears
// its progress and its end from here. The editor's export makes one for each export it lets go of and hands it to its
// receiver. Main thread; the reports come there.
class OutlivingExport {
 public:
  using Origin = ExportOrigin;

  // `progress`: the fraction done as last reported; none while the export still prepares, before its first report.
  OutlivingExport(QString projectName, QUrl destination, ExportOptions options, std::optional<double> progress,
                  ExportFindings findings, std::shared_ptr<std::atomic<bool>> cancelled, Origin origin = {},
                  bool editorOpen = false);

  const QString& projectName() const { return m_projectName; }
  const QUrl& destination() const { return m_destination; }
  const ExportOptions& options() const { return m_options; }
  const Origin& origin() const { return m_origin; }
  // The fraction done, 0...1, as last reported; none reported yet, it still prepares.
  double progress() const { return m_progress.value_or(0.0); }
  bool isPreparing() const { return !m_progress; }
  // The files whose clips the export leaves as gaps (black, silent), and the rest of what it found.
  const QStringList& missingMedia() const { return m_findings.missingMedia; }
  const QStringList& narrowedColours() const { return m_findings.narrowedColours; }
  bool mixIsEmpty() const { return m_findings.mixIsEmpty; }
  bool hasEnded() const { return m_ended; }
  // Once ended: the written file, or what stopped it (ExportError::cancelled after a cancel).
  const std::optional<QUrl>& writtenFile() const { return m_writtenFile; }
  std::exception_ptr error() const { return m_error; }
  // Whether the editor it came from is still open (its progress was put away there).
  bool isEditorOpen() const { return m_editorOpen; }

  // Stops the export; its end still comes, as cancelled.
  void cancel();

  // Told by the receiver: each new fraction done, the gaps the export found and the pictures it takes into sRGB's
  // colours, the close of the editor it came from, and its end once (the written file, or what stopped it:
  // ExportError::cancelled after a cancel).
  std::function<void(double progress)> onProgress;
  std::function<void(const QStringList& names)> onMissingMedia;
  std::function<void(const QStringList& names)> onNarrowedColours;
  std::function<void()> onEditorClosed;
  std::function<void(const std::optional<QUrl>& file, std::exception_ptr error)> onFinished;

  // The export's reports, which its editor's relay hands on once the editor has let go of the export.
  void reportProgress(double progress);
  void reportMissingMedia(const QStringList& names);
  void reportNarrowedColours(const QStringList& names);
  void reportEnd(const std::optional<QUrl>& file, std::exception_ptr error);
  // The editor it came from closes.
  void reportEditorClosed();

 private:
  QString m_projectName;
  QUrl m_destination;
  ExportOptions m_options;
  std::optional<double> m_progress;
  ExportFindings m_findings;
  std::shared_ptr<std::atomic<bool>> m_cancelled;
  Origin m_origin;
  bool m_editorOpen;
  bool m_ended = false;
  std::optional<QUrl> m_writtenFile;
  std::exception_ptr m_error;
};

}  // namespace vorn
