/*
 * Keeps the project's thumbnail.jpg, in the folder at m_projectPath, in step with what the editor
 * tells its listeners about it. A picture comes either straight from a caller or from the player
 * at the playhead; both paths end in the same write, which scales, encodes and stores it in the
 * background. The scheduler's completion step then updates the URL and the token and signals both.
 * A weak pointer to the editor guards each late step, since the editor can be gone by the time it
 * runs.
 */
#include "editor/EditorState.h"

#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "storage/AtomicFile.h"
#include "storage/BundleFiles.h"
#include "storage/ProjectThumbnailCodec.h"

#include <QDir>
#include <QFile>

#include <exception>
#include <memory>

namespace vorn {

namespace {

constexpr const char* kThumbnailFileName = "thumbnail.jpg";

}  // namespace

void EditorState::writeProjectThumbnail(const QImage& image, std::function<void(bool)> done) {
  assertMainThread();
  if (!m_projectPath) {
    if (done) done(false);
    return;
  }
  const QString folder = *m_projectPath;
  const QString destination = QDir(folder).filePath(QString::fromLatin1(kThumbnailFileName));
  // Carries the outcome from the background step to the completion step. It stays false when
  // scaling, encoding or writing throws, so the URL and token keep their old values and `done`
  // hears false.
  auto written = std::make_shared<bool>(false);
  QPointer<EditorState> self(this);
  m_env.scheduler->runInBackground(
      [image, folder, written] {
        try {
          const QImage thumbnail = ProjectThumbnailCodec::makeThumbnailImage(image);
          if (thumbnail.isNull()) {
            throw ProjectThumbnailCodec::CodecError(ProjectThumbnailCodec::CodecError::Code::renderingFailed);
          }
          const QString name = QString::fromLatin1(kThumbnailFileName);
          AtomicFile::write(folder, name, BundleFiles::temporaryName(name),
                            ProjectThumbnailCodec::encodeJPEG(thumbnail));
          *written = true;
        } catch (const std::exception& error) {
          logNonFatal(logPersistence(), QStringLiteral("Could not save project thumbnail"),
                      QString::fromUtf8(error.what()));
        }
      },
      [self, written, destination, done] {
        if (self && *written) {
          // The image thumbnail cache drops its entries for the project here once it exists.
          self->m_projectThumbnailURL = QUrl::fromLocalFile(destination);
          Q_EMIT self->projectThumbnailURLChanged();
          // A rewrite leaves the URL the same, so a new token is what shows that the picture
          // behind it changed.
          self->m_thumbnailToken = QUuid::createUuid();
          Q_EMIT self->thumbnailTokenChanged();
        }
        if (done) done(*written);
      });
}

void EditorState::captureProjectThumbnailFromPlayhead(std::function<void(std::optional<QImage>)> done) {
  assertMainThread();
  if (!m_env.player) {
    done(std::nullopt);
    return;
  }
  QPointer<EditorState> self(this);
  // The frame arrives later: an editor that closed (or went) meanwhile, or that no longer works on the bundle it
  // was asked for, gets nothing written.
  const std::optional<QString> bundle = m_projectPath;
  const auto keep = [self, bundle, done](const QImage& image) {
    if (!self || self->m_isClosed || self->m_projectPath != bundle) {
      done(std::nullopt);
      return;
    }
    // The caller gets the captured image even when saving it failed: the write's own result is
    // dropped here.
    self->writeProjectThumbnail(image, [image, done](bool) { done(image); });
  };
  // The live frame is tried first. When it comes back empty, the player is asked for a frame at
  // the playhead instead, and that answer passes through the same `keep` check.
  m_env.player->renderLiveFrame(m_timelineState->timeline(), [self, keep, done](std::optional<QImage> image) {
    if (image && !image->isNull()) {
      keep(*image);
      return;
    }
    if (!self || !self->m_env.player) {
      done(std::nullopt);
      return;
    }
    self->m_env.player->captureFrame(self->m_timelineState->playheadTime(), [keep, done](std::optional<QImage> frame) {
      if (frame && !frame->isNull()) {
        keep(*frame);
      } else {
        done(std::nullopt);
      }
    });
  });
}

void EditorState::removeProjectThumbnail(std::function<void()> done) {
  assertMainThread();
  if (!m_projectPath) {
    if (done) done();
    return;
  }
  const QString path = QDir(*m_projectPath).filePath(QString::fromLatin1(kThumbnailFileName));
  QPointer<EditorState> self(this);
  // The result of the removal is not looked at, so a project without a thumbnail file goes through
  // the same steps.
  m_env.scheduler->runInBackground([path] { QFile::remove(path); },
                                   [self, done] {
                                     if (self) {
                                       if (self->m_projectThumbnailURL) {
                                         self->m_projectThumbnailURL.reset();
                                         Q_EMIT self->projectThumbnailURLChanged();
                                       }
                                       // Changes even when no URL was set, so whatever watches the
                                       // token looks again after each removal.
                                       self->m_thumbnailToken = QUuid::createUuid();
                                       Q_EMIT self->thumbnailTokenChanged();
                                     }
                                     if (done) done();
                                   });
}

}  // namespace vorn
