/*
 * Holds the values of the project form and carries out its two jobs, creating a project and
 * changing one. submit() checks the name, closes a gate against a second submission and continues
 * from the event loop in runCreate() or runEdit(). A failure comes back through endSubmit() with a
 * message, while success calls the dismiss callback. Dialogs, storage and thumbnail work are
 * reached through the Services functions, which applicationServices() fills for the running
 * application. Work that can outlast the form copies what it needs, including the shared gate, and
 * reaches the form itself through a guarded pointer.
 */
#include "projects/ProjectFormState.h"

#include "backend/UserFacingErrorMessage.h"
#include "canvas/cards/ImageThumbnailCache.h"
#include "cloud/ProjectListState.h"
#include "design/foundation/PresenceTransition.h"
#include "platform/FileDialogChoice.h"
#include "platform/FileDialogFolder.h"
#include "platform/FutureHandOff.h"
#include "platform/MainThread.h"
#include "platform/UserFacingMessage.h"
#include "platform/UserVideosFolder.h"
#include "platform/WorkPools.h"
#include "platform/image/PictureReader.h"
#include "storage/BundleFiles.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QTimer>

#include <array>
#include <cmath>
#include <exception>

namespace vorn {

namespace {

// Accepts the tab and the Unicode space separators, the no-break space among them. Line breaks are
// control characters and do not count.
bool isFormNameSpace(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

// A dialog run on the stack goes for good as it closes: its parts stopping to show as it hides, a screen reader would
// ask about once it has returned and the dialog is gone. The hide reaches the dialog before its parts tell theirs.
class LetGoAsItHides final : public QObject {
 protected:
  // Returning false lets the dialog go on to handle its own hide event; the filter only acts ahead
  // of it. The isWidgetType() test is what makes the static_cast valid.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
      VornFoundation::letGoAsItLeaves(static_cast<QWidget*>(watched));
    }
    return false;
  }
};

}  // namespace

