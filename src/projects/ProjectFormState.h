#pragma once

#include "model/Project.h"
#include "model/ProjectResolution.h"
#include "storage/ProjectStub.h"
#include "storage/ProjectsLibrary.h"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <variant>

namespace vorn {

class ImageThumbnailCache;
class ProjectListState;

// The one flag that refuses a second submit of the project form. A plain object, not observed: the submit
// action takes it synchronously, so a second press is refused before the disabled button is ever drawn.
class ProjectSubmitGate {
 public:
  bool isSubmitting = false;
};

// What the save panel of the create path shows.
struct ProjectSavePanelRequest {
  QString title;
  QString message;
  QString suggestedFileName;
  std::optional<QString> startDirectory;
  // Run as the panel takes its choice, before the window it came from is active again.
  std::function<void()> onChosen;
};

// The state and actions behind the project form (ProjectFormSheet), in which the user creates a project or
// changes one: name, aspect family and orientation, resolution tier and cover picture. It checks the name,
// guards against a second submit, asks where to save a new bundle and creates it through the list state,
// or rewrites an edited bundle off the main thread and refreshes the list. Panels, the library and the
// thumbnail cache arrive as services so a test answers them. Main thread only.
class ProjectFormState : public QObject {
  Q_OBJECT

 public:
  struct Create {};
  struct Edit {
    ProjectStub stub;
  };
  using Mode = std::variant<Create, Edit>;

  struct Services {
    // The modal save panel; none when cancelled.
    std::function<std::optional<QUrl>(const ProjectSavePanelRequest&)> runSavePanel;
    // The modal picture panel ("Choose Thumbnail", images only); none when cancelled.
    std::function<std::optional<QUrl>()> runImagePanel;
    std::function<std::optional<QUrl>()> preferredProjectsDirectory;
    std::function<void(const QUrl&)> setPreferredProjectsDirectory;
    // The user's Videos folder (else home), where a save panel starts without a remembered folder.
    std::function<std::optional<QString>()> moviesDirectory;
    std::function<Project::ProjectTone()> randomTone;
    // Rewrites the bundle (off the main thread) and gives the project's id.
    std::function<QFuture<QUuid>(const QUrl&, const QString&, const ProjectResolution&,
                                 const ProjectsLibrary::ThumbnailEdit&)>
        updateProject;
    // Drops the cached thumbnails of a project id.
    std::function<void(const QUuid&)> invalidateThumbnails;
    // Rescans the library's known locations; calls back on the main thread.
    std::function<void(std::function<void()>)> refreshLibrary;
    // Decodes a preview at most `maxPixels` on its long side under the form's own cache id.
    std::function<QFuture<std::optional<QImage>>(const QUrl&, const QUuid& cacheID, const QString& sourceVersion,
                                                 int maxPixels)>
        loadPreview;
  };

  static constexpr int kPreviewMaxPixels = 768;

  // Panels on QFileDialog, the given projects library and image thumbnail cache (the process's cache when none
  // is given).
  static Services applicationServices(ProjectsLibrary& library, ImageThumbnailCache* thumbnails = nullptr);

  ProjectFormState(Mode mode, ProjectListState* listState, Services services, std::function<void()> onDismiss,
                   std::function<void(const ProjectStub&)> onOpen, QObject* parent = nullptr);

  const Mode& mode() const { return m_mode; }
  bool isEditing() const { return std::holds_alternative<Edit>(m_mode); }

  // Fills the edit values from the stub; does nothing in create mode. Run each time the form is shown.
  void populateFromStub();

  const QString& name() const { return m_name; }
  void setName(const QString& name);
  RatioFamily selectedFamily() const { return m_selectedFamily; }
  // Also turns the orientation to landscape for a family without one (square, cinematic).
  void setSelectedFamily(RatioFamily family);
  bool isLandscape() const { return m_isLandscape; }
  void setLandscape(bool landscape);
  ResolutionTier selectedTier() const { return m_selectedTier; }
  void setSelectedTier(ResolutionTier tier);
  AspectRatioPreset aspectPreset() const;
  // The frame the chosen controls stand for.
  ProjectResolution chosenResolution() const;
  // What an edit saves: the project's own frame while no frame control has changed from the values the
  // form was filled with (so a size that is no preset survives a rename), else the chosen frame.
  ProjectResolution resolutionToSave() const;

