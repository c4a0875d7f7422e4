#pragma once

#include "render/export/ExportOptions.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

// A running export whose editor has closed: the export goes on to its end without the editor, and whoever took it
// (the application, which tells the person) hears its progress and its end from here. The editor's export makes one
// for each export it runs as it closes and hands it to its receiver. Main thread; the reports come there.
class OutlivingExport {
 public:
  OutlivingExport(QString projectName, QUrl destination, ExportOptions options, double progress,
                  QStringList missingMedia, std::shared_ptr<std::atomic<bool>> cancelled);

  const QString& projectName() const { return m_projectName; }
  const QUrl& destination() const { return m_destination; }
  const ExportOptions& options() const { return m_options; }
  // The fraction done, 0...1, as last reported.
  double progress() const { return m_progress; }
  // The files whose clips the export leaves as gaps (black, silent).
  const QStringList& missingMedia() const { return m_missingMedia; }
  bool hasEnded() const { return m_ended; }

  // Stops the export; its end still comes, as cancelled.
  void cancel();

  // Told by the receiver: each new fraction done, the gaps the export found, and its end once (the written file, or
  // what stopped it: ExportError::cancelled after a cancel).
  std::function<void(double progress)> onProgress;
  std::function<void(const QStringList& names)> onMissingMedia;
  std::function<void(const std::optional<QUrl>& file, std::exception_ptr error)> onFinished;

  // The export's reports, which its editor's relay hands on once the editor has closed.
  void reportProgress(double progress);
  void reportMissingMedia(const QStringList& names);
  void reportEnd(const std::optional<QUrl>& file, std::exception_ptr error);

 private:
  QString m_projectName;
  QUrl m_destination;
  ExportOptions m_options;
  double m_progress;
  QStringList m_missingMedia;
  std::shared_ptr<std::atomic<bool>> m_cancelled;
  bool m_ended = false;
};

}  // namespace vorn