// The library is held by a guarded pointer, so these functions may outlive it and then do nothing
// or report no value. The thumbnail cache is captured as a plain pointer, so a cache passed in
// must live as long as the services; null selects the process's cache.
ProjectFormState::Services ProjectFormState::applicationServices(ProjectsLibrary& library,
                                                                 ImageThumbnailCache* thumbnails) {
  QPointer<ProjectsLibrary> guarded(&library);
  Services services;
  services.runSavePanel = [](const ProjectSavePanelRequest& request) -> std::optional<QUrl> {
    // Declared before the dialog so that it is destroyed after it: the filter is still there for a
    // hide event sent while the dialog is being torn down.
    LetGoAsItHides goesAsItHides;
    QFileDialog dialog;
    dialog.installEventFilter(&goesAsItHides);
    dialog.setWindowTitle(request.title);
    dialog.setLabelText(QFileDialog::LookIn, request.message);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile permits a name that does not exist yet, which is the normal case for a new project.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (request.startDirectory) dialog.setDirectory(*request.startDirectory);
    dialog.selectFile(request.suggestedFileName);
    // The dialog has closed and nothing is active yet: what the window is given now comes with it untold.
    if (request.onChosen) QObject::connect(&dialog, &QDialog::accepted, &dialog, request.onChosen);
    const std::optional<QList<QUrl>> chosen = runFileDialog(dialog);
    // No answer and an empty list both count as cancelled. The folder is remembered only past this
    // point, so cancelling leaves it unchanged.
    if (!chosen || chosen->isEmpty()) return std::nullopt;
    FileDialogFolder::remember(*chosen);
    return chosen->constFirst();
  };
  services.runImagePanel = []() -> std::optional<QUrl> {
    // Every picture format this build can decode.
    QStringList patterns;
    // Each suffix becomes a pattern and the patterns are joined by spaces: png and jpg would give
    // "Images (*.png *.jpg)".
    for (const QString& suffix : PictureReader::fileSuffixes()) patterns.append(QStringLiteral("*.") + suffix);
    std::optional<QUrl> url =
        chooseFileToOpen(nullptr, QStringLiteral("Choose Thumbnail"), FileDialogFolder::startFolder(),
                         QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' '))));
    if (url) FileDialogFolder::remember(QList<QUrl>{*url});
    return url;
  };
  services.preferredProjectsDirectory = [guarded]() -> std::optional<QUrl> {
    return guarded ? guarded->preferredProjectsDirectory() : std::nullopt;
  };
  services.setPreferredProjectsDirectory = [guarded](const QUrl& folder) {
    if (guarded) guarded->setPreferredProjectsDirectory(folder);
  };
  services.moviesDirectory = []() -> std::optional<QString> { return userVideosFolder(); };
  // bounded(6) yields 0 to 5, and the number is cast unchecked, so each of those values has to be
  // a valid ProjectTone.
  services.randomTone = [] { return Project::ProjectTone(QRandomGenerator::global()->bounded(6)); };
  services.updateProject = [guarded](const QUrl& url, const QString& name, const ProjectResolution& resolution,
                                     const ProjectsLibrary::ThumbnailEdit& thumbnail) {
    // Shared because QPromise can only be moved, while the task given to the pool is kept in a
    // copyable function. The future is taken before the task starts, so the caller has it however
    // quickly the work ends.
    auto promise = std::make_shared<QPromise<QUuid>>();
    QFuture<QUuid> future = promise->future();
    promise->start();
    // Whose edit it is is decided as it is asked for, not when the background gets to it.
    const std::optional<SignedInAccount> editor = guarded ? guarded->signedInAccount() : std::nullopt;
    workpools::longRuns().start([promise, url, name, resolution, thumbnail, editor] {
      // An exception must not leave the pool's thread. It is stored in the promise instead and is
      // thrown again when runEdit() reads the result. finish() follows on both paths, so the
      // waiting continuation gets either the id or the error.
      try {
        promise->addResult(ProjectsLibrary::updateProjectBundle(url, name, resolution, thumbnail, editor).id);
      } catch (...) {
        promise->setException(std::current_exception());
      }
      promise->finish();
    });
    return future;
  };
  // The cache is looked up when a preview loads, not when the services are made: a form without an owner's cache
  // makes the process's cache no earlier than it did.
  services.invalidateThumbnails = [thumbnails](const QUuid& projectID) {
    ImageThumbnailCache::orShared(thumbnails).invalidate(projectID);
  };
  // Calls done at once when the library is gone, so the caller's chain still reaches its end. The
  // list of locations itself is not used; what matters is that the lookup has completed.
  services.refreshLibrary = [guarded](std::function<void()> done) {
    if (!guarded) return done();
    thenOnMainThread(guarded->knownProjectLocations(), guarded.data(), [done](QFuture<QList<ProjectStub>>) { done(); });
  };
  services.loadPreview = [thumbnails](const QUrl& url, const QUuid& cacheID, const QString& sourceVersion,
                                      int maxPixels) {
    return ImageThumbnailCache::orShared(thumbnails).thumbnail(url, cacheID, sourceVersion, maxPixels);
  };
  return services;
}

// Only stores its arguments. The values of an edited project arrive with populateFromStub(), which
// the sheet calls once it is listening for changed().
ProjectFormState::ProjectFormState(Mode mode, ProjectListState* listState, Services services,
                                   std::function<void()> onDismiss, std::function<void(const ProjectStub&)> onOpen,
                                   QObject* parent)
    : QObject(parent),
      m_mode(std::move(mode)),
      m_listState(listState),
      m_services(std::move(services)),
      m_onDismiss(std::move(onDismiss)),
      m_onOpen(std::move(onOpen)) {}

// Does nothing for a new project, which keeps the default values and emits no change.
void ProjectFormState::populateFromStub() {
  const auto* edit = std::get_if<Edit>(&m_mode);
  if (!edit) return;
  const ProjectStub& stub = edit->stub;
  m_name = stub.name;
  // The form offers fixed families and tiers, so a stored size is shown as the nearest ones. That
  // loses the exact size, which resolutionToSave() makes good.
  const auto [family, landscape] =
      familyAndOrientation(nearestAspectPreset(stub.resolution.width, stub.resolution.height));
  m_selectedFamily = family;
  m_isLandscape = landscape;
  m_selectedTier = nearestResolutionTier(stub.resolution.width, stub.resolution.height);
  // Remembers the selection exactly as it was filled in, so that a later comparison can tell
  // whether the user has changed the frame.
  m_populatedFrame = std::make_tuple(m_selectedFamily, m_isLandscape, m_selectedTier);
  m_existingThumbnail = stub.thumbnailURL;
  m_existingThumbnailFingerprint = stub.thumbnailFingerprint;
  Q_EMIT changed();
}