  bool isSubmitting() const { return m_isSubmitting; }
  const ProjectSubmitGate& submitGate() const { return *m_gate; }
  const std::optional<QString>& errorMessage() const { return m_errorMessage; }

  // The cover section.
  const std::optional<QUrl>& pickedThumbnail() const { return m_pickedThumbnail; }
  const std::optional<QUrl>& existingThumbnail() const { return m_existingThumbnail; }
  bool clearedExisting() const { return m_clearedExisting; }
  std::optional<QUrl> effectiveThumbnailURL() const;
  std::optional<ProjectThumbnailRequest> thumbnailRequest() const;
  ProjectsLibrary::ThumbnailEdit thumbnailEdit() const;
  const std::optional<QImage>& thumbnailPreview() const { return m_thumbnailPreview; }
  const QUuid& thumbnailPreviewCacheID() const { return m_thumbnailPreviewCacheID; }
  void chooseThumbnail();
  void removeThumbnail();
  // Starts the preview of the current request; a result that arrives after the request changed is dropped.
  void loadThumbnailPreview();

  // The submit button's action.
  void submit();

  // The save panel's suggested stem: the nine characters file names refuse become "-", then spaces and
  // tabs are trimmed.
  static QString suggestedFileName(const QString& name);
  // Spaces and tabs trimmed at both ends; line breaks stay.
  static QString trimmedName(const QString& name);
  // The preset closest to width / height; earlier presets win ties; landscape when no ratio can be formed.
  static AspectRatioPreset nearestAspectPreset(qint64 width, qint64 height);
  // The family and orientation of a preset.
  static std::pair<RatioFamily, bool> familyAndOrientation(AspectRatioPreset preset);
  // The chosen save location with ".vornproj" added when the panel dropped it (the library lists
  // bundles by that extension only).
  static QUrl withBundleExtension(const QUrl& url);

 Q_SIGNALS:
  void changed();
  // The save panel of the create path took a place, while its window has not the keyboard back yet.
  void saveLocationChosen();

 private:
  void runCreate(const QString& name);
  void submitEdit(const ProjectStub& stub, const QString& name);
  void runEdit(const QUrl& url, const QString& name, const ProjectsLibrary::ThumbnailEdit& thumbnail);
  std::optional<QUrl> chooseSaveLocation(const QString& name);
  void endSubmit(const std::optional<QString>& message);
  void setErrorMessage(const std::optional<QString>& message);

  Mode m_mode;
  ProjectListState* m_listState = nullptr;
  Services m_services;
  std::function<void()> m_onDismiss;
  std::function<void(const ProjectStub&)> m_onOpen;

  QString m_name;
  RatioFamily m_selectedFamily = RatioFamily::sixteenNine;
  bool m_isLandscape = true;
  ResolutionTier m_selectedTier = ResolutionTier::p1080;
  // The frame controls as populated from the edited project.
  std::optional<std::tuple<RatioFamily, bool, ResolutionTier>> m_populatedFrame;
  bool m_isSubmitting = false;
  // Shared so a task still running after the form closed releases the same gate.
  std::shared_ptr<ProjectSubmitGate> m_gate = std::make_shared<ProjectSubmitGate>();
  std::optional<QString> m_errorMessage;
  std::optional<QUrl> m_pickedThumbnail;
  std::optional<QUrl> m_existingThumbnail;
  std::optional<ProjectThumbnailFingerprint> m_existingThumbnailFingerprint;
  bool m_clearedExisting = false;
  std::optional<QImage> m_thumbnailPreview;
  QUuid m_thumbnailPreviewCacheID = QUuid::createUuid();
  QUuid m_pickedThumbnailVersion = QUuid::createUuid();
};

}  // namespace vorn
