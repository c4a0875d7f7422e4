#include "editor/EditorState.h"

#include "platform/MainThread.h"
#include "storage/BundleFiles.h"
#include "storage/ProjectListingMetadata.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace vorn {

void EditorState::disconnectCloudSync() {
  assertMainThread();
  // Closing the sync side without a last save: nothing is pushed to a copy that is going away.
  if (m_cloud.close) m_cloud.close(std::nullopt);
}

void EditorState::connectCloudSync(std::function<void()> done) {
  assertMainThread();
  if (m_isClosed || !m_projectPath || !m_cloud.connect) {
    if (done) done();
    return;
  }
  const QString metadataPath = BundleFiles::filePath(*m_projectPath, BundleFiles::kMetadataFileName);
  QPointer<EditorState> self(this);
  QtConcurrent::run(QThreadPool::globalInstance(),
                    [metadataPath]() -> std::optional<CloudLinkage> {
                      const std::optional<ProjectListingMetadata> listing =
                          ProjectListingMetadata::readIfValid(metadataPath);
                      return listing ? listing->cloud : std::nullopt;
                    })
      // Back on the main thread even when the editor has gone meanwhile, so `done` always runs.
      .then(QCoreApplication::instance(), [self, done = std::move(done)](std::optional<CloudLinkage> linkage) {
        if (self && !self->m_isClosed && linkage && self->m_cloud.connect) self->m_cloud.connect(*linkage);
        if (done) done();
      });
}

}  // namespace vorn