void ProjectFormState::setName(const QString& name) {
  // An equal value emits nothing, so a control that writes back what it has just read does not
  // start another round of refreshes.
  if (name == m_name) return;
  m_name = name;
  Q_EMIT changed();
}

void ProjectFormState::setSelectedFamily(RatioFamily family) {
  m_selectedFamily = family;
  // Without an orientation the flag returns to landscape, and it stays there afterwards: going
  // from a portrait 16:9 to 1:1 and back to 16:9 gives landscape, until Portrait is chosen again.
  if (!hasOrientation(family)) m_isLandscape = true;
  Q_EMIT changed();
}

void ProjectFormState::setLandscape(bool landscape) {
  if (landscape == m_isLandscape) return;
  m_isLandscape = landscape;
  Q_EMIT changed();
}

void ProjectFormState::setSelectedTier(ResolutionTier tier) {
  if (tier == m_selectedTier) return;
  m_selectedTier = tier;
  Q_EMIT changed();
}

// The helper's second argument is the reverse of the landscape flag, hence the negation.
AspectRatioPreset ProjectFormState::aspectPreset() const { return preset(m_selectedFamily, !m_isLandscape); }

ProjectResolution ProjectFormState::chosenResolution() const {
  return ProjectResolution::fromAspect(aspectPreset(), m_selectedTier);
}

// Keeps an edited project's exact size while family, orientation and tier are as they were filled
// in. A project of 1900x1000 that is only renamed is saved as 1900x1000, not as the nearest
// preset. Changing a selector and then changing it back also restores the stored size, because
// values are compared, not edits.
ProjectResolution ProjectFormState::resolutionToSave() const {
  const auto* edit = std::get_if<Edit>(&m_mode);
  if (edit && m_populatedFrame == std::make_tuple(m_selectedFamily, m_isLandscape, m_selectedTier)) {
    return edit->stub.resolution;
  }
  return chosenResolution();
}

// A new pick wins over everything, then a removal hides the existing cover, then the existing
// cover applies. thumbnailRequest() and thumbnailEdit() follow the same order and must stay in
// line with it, or the tile would show something other than what is saved.
std::optional<QUrl> ProjectFormState::effectiveThumbnailURL() const {
  if (m_pickedThumbnail) return m_pickedThumbnail;
  if (m_clearedExisting) return std::nullopt;
  return m_existingThumbnail;
}

std::optional<ProjectThumbnailRequest> ProjectFormState::thumbnailRequest() const {
  // The version is created anew at each pick, so choosing the same path again after the file has
  // changed makes a different request and not a repeat of the old one.
  if (m_pickedThumbnail) {
    return ProjectThumbnailRequest{*m_pickedThumbnail,
                                   m_pickedThumbnailVersion.toString(QUuid::WithoutBraces).toUpper()};
  }
  if (!m_clearedExisting && m_existingThumbnail) {
    // A cover without a fingerprint has no version of its own and gets the fixed word "legacy", so
    // repeated requests for it compare equal.
    return ProjectThumbnailRequest{*m_existingThumbnail, m_existingThumbnailFingerprint
                                                             ? m_existingThumbnailFingerprint->sourceVersion()
                                                             : QStringLiteral("legacy")};
  }
  return std::nullopt;
}

// Turns the same precedence into an instruction for storage. Keep is the answer when nothing was
// touched, and also when a pick was taken back before any removal.
ProjectsLibrary::ThumbnailEdit ProjectFormState::thumbnailEdit() const {
  if (m_pickedThumbnail) return ProjectsLibrary::ThumbnailEdit::replace(m_pickedThumbnail->toLocalFile());
  if (m_clearedExisting) return ProjectsLibrary::ThumbnailEdit::remove();
  return ProjectsLibrary::ThumbnailEdit::keep();
}

