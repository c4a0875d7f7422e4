/*
 * Holds the last reported state of an export and forwards each report to the matching callback, if
 * one is set. Reports store their values before calling back, so a callback that reads the getters
 * sees the new state. After reportEnd, progress and missing-media reports are ignored, while
 * reportEditorClosed still goes through.
 */
#include "editor/OutlivingExport.h"

#include "platform/MainThread.h"

#include <algorithm>

namespace vorn {

OutlivingExport::OutlivingExport(QString projectName, QUrl destination, ExportOptions options, double progress,
                                 QStringList missingMedia, std::shared_ptr<std::atomic<bool>> cancelled, Origin origin,
                                 bool editorOpen)
    : m_projectName(std::move(projectName)),
      m_destination(std::move(destination)),
      m_options(std::move(options)),
      m_progress(progress),
      m_missingMedia(std::move(missingMedia)),
      m_cancelled(std::move(cancelled)),
      m_origin(std::move(origin)),
      m_editorOpen(editorOpen) {}

void OutlivingExport::cancel() {
  assertMainThread();
  // Only raises the shared flag; m_ended stays false until reportEnd is called.
  if (m_cancelled) m_cancelled->store(true);
}

void OutlivingExport::reportProgress(double progress) {
  assertMainThread();
  // A late report never revives an export that has ended.
  if (m_ended) return;
  m_progress = std::clamp(progress, 0.0, 1.0);
  if (onProgress) onProgress(m_progress);
}

void OutlivingExport::reportMissingMedia(const QStringList& names) {
  assertMainThread();
  if (m_ended || names == m_missingMedia) return;
  m_missingMedia = names;
  if (onMissingMedia) onMissingMedia(m_missingMedia);
}

void OutlivingExport::reportEnd(const std::optional<QUrl>& file, std::exception_ptr error) {
  assertMainThread();
  // The flag is set before onFinished runs, so a repeated or re-entrant end returns here and the
  // first result stands.
  if (std::exchange(m_ended, true)) return;
  m_writtenFile = error ? std::nullopt : file;
  m_error = error;
  if (onFinished) onFinished(file, error);
}

void OutlivingExport::reportEditorClosed() {
  assertMainThread();
  if (!std::exchange(m_editorOpen, false)) return;
  if (onEditorClosed) onEditorClosed();
}

}  // namespace vorn
