#pragma once

#include "cloud/CloudDetachNotice.h"
#include "cloud/CloudForkNotice.h"
#include "cloud/views/CloudNoticeBanner.h"
#include "design/foundation/PresenceTransition.h"
#include "design/surfaces/Banner.h"
#include "editor/EditorSection.h"
#include "editor/EditorState.h"
#include "editor/support/ReadOnlyBanner.h"
#include "editor/view/EditorViewFactories.h"
#include "editor/view/EditorViewTypes.h"
#include "render/export/ExportOptions.h"
#include "storage/ProjectStub.h"

#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace vorn {

class CropRotateDialog;
class EditorLeaseControl;
class EditorRightSidePanelController;
class PanelKeyboardHandOff;

class ReadOnlyBanner;
class LeaseCollisionDialog;

namespace VornFoundation {
class HotkeyRegistry;
namespace Surface {
class Banner;
class ModalOverlay;
}  // namespace Surface
}  // namespace VornFoundation

// The root view of one open project. It draws the plain bar-background colour until the project's
// EditorState exists, makes that state once (on the first showing, through the application's
// services), and then shows the shell ("editor.shell"): the toolbar, the read-only banner and the
// workspace stack holding both the canvas section and the assembly workspace, with the toast, the
// editor's dialogs and the generation gate laid over it. Only the active section is visible, takes
// clicks, is reachable by accessibility and has its shortcuts on; neither section is ever rebuilt.
//
// The view makes the editor the application's active one once shown, starts the project's load when
// asked to, and closes the editor when it goes away. It owns the editor state. Main thread.
class EditorView : public QWidget {
  Q_OBJECT
 public:
  // Stacking of the overlays over the shell, lowest first.
  enum ZOrder { kZDialog = 50, kZLeaseCollision = 60, kZGenerationGate = 60, kZExportProgress = 121 };
  // The dialog the dialog layer shows: the first that applies, in this order.
  enum class Dialog { none, leaseCollision, feedback, credits, exportOptions, cropRotate };
  static constexpr int kToastMaxWidth = 520;
  static constexpr double kExportProgressFadeSeconds = 0.14;
  static constexpr double kMinimumExportDurationSeconds = 10;
  static constexpr double kCropFallbackSide = 1024;
  // How long the missing-media notice stays.
  static constexpr int kMissingMediaNoticeMilliseconds = 4000;
  static inline const QString kMissingMediaNoticeText =
      QStringLiteral("Choose replacement media, then reconnect affected cards from the inspector.");

  EditorView(ProjectStub project, EditorEntryTransition entryTransition, bool loadsProjectOnAppear,
             EditorViewServices services, EditorViewFactories factories, QWidget* parent = nullptr);
  ~EditorView() override;

  // The project as it is open now: the editor's, whose place follows a bundle the file manager moved.
  const ProjectStub& project() const { return m_state ? m_state->project() : m_project; }
  // What the view was made with.
  const EditorViewServices& services() const { return m_services; }
  const EditorViewFactories& factories() const { return m_factories; }
  EditorState* state() const { return m_state.get(); }
  // Makes, wires and keeps the editor state when there is none yet; runs once the view is first shown.
  void ensureEditorState();
  VornFoundation::HotkeyRegistry* hotkeyRegistry() const { return m_hotkeys; }

  // The shell and its pieces, none before the editor state exists (or when a factory is missing).
  QWidget* shell() const { return m_shell; }
  QWidget* toolbar() const { return m_toolbar; }
  // Holds the toolbar; disabled and half transparent while a generation draft picks its inputs.
  QWidget* toolbarHolder() const { return m_toolbarHolder; }
  QWidget* canvasSection() const { return m_canvasSection; }
  QWidget* assemblyWorkspace() const { return m_assemblyWorkspace; }
  // The holders of the two sections, which carry the active/inactive treatment.
  QWidget* canvasSectionHolder() const { return m_canvasHolder; }
  QWidget* assemblyWorkspaceHolder() const { return m_assemblyHolder; }
  ReadOnlyBanner* readOnlyBanner() const { return m_readOnlyBanner; }
  // The banners of the editor's cloud notices, while the matching notice is set.
  CloudNoticeBanner* cloudDetachBanner() const { return m_cloudDetachBanner; }
  CloudNoticeBanner* cloudForkBanner() const { return m_cloudForkBanner; }
  VornFoundation::Surface::Banner* toastBanner() const { return m_toast; }