void ProjectFormState::chooseThumbnail() {
  const std::optional<QUrl> picked = m_services.runImagePanel ? m_services.runImagePanel() : std::nullopt;
  // Cancelling the dialog leaves an earlier pick or removal as it was.
  if (!picked) return;
  m_pickedThumbnail = picked;
  m_pickedThumbnailVersion = QUuid::createUuid();
  m_clearedExisting = false;
  // Emitted before loading, so the buttons change at once; the tile keeps the previous preview
  // until the new one arrives.
  Q_EMIT changed();
  loadThumbnailPreview();
}

// Takes back one layer at a time. With existing cover A and picked image B, the first call drops B
// and shows A again, and the second marks A as removed. With neither there is nothing to do and no
// signal.
void ProjectFormState::removeThumbnail() {
  if (m_pickedThumbnail) {
    m_pickedThumbnail.reset();
  } else if (m_existingThumbnail) {
    m_clearedExisting = true;
  } else {
    return;
  }
  Q_EMIT changed();
  loadThumbnailPreview();
}

void ProjectFormState::loadThumbnailPreview() {
  const std::optional<ProjectThumbnailRequest> request = thumbnailRequest();
  // With no cover, or no way to load one, the old preview is dropped immediately, so a removed
  // picture does not stay in the tile.
  if (!request || !m_services.loadPreview) {
    m_thumbnailPreview.reset();
    Q_EMIT changed();
    return;
  }
  QPointer<ProjectFormState> self(this);
  // The request is captured with the load and compared on arrival. If B is picked while A is still
  // loading, A's late result no longer matches and is ignored, whichever finishes first.
  thenOnMainThread(
      m_services.loadPreview(request->url, m_thumbnailPreviewCacheID, request->sourceVersion, kPreviewMaxPixels), this,
      [self, request](QFuture<std::optional<QImage>> done) {
        // A newer pick (or a removal) made this result stale.
        if (!self || self->thumbnailRequest() != request) return;
        // Stays empty when the load throws, so a picture that cannot be read falls back to the
        // tile's symbol and does not stop the form.
        std::optional<QImage> image;
        try {
          image = done.result();
        } catch (...) {
        }
        self->m_thumbnailPreview = image;
        Q_EMIT self->changed();
      });
}

QString ProjectFormState::trimmedName(const QString& name) {
  // Two indexes close in from both ends and the inner spaces are kept: "  My  Film " becomes "My
  // Film". For a name of spaces alone they meet, and the result is empty, which submit() refuses.
  qsizetype start = 0;
  qsizetype end = name.size();
  while (start < end && isFormNameSpace(name.at(start))) ++start;
  while (end > start && isFormNameSpace(name.at(end - 1))) --end;
  return name.mid(start, end - start);
}

// Affects only the file name offered in the save panel; the project keeps the name as typed. Each
// refused character becomes a dash, so "A/B: Cut" is offered as "A-B- Cut". Trimming comes last.
QString ProjectFormState::suggestedFileName(const QString& name) {
  static const QString kRefused = QStringLiteral("/\\:*?\"<>|");
  QString cleaned = name;
  for (QChar& c : cleaned) {
    if (kRefused.contains(c)) c = QLatin1Char('-');
  }
  return trimmedName(cleaned);
}

AspectRatioPreset ProjectFormState::nearestAspectPreset(qint64 width, qint64 height) {
  // A height of 0 makes this infinite, or NaN if the width is 0 too. No candidate is then strictly
  // closer, so the result stays landscape. The strict comparison also means that the earlier
  // preset wins a tie.
  const double target = double(width) / double(height);
  AspectRatioPreset best = AspectRatioPreset::landscape;
  const auto distance = [target](AspectRatioPreset preset) {
    const auto [w, h] = ratio(preset);
    return std::abs(w / h - target);
  };
  for (AspectRatioPreset candidate : kAllAspectRatioPresets) {
    // A NaN distance (no ratio to compare) never wins.
    if (distance(candidate) < distance(best)) best = candidate;
  }
  return best;
}

