#pragma once

#include "render/export/ExportOptions.h"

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
};

// A running export that its editor no longer shows: its progress was put away while the editor stays open, or the
// editor closed. The export goes on to its end, and whoever took it (the application, which tells the person) hears
// its progress and its end from here. The editor's export makes one for each export it lets go of and hands it to its
// receiver. Main thread; the reports come there.
class OutlivingExport {
 public:
  using Origin = ExportOrigin;

  OutlivingExport(QString projectName, QUrl destination, ExportOptions options, double progress,
                  QStringList missingMedia, std::shared_ptr<std::atomic<bool>> cancelled, Origin origin = {},
                  bool editorOpen = false);

  const QString& projectName() const { return m_projectName; }
  const QUrl& destination() const { return m_destination; }
  const ExportOptions& options() const { return m_options; }
  const Origin& origin() const { return m_origin; }
  // The fraction done, 0...1, as last reported.
  double progress() const { return m_progress; }
  // The files whose clips the export leaves as gaps (black, silent).
  const QStringList& missingMedia() const { return m_missingMedia; }
  bool hasEnded() const { return m_ended; }
  // Once ended: the written file, or what stopped it (ExportError::cancelled after a cancel).
  const std::optional<QUrl>& writtenFile() const { return m_writtenFile; }
  std::exception_ptr error() const { return m_error; }
  // Whether the editor it came from is still open (its progress was put away there).
  bool isEditorOpen() const { return m_editorOpen; }

  // Stops the export; its end still comes, as cancelled.
  void cancel();

  // Told by the receiver: each new fraction done, the gaps the export found, the close of the editor it came from,
  // and its end once (the written file, or what stopped it: ExportError::cancelled after a cancel).
  std::function<void(double progress)> onProgress;
  std::function<void(const QStringList& names)> onMissingMedia;
  std::function<void()> onEditorClosed;
  std::function<void(const std::optional<QUrl>& file, std::exception_ptr error)> onFinished;

  // The export's reports, which its editor's relay hands on once the editor has let go of the export.
  void reportProgress(double progress);
  void reportMissingMedia(const QStringList& names);
  void reportEnd(const std::optional<QUrl>& file, std::exception_ptr error);
  // The editor it came from closes.
  void reportEditorClosed();

 private:
  QString m_projectName;
  QUrl m_destination;
  ExportOptions m_options;
  double m_progress;
  QStringList m_missingMedia;
  std::shared_ptr<std::atomic<bool>> m_cancelled;
  Origin m_origin;
  bool m_editorOpen;
  bool m_ended = false;
  std::optional<QUrl> m_writtenFile;
  std::exception_ptr m_error;
};

}  // namespace vorn