  // Entry presentation. The view presents its toolbar as the header and the canvas section as the canvas; a
  // piece presents its own elements with EditorEntryItemPresentation::attach(widget, element, entryTransition()),
  // and every presentation below the view follows later changes.
  const EditorEntryTransition& entryTransition() const { return m_entryTransition; }
  void setEntryTransition(const EditorEntryTransition& transition);

  // ---- Dialogs ----
  bool isCreditsPresented() const { return m_isCreditsPresented; }
  bool isExportPresented() const { return m_isExportPresented; }
  bool isFeedbackPresented() const { return m_isFeedbackPresented; }
  // Credits on a paid plan, else the plans dialog.
  void openCredits();
  // Only for a signed-in user who may send feedback.
  void openFeedback();
  void setFeedbackPresented(bool presented);
  void setCreditsPresented(bool presented);
  void setExportPresented(bool presented);
  // The toolbar's export button: asks the editor state to prepare the whole project's export.
  void exportProject();
  // The application's feedback request changed: handled and reset while it is raised.
  void feedbackRequestChanged();
  Dialog visibleDialog() const { return m_shownDialog; }
  // The widget shown for the visible dialog, the export progress and the gate, if any.
  QWidget* dialogWidget() const { return m_dialogWidget; }
  QWidget* exportProgressWidget() const { return m_exportProgress; }
  QWidget* generationGateWidget() const { return m_gateWidget; }
  // The export length offered for a timeline of `seconds`.
  static double exportDialogDuration(double timelineSeconds);
  // The file type the save panel allows for a video container (a MIME type here).
  static QString exportContainerContentType(ExportContainer container);

  // ---- Lease actions ----
  EditorLeaseControl* leaseControl() const { return m_lease.get(); }
  bool isTakingBackLease() const { return m_isTakingBackLease; }
  bool isTakingOverLease() const { return m_isTakingOverLease; }
  void takeBackLease();
  void takeOverLease();

  // ---- Generation gate ----
  const std::optional<EditorGenerationGate>& generationGate() const { return m_gate; }
  void setGenerationGate(const std::optional<EditorGenerationGate>& gate);
  void showPlansForGate();
  // A plans dialog was requested (by the gate or elsewhere): the gate steps aside.
  void plansDialogContextChanged();

  // ---- Sections, environment actions, previews ----
  void selectSection(EditorSection section);
  void locateMissingMedia();
  void presentFullscreenPreview(const QUuid& cardID);
  void presentCompositionPreview();
  // The connectivity changed; coming back online resumes interrupted generations.
  void networkAvailabilityChanged(bool online);

  // ---- Right side panel ----
  EditorRightSidePanelController* rightSidePanel() const { return m_rightPanel; }
  void showRightSidePanel(const std::optional<EditorRightSidePanelTarget>& target);

  // The crop dialog for the state's crop request, when the request names a clip, modifier and image or
  // video asset that exist.
  CropRotateDialog* cropRotateDialog() const;