std::pair<RatioFamily, bool> ProjectFormState::familyAndOrientation(AspectRatioPreset preset) {
  // The qualification is needed: inside the class the bare name would find this member and call it
  // again without end.
  return vorn::familyAndOrientation(preset);
}

QUrl ProjectFormState::withBundleExtension(const QUrl& url) {
  const QString extension = QLatin1String(BundleFiles::kBundleExtension);
  // The suffix is the part after the last dot. Any other ending is kept and the extension is added
  // behind it, so "Film.v2" keeps its "v2".
  if (QFileInfo(url.path()).suffix() == extension) return url;
  QUrl extended = url;
  extended.setPath(url.path() + QLatin1Char('.') + extension);
  return extended;
}

// For errors found before a submission begins; it leaves the gate and the submitting flag alone.
void ProjectFormState::setErrorMessage(const std::optional<QString>& message) {
  m_errorMessage = message;
  Q_EMIT changed();
}

// Sets the gate, the message and the flag before a single signal, so listeners see the button free
// and the error present in the same round. A message of std::nullopt ends the submission quietly,
// as when the save panel was cancelled.
void ProjectFormState::endSubmit(const std::optional<QString>& message) {
  m_gate->isSubmitting = false;
  m_errorMessage = message;
  m_isSubmitting = false;
  Q_EMIT changed();
}

void ProjectFormState::submit() {
  assertMainThread();
  const QString trimmed = trimmedName(m_name);
  if (trimmed.isEmpty()) {
    setErrorMessage(QStringLiteral("Project name required."));
    return;
  }
  // A second Return or click while work is running ends here. The gate is shared with callbacks
  // that may outlive the form, while m_isSubmitting is the copy that the form displays.
  if (m_gate->isSubmitting) return;
  m_gate->isSubmitting = true;
  m_isSubmitting = true;
  m_errorMessage.reset();
  Q_EMIT changed();
  if (const auto* edit = std::get_if<Edit>(&m_mode)) {
    submitEdit(edit->stub, trimmed);
    return;
  }
  // The save panel runs from the event loop, after the button has been drawn disabled.
  QPointer<ProjectFormState> self(this);
  QTimer::singleShot(0, this, [self, trimmed] {
    if (self) self->runCreate(trimmed);
  });
}

std::optional<QUrl> ProjectFormState::chooseSaveLocation(const QString& name) {
  ProjectSavePanelRequest request;
  request.title = QStringLiteral("Save Project");
  request.message = QStringLiteral("Choose where to save your project.");
  request.suggestedFileName = suggestedFileName(name) + QStringLiteral(".vornproj");
  QPointer<ProjectFormState> self(this);
  // Called from within the open panel as it is accepted, before runSavePanel() returns its result.
  request.onChosen = [self] {
    if (self) Q_EMIT self->saveLocationChosen();
  };
  const std::optional<QUrl> preferred =
      m_services.preferredProjectsDirectory ? m_services.preferredProjectsDirectory() : std::nullopt;
  // A remembered folder that was since removed would leave the panel wherever the process started.
  if (preferred && QFileInfo(preferred->toLocalFile()).isDir()) {
    request.startDirectory = preferred->toLocalFile();
  } else if (m_services.moviesDirectory) {
    request.startDirectory = m_services.moviesDirectory();
  }
  const std::optional<QUrl> chosen = m_services.runSavePanel ? m_services.runSavePanel(request) : std::nullopt;
  if (!chosen || chosen->isEmpty()) return std::nullopt;
  // The user may have typed a name without the extension, so it is completed here, after the
  // panel.
  return withBundleExtension(*chosen);
}

void ProjectFormState::runCreate(const QString& name) {
  const std::optional<QUrl> url = chooseSaveLocation(name);
  if (!url) {
    // No location means that the user cancelled: the form becomes usable again, without an error.
    endSubmit(std::nullopt);
    return;
  }
  if (m_services.setPreferredProjectsDirectory) {
    // Remembers the folder that holds the bundle, so /Movies/Film.vornproj stores /Movies. This
    // happens before the project is made and therefore stays even if the making fails.
    m_services.setPreferredProjectsDirectory(QUrl::fromLocalFile(QFileInfo(url->toLocalFile()).absolutePath()));
  }
  const Project::ProjectTone tone = m_services.randomTone ? m_services.randomTone() : Project::ProjectTone::vorn;
  const ProjectResolution resolution = chosenResolution();
  const std::optional<QString> thumbnail =
      m_pickedThumbnail ? std::optional<QString>(m_pickedThumbnail->toLocalFile()) : std::nullopt;
  if (!m_listState) {
    endSubmit(fallbackMessage(ErrorMessageContext::projectLoad));
    return;
  }
  // The form may be closed while the project is made; the new project still opens.
  QPointer<ProjectFormState> self(this);
  // The callback carries its own copies of the gate and both callbacks because the form may be
  // gone by then. On success the form is dismissed before the project is opened, and the form's
  // state is not touched after that. On failure the message is shown only if the form still
  // exists.
  m_listState->createProject(name, tone, resolution, thumbnail, *url,
                             [self, gate = m_gate, onDismiss = m_onDismiss, onOpen = m_onOpen](
                                 std::optional<ProjectStub> stub, const QString& error) {
                               gate->isSubmitting = false;
                               if (stub) {
                                 if (onDismiss) onDismiss();
                                 if (onOpen) onOpen(*stub);
                                 return;
                               }
                               if (self) self->endSubmit(sanitizedMessage(error, ErrorMessageContext::projectLoad));
                             });
}

void ProjectFormState::submitEdit(const ProjectStub& stub, const QString& name) {
  if (!stub.url) {
    endSubmit(QStringLiteral("Cannot edit: project URL is missing."));
    return;
  }
  // The cover instruction is fixed at the moment of submitting and passed on with the name; the
  // resolution is read one event-loop turn later, in runEdit(). That turn lets the button be drawn
  // disabled first.
  const ProjectsLibrary::ThumbnailEdit thumbnail = thumbnailEdit();
  const QUrl url = *stub.url;
  QPointer<ProjectFormState> self(this);
  QTimer::singleShot(0, this, [self, url, name, thumbnail] {
    if (self) self->runEdit(url, name, thumbnail);
  });
}

void ProjectFormState::runEdit(const QUrl& url, const QString& name, const ProjectsLibrary::ThumbnailEdit& thumbnail) {
  const ProjectResolution resolution = resolutionToSave();
  if (!m_services.updateProject) {
    endSubmit(fallbackMessage(ErrorMessageContext::projectLoad));
    return;
  }
  QPointer<ProjectFormState> self(this);
  QPointer<ProjectListState> listState(m_listState);
  // Not tied to the form: an edit finishes (and closes the form) even when the form went away meanwhile.
  thenOnMainThread(
      m_services.updateProject(url, name, resolution, thumbnail), QCoreApplication::instance(),
      [self, listState, services = m_services, gate = m_gate, onDismiss = m_onDismiss](QFuture<QUuid> done) {
        QUuid projectID;
        try {
          projectID = done.result();
        } catch (...) {
          // Opened here directly because endSubmit() is called only while the form exists.
          gate->isSubmitting = false;
          if (self) self->endSubmit(userFacingMessage(std::current_exception(), ErrorMessageContext::projectLoad));
          return;
        }
        // Has to come before the list reloads, or the list could show the cover cached from before
        // the edit.
        if (services.invalidateThumbnails) services.invalidateThumbnails(projectID);
        // The gate stays closed until the list has been reloaded, so the form closes over a list
        // that already shows the edit.
        const auto finish = [gate, onDismiss] {
          gate->isSubmitting = false;
          if (onDismiss) onDismiss();
        };
        // The remaining steps run one after another, each starting the next: refresh the library,
        // reload the list, finish. A list that is gone, or a missing refresh service, skips its
        // own step, and finish() still gets its turn.
        const auto reloadList = [listState, finish] {
          if (listState) {
            listState->reload(finish);
          } else {
            finish();
          }
        };
        if (services.refreshLibrary) {
          services.refreshLibrary(reloadList);
        } else {
          reloadList();
        }
      });
}

}  // namespace vorn