 Q_SIGNALS:
  void stateCreated();
  void presentationChanged();

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  struct Logged;
  QWidget* makePiece(const char* name, const EditorViewFactories::Piece& factory);
  void buildShell();
  void registerShortcuts();
  void observeState();
  // Puts the model catalog's names in the environment of everything inside, for the generation views; again
  // whenever the catalog or its list changes.
  void installModelDisplayNames();
  void scheduleEditorState();
  void appear();
  void disappear();
  // Gives the editor's first control the keyboard unless a control of the editor has it.
  void takeKeyboard();
  // The holder of the section out of sight, whose controls Tab passes over.
  QWidget* outOfSightSection() const;
  void applySection();
  void installSectionEnvironments();
  void refreshToolbarForInputSelection();
  void previewingCardChanged();
  void canvasSelectionChanged();
  void timelineSelectionChanged();
  void refreshReadOnlyBanner();
  void refreshCloudBanners();
  void refreshDialogs();
  void refreshExportProgress();
  void refreshGate();
  void refreshToast();
  void layoutOverlays();
  void restack();
  QWidget* makeDialog(Dialog dialog);
  void applyCropSave(const QUuid& clipID, const QUuid& modifierID, const class CropRotateState& edited);
  double effectsIntensity() const;
  // The editor motion's length as the presence steps take it (0 with less motion asked for).
  int motionMilliseconds() const;
  // How the toast comes and goes, from where it is placed.
  VornFoundation::PresenceTransition toastTransition(const QWidget* toast) const;
  // How a notice banner of the shell comes and goes, and its coming once it is in the shell's column.
  VornFoundation::PresenceTransition bannerTransition(const QWidget* banner) const;
  void enterBanner(QWidget* banner);
  // How each dialog comes and goes: grown from a scale about a point of it, with a fade.
  static VornFoundation::PresenceTransition dialogTransition(Dialog dialog);
  void logMissingFactory(const char* name);

  ProjectStub m_project;
  EditorEntryTransition m_entryTransition;
  bool m_loadsProjectOnAppear;
  EditorViewServices m_services;
  EditorViewFactories m_factories;
  std::shared_ptr<SaveScheduler> m_scheduler;
  std::unique_ptr<EditorState> m_state;
  std::unique_ptr<EditorLeaseControl> m_lease;
  VornFoundation::HotkeyRegistry* m_hotkeys;
  EditorRightSidePanelController* m_rightPanel;
  bool m_stateTaskStarted = false;
  bool m_sectionsPlaced = false;
  bool m_appeared = false;

  QWidget* m_shell = nullptr;
  QVBoxLayout* m_shellLayout = nullptr;
  QWidget* m_toolbar = nullptr;
  QWidget* m_toolbarHolder = nullptr;
  QSet<QUuid> m_lastCanvasSelection;
  QPointer<ReadOnlyBanner> m_readOnlyBanner;
  QPointer<CloudNoticeBanner> m_cloudDetachBanner;
  QPointer<CloudNoticeBanner> m_cloudForkBanner;
  std::optional<CloudDetachNotice> m_shownDetachNotice;
  std::optional<CloudForkNotice> m_shownForkNotice;
  QMetaObject::Connection m_modelCatalogConnection;
  QWidget* m_workspaceStack = nullptr;
  QWidget* m_canvasHolder = nullptr;
  QWidget* m_assemblyHolder = nullptr;
  QWidget* m_canvasSection = nullptr;
  QWidget* m_assemblyWorkspace = nullptr;
  QPointer<VornFoundation::Surface::Banner> m_toast;
  QUuid m_toastID;

  bool m_isCreditsPresented = false;
  bool m_isExportPresented = false;
  bool m_isFeedbackPresented = false;
  bool m_isTakingBackLease = false;
  bool m_isTakingOverLease = false;
  Dialog m_shownDialog = Dialog::none;
  QPointer<QWidget> m_dialogWidget;
  std::optional<EditorState::CropRotateEditRequest> m_shownCrop;
  QPointer<QWidget> m_exportProgress;
  std::optional<EditorGenerationGate> m_gate;
  std::optional<EditorGenerationGate> m_shownGate;
  QPointer<QWidget> m_gateWidget;
  QSet<QString> m_loggedMissing;
  // The Project Settings panel's keyboard, and whether the panel was presented at the last look.
  PanelKeyboardHandOff* m_projectSettingsKeyboard = nullptr;
  bool m_wasProjectSettingsPresented = false;
  // The generation panel's keyboard, and the draft it showed at the last look.
  PanelKeyboardHandOff* m_generationKeyboard = nullptr;
  std::optional<QUuid> m_shownDraftID;
};

}  // namespace vorn
