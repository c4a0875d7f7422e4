/*
 * Keeps the modal layers over the root widget in step with the application state, the quit
 * coordinator and the asset pack service. A change signal runs a follow function, which compares
 * what is wanted with `m_layers` and either builds a layer and hands it to `present` or takes the
 * old one down through `retire`. The closures given to the dialogs change the state or service and
 * leave the layers alone; the resulting signal comes back to the follow function. A retired layer
 * leaves `m_layers` at once, so its surface can be presented again while the old picture still
 * fades.
 */
#include "app/shell/RootPanels.h"

#include "app/AppNotificationHost.h"
#include "app/AppPlansHost.h"
#include "app/AppState.h"
#include "app/QuitUploadCoordinator.h"
#include "app/shell/QuitWhileUploadingDialog.h"
#include "app/shell/RootNotices.h"
#include "billing/views/PlansView.h"
#include "cloud/CloudProjectsService.h"
#include "cloud/views/CloudStoragePanel.h"
#include "cloud/views/MoveToCloudDialog.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/PresenceTransition.h"
#include "design/overlay/OverlayHost.h"
#include "design/surfaces/Modals.h"
#include "library/service/assetpacks/AssetPackService.h"
#include "projects/DeleteFromCloudConfirmationModal.h"
#include "projects/ReplaceCloudCopyConfirmationModal.h"

#include <QEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QVariantAnimation>

#include <vector>

namespace vorn {
namespace {

using VornFoundation::Surface::ModalOverlay;

// A named layer over the whole root for a dialog that brings its own backdrop: it fills its parent and keeps its one
// child the same size.
class RootSurfaceLayer final : public QWidget {
 public:
  // The parent is dereferenced, so it must not be null. The filter only sees later resizes, which
  // is why the first geometry is set by hand.
  RootSurfaceLayer(const QString& identifier, const QString& label, QWidget* parent) : QWidget(parent) {
    VornFoundation::setAccessibility(this, identifier, label);
    parent->installEventFilter(this);
    setGeometry(parent->rect());
  }

 protected:
  // The parent's resize is observed and passed on, never consumed, so the parent still handles it
  // itself.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // The dialog is created after the layer has its size, but Qt holds back a hidden widget's
    // resize event until it is shown, so showing the layer is what first sizes the dialog. Only
    // direct children are touched; the dialog lays out its own contents.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->setGeometry(rect());
  }
};

// The plans view takes the whole layer and centres its own panel; a press that reaches it outside the panel is a
// press on the backdrop.
class PlansPanelFrame final : public QWidget {
 public:
  PlansPanelFrame(PlansView* view, std::function<void()> onBackdropClick)
      : m_view(view), m_onBackdropClick(std::move(onBackdropClick)) {
    // Reparenting makes the frame the view's owner, so the view is destroyed with the layer.
    view->setParent(this);
  }
  // Asks for the largest size a widget may have, so that the view can spread over the whole layer
  // instead of being held to its panel's size.
  QSize sizeHint() const override { return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX); }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    m_view->setGeometry(rect());
  }
  // Qt passes a press up to the frame when the view ignores it. The point is mapped into the
  // view's coordinates before it is compared with the panel's geometry: with a panel at (300,
  // 200), a left press at (10, 10) lies outside and counts as the backdrop. While there is no
  // panel, every left press that arrives counts as one.
  void mousePressEvent(QMouseEvent* event) override {
    QWidget* panel = m_view->panel();
    const QPoint inView = m_view->mapFrom(this, event->position().toPoint());
    if (event->button() == Qt::LeftButton && (!panel || !panel->geometry().contains(inView))) {
      event->accept();
      if (m_onBackdropClick) m_onBackdropClick();
      return;
    }
    QWidget::mousePressEvent(event);
  }

 private:
  PlansView* m_view;
  std::function<void()> m_onBackdropClick;
};

}  // namespace

// Only the order of the numbers matters, among themselves and against `kPopupLayerZ`; a higher one
// lies in front. The remove confirmation at 10058 therefore covers the storage panel at 10055 from
// which it can be opened, and the quit question covers all the other surfaces.
int RootPanels::zIndex(Surface surface) {
  switch (surface) {
    case Surface::plans:
      return 10050;
    case Surface::cloudStorage:
      return 10055;
    case Surface::moveToCloud:
      return 10057;
    case Surface::removeFromCloud:
      return 10058;
    case Surface::replaceCloudCopy:
      return 10059;
    case Surface::assetPackPrompt:
      return 10060;
    case Surface::quitWhileUploading:
      return 10090;
  }
  return 0;
}

RootPanels::RootPanels(QWidget* root, AppState* appState, Services services, QObject* parent)
    : QObject(parent), m_root(root), m_appState(appState), m_services(std::move(services)) {
  // The asset pack prompt also depends on the plans context, so both are followed: closing the
  // plans can bring up a waiting prompt, and opening them takes the prompt down.
  connect(appState, &AppState::plansDialogContextChanged, this, [this] {
    followPlans();
    followAssetPackPrompt();
  });
  connect(appState, &AppState::isCloudStoragePanelPresentedChanged, this, &RootPanels::followCloudStorage);
  connect(appState, &AppState::moveToCloudRequestChanged, this, &RootPanels::followMoveToCloud);
  connect(appState, &AppState::deleteFromCloudRequestChanged, this, &RootPanels::followRemoveFromCloud);
  connect(appState, &AppState::replaceCloudCopyRequestChanged, this, &RootPanels::followReplaceCloudCopy);
  // The move dialog receives its loading flag as a plain value when it is built, so one already
  // open has to be told of each change. With no such dialog the cast gives null and nothing
  // happens.
  connect(appState, &AppState::loadingPlansDialogContextChanged, this, [this] {
    if (auto* dialog = qobject_cast<MoveToCloudDialog*>(
            presented(Surface::moveToCloud) ? presented(Surface::moveToCloud)->findChild<MoveToCloudDialog*>()
                                            : nullptr)) {
      dialog->setPlansLoading(m_appState->loadingPlansDialogContext().has_value());
    }
  });
  CloudProjectsService* cloud = &appState->cloudProjects();
  // A braced list needs one common type, so a signal added here must have the same signature as
  // these three. The refresh returns early while no storage panel is open.
  for (auto signal : {&CloudProjectsService::remoteProjectsChanged, &CloudProjectsService::accountBytesUsedChanged,
                      &CloudProjectsService::storageLimitBytesChanged}) {
    connect(cloud, signal, this, &RootPanels::refreshCloudStoragePanel);
  }
  if (m_services.quitGuard) {
    connect(m_services.quitGuard, &QuitUploadCoordinator::stageChanged, this, &RootPanels::followQuit);
  }
  if (m_services.assetPacks) {
    connect(m_services.assetPacks, &AssetPackService::shouldShowFirstLaunchPromptChanged, this,
            &RootPanels::followAssetPackPrompt);
  }
  // The signals report only later changes, so each surface is followed once for requests that were
  // already set before this object existed.
  followPlans();
  followCloudStorage();
  followMoveToCloud();
  followRemoveFromCloud();
  followReplaceCloudCopy();
  followQuit();
  followAssetPackPrompt();
  // Surfaces present from the start appear in their final state instead of fading in.
  finishAnimations();
}

RootPanels::~RootPanels() = default;

// Gives null both for a surface with no entry and for one whose widget has been destroyed, so the
// follow functions build a new layer in either case.
QWidget* RootPanels::presented(Surface surface) const {
  const auto found = m_layers.find(surface);
  return found == m_layers.end() ? nullptr : found->second.data();
}

void RootPanels::setPopupLayer(QWidget* layer) {
  m_popupLayer = layer;
  restack();
}

// --- Presenting ----------------------------------------------------------------------------------------------------

VornFoundation::PresenceTransition RootPanels::transitionOf(Surface surface) {
  // The cloud confirmations grow from 98.5 % about their middle as they fade; the other surfaces fade.
  if (surface == Surface::removeFromCloud || surface == Surface::replaceCloudCopy) {
    return VornFoundation::PresenceTransition::scaled(kCloudConfirmationScale, VornFoundation::PresenceAnchor::centre);
  }
  return VornFoundation::PresenceTransition::fade();
}

// An existing entry is overwritten without being taken down, so callers first check `presented` or
// call `retire`. The entry is set before the signal, so listeners already find the new layer.
void RootPanels::present(Surface surface, QWidget* layer) {
  m_layers[surface] = layer;
  layer->show();
  // The confirmation modal fades itself in.
  if (!dynamic_cast<VornFoundation::VornConfirmationModal*>(layer)) {
    VornFoundation::playPresence(layer, true, transitionOf(surface), VornFoundation::effectsScaledMilliseconds());
  }
  // A new child widget starts on top of its siblings whatever its rank. Plans opened from the move
  // dialog, 10050 against 10057, would cover that dialog without this.
  restack();
  Q_EMIT surfacesChanged();
}

// Does nothing, and emits nothing, when the surface has no entry, so the follow functions can call
// it freely.
void RootPanels::retire(Surface surface) {
  const auto found = m_layers.find(surface);
  if (found == m_layers.end()) return;
  // Copied out first because erasing the entry invalidates the iterator.
  QPointer<QWidget> layer = found->second;
  m_layers.erase(found);
  if (layer) {
    // Gone for input at once; the picture fades.
    layer->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    // This modal runs its own departure and does not join `m_leaving`, so `finishAnimations` does
    // not cut it short.
    if (auto* modal = dynamic_cast<VornFoundation::VornConfirmationModal*>(layer.data())) {
      modal->dismiss();
    } else {
      m_leaving.append(layer);
      VornFoundation::playPresence(layer, false, transitionOf(surface), VornFoundation::effectsScaledMilliseconds(),
                                   [layer] {
                                     // The layer can be destroyed before the fade ends, for
                                     // example by `finishAnimations` or together with the root.
                                     if (!layer) return;
                                     layer->hide();
                                     // Deletion is deferred because a layer is often retired from
                                     // a click inside it; deleting it directly could destroy a
                                     // dialog whose closure is still running.
                                     layer->deleteLater();
                                   });
    }
  }
  Q_EMIT surfacesChanged();
}

// Brings every transition it tracks to its end at once: leaving layers are hidden and scheduled
// for deletion, and arriving ones jump to their final look.
void RootPanels::finishAnimations() {
  // `std::as_const` keeps the range loop from detaching the shared Qt list.
  for (const QPointer<QWidget>& layer : std::as_const(m_leaving)) {
    if (!layer) continue;
    layer->hide();
    layer->deleteLater();
  }
  m_leaving.clear();
  for (const auto& [surface, layer] : m_layers) {
    if (!layer) continue;
    // The animations are found by object name among the layer's direct children, so this depends
    // on the presence code keeping that name and parent. Setting the time to the full duration
    // applies the end value.
    for (auto* fade :
         layer->findChildren<QVariantAnimation*>(QStringLiteral("vornPresence"), Qt::FindDirectChildrenOnly)) {
      fade->setCurrentTime(fade->duration());
    }
  }
}

void RootPanels::restack() {
  if (!m_root) return;
  std::vector<std::pair<int, QWidget*>> ordered;
  for (const auto& [surface, layer] : m_layers) {
    if (layer) ordered.emplace_back(zIndex(surface), layer.data());
  }
  if (m_popupLayer) ordered.emplace_back(kPopupLayerZ, m_popupLayer.data());
  // Raising in ascending order leaves the highest rank in front: storage at 10055 is raised first,
  // the remove confirmation at 10058 after it. The stable sort keeps the popup layer, which was
  // added last, above a panel of equal rank.
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [z, layer] : ordered) layer->raise();
  // The notification stack lies over every panel.
  for (auto* host : m_root->findChildren<AppNotificationHost*>(Qt::FindDirectChildrenOnly)) host->raise();
}

// --- Following the requests ------------------------------------------------------------------------------------------

void RootPanels::followPlans() {
  const bool wanted = m_appState && m_appState->plansDialogContext().has_value();
  if (wanted && !presented(Surface::plans)) present(Surface::plans, makePlansLayer());
  if (!wanted) retire(Surface::plans);
}

void RootPanels::followCloudStorage() {
  const bool wanted = m_appState && m_appState->isCloudStoragePanelPresented();
  if (wanted && !presented(Surface::cloudStorage)) present(Surface::cloudStorage, makeCloudStorageLayer());
  if (!wanted) retire(Surface::cloudStorage);
}

// The cloud requests notify on every assignment: each one is a new request with its own closures, so its dialog
// is built anew.
void RootPanels::followMoveToCloud() {
  retire(Surface::moveToCloud);
  if (m_appState && m_appState->moveToCloudRequest()) present(Surface::moveToCloud, makeMoveToCloudLayer());
}

// Confirming or cancelling clears the request, which leads back here with nothing set, so the old
// layer is retired and no new one is built.
void RootPanels::followRemoveFromCloud() {
  retire(Surface::removeFromCloud);
  if (m_appState && m_appState->deleteFromCloudRequest()) {
    present(Surface::removeFromCloud, makeRemoveFromCloudLayer());
  }
}

void RootPanels::followReplaceCloudCopy() {
  retire(Surface::replaceCloudCopy);
  if (m_appState && m_appState->replaceCloudCopyRequest()) {
    present(Surface::replaceCloudCopy, makeReplaceCloudCopyLayer());
  }
}

// A move from one stage to another keeps the layer, since the dialog follows the coordinator by
// itself; only the loss of the stage retires it.
void RootPanels::followQuit() {
  const bool wanted = m_services.quitGuard && m_services.quitGuard->stage().has_value();
  if (wanted && !presented(Surface::quitWhileUploading)) present(Surface::quitWhileUploading, makeQuitLayer());
  if (!wanted) retire(Surface::quitWhileUploading);
}

// Opening the plans while the prompt is up retires it without touching the service's flag, so a
// new prompt is built once the plans close.
void RootPanels::followAssetPackPrompt() {
  // The plans panel comes first; the prompt waits under it until it closes.
  const bool wanted = m_services.assetPacks && m_services.assetPacks->shouldShowFirstLaunchPrompt() && m_appState &&
                      !m_appState->plansDialogContext().has_value();
  if (wanted && !presented(Surface::assetPackPrompt)) present(Surface::assetPackPrompt, makeAssetPackPrompt());
  if (!wanted) retire(Surface::assetPackPrompt);
}

// --- The surfaces --------------------------------------------------------------------------------------------------

QWidget* RootPanels::makePlansLayer() {
  QPointer<AppState> state = m_appState;
  auto* host = new AppPlansHost(m_appState);
  auto* view = new PlansView(host);
  // The host is created without a parent and then given to the view, so the two are destroyed
  // together.
  host->setParent(view);
  // Closable by the backdrop only where the dialog itself may close: never after sign-in, never while a
  // confirmation is up or a plan change waits. The rule is read at the click.
  auto backdrop = [state] {
    // A pending plan action blocks the backdrop whatever the context is.
    if (!state || state->isPlanActionPending()) return;
    const std::optional<PlansDialogContext>& context = state->plansDialogContext();
    if (context && (*context == PlansDialogContext::upgrade || *context == PlansDialogContext::manageSubscription)) {
      state->dismissPlansDialog();
    }
  };
  auto* frame = new PlansPanelFrame(view, backdrop);
  // The last field, where the storage panel passes its backdrop handler, stays empty: the frame
  // covers the layer and reports backdrop presses itself.
  return new ModalOverlay({QStringLiteral("plans-dialog"), QStringLiteral("Vorn Studio Plans and credits"), kPlansDim, {}},
                          frame, m_root);
}

QWidget* RootPanels::makeCloudStorageLayer() {
  CloudStoragePanelOptions options;
  auto* panel = new CloudStoragePanel(options);
  auto* overlay = new ModalOverlay(
      {QStringLiteral("cloud-storage-panel"), QStringLiteral("Cloud storage"), kPanelDim, [this] {
         closeCloudStoragePanel();
       }},
      panel, m_root);
  // Entered here, ahead of `present`, because the refresh finds the panel through `presented`.
  // Without the entry it would return early, and the panel would open with default options and no
  // working callbacks until the next cloud signal.
  m_layers[Surface::cloudStorage] = overlay;
  refreshCloudStoragePanel();
  return overlay;
}

// Builds the complete options each time, closures included, because `setOptions` is given a whole
// new set and not a change to the old one.
void RootPanels::refreshCloudStoragePanel() {
  QWidget* layer = presented(Surface::cloudStorage);
  auto* panel = layer ? layer->findChild<CloudStoragePanel*>() : nullptr;
  if (!panel || !m_appState) return;
  const CloudProjectsService& cloud = m_appState->cloudProjects();
  CloudStoragePanelOptions options;
  options.remoteProjects = cloud.remoteProjects();
  options.accountBytesUsed = cloud.accountBytesUsed();
  options.storageLimitBytes = cloud.storageLimitBytes();
  QPointer<RootPanels> self(this);
  options.onDeleteFromCloud = [self](const CloudProjectDTO& project) {
    if (self) self->requestDeleteFromCloud(project);
  };
  options.onViewPlans = [self] {
    if (!self) return;
    // The storage panel ranks above the plans, 10055 against 10050, so left open it would lie over
    // them.
    self->closeCloudStoragePanel();
    if (self->m_appState) self->m_appState->openPlansDialog();
  };
  options.onDismiss = [self] {
    if (self) self->closeCloudStoragePanel();
  };
  panel->setOptions(std::move(options));
}

QWidget* RootPanels::makeMoveToCloudLayer() {
  // A copy, because dismissing the dialog clears the state's request while the finish closure
  // still needs its handler. The caller has checked that a request is set; without one this
  // dereference is invalid.
  const AppState::MoveToCloudRequest request = *m_appState->moveToCloudRequest();
  QPointer<AppState> state = m_appState;
  QPointer<AppNotificationCenter> center = m_services.notificationCenter;
  MoveToCloudDialogOptions options;
  options.stub = request.stub;
  options.cloudProjects = &m_appState->cloudProjects();
  options.isPlansLoading = m_appState->loadingPlansDialogContext().has_value();
  options.onDismiss = [state] {
    if (state) state->setMoveToCloudRequest(std::nullopt);
  };
  // The move dialog stays up under the plans panel's request; it is drawn above it.
  options.onOpenPlans = [state] {
    if (state) state->openPlansDialog();
  };
  options.onManageStorage = [state] {
    if (state) state->openCloudStoragePanel();
  };
  options.onFinished = [center, request](MoveToCloudOutcome outcome) {
    RootNotices::finishMoveToCloud(center, outcome, request);
  };
  auto* layer = new RootSurfaceLayer(QStringLiteral("editor-move-to-cloud"), QStringLiteral("Move to Cloud"), m_root);
  // The layer is the dialog's parent and so its owner, which is why the pointer is not kept. The
  // loading update finds the dialog again by its type.
  new MoveToCloudDialog(std::move(options), layer);
  return layer;
}

QWidget* RootPanels::makeRemoveFromCloudLayer() {
  const AppState::DeleteFromCloudRequest request = *m_appState->deleteFromCloudRequest();
  QPointer<AppState> state = m_appState;
  DeleteFromCloudConfirmationOptions options;
  options.projectName = request.projectName;
  options.subject = request.subject;
  options.hasLocalCopy = request.hasLocalCopy;
  options.bytesUsed = request.bytesUsed;
  // The request goes first, so its action runs with the confirmation already closed.
  options.onConfirm = [state, onConfirmed = request.onConfirmed] {
    if (state) state->setDeleteFromCloudRequest(std::nullopt);
    if (onConfirmed) onConfirmed();
  };
  options.onCancel = [state] {
    if (state) state->setDeleteFromCloudRequest(std::nullopt);
  };
  auto* layer = new RootSurfaceLayer(QStringLiteral("editor-delete-from-cloud"),
                                     QStringLiteral("Remove from Cloud Confirmation"), m_root);
  new DeleteFromCloudConfirmationModal(std::move(options), layer);
  return layer;
}

// Follows the same pattern as the remove confirmation: a copied request, cleared first and its
// action run afterwards. The caller guarantees that a request is set.
QWidget* RootPanels::makeReplaceCloudCopyLayer() {
  const AppState::ReplaceCloudCopyRequest request = *m_appState->replaceCloudCopyRequest();
  QPointer<AppState> state = m_appState;
  ReplaceCloudCopyConfirmationOptions options;
  options.project = request.stub;
  options.onConfirm = [state, onConfirmed = request.onConfirmed] {
    if (state) state->setReplaceCloudCopyRequest(std::nullopt);
    if (onConfirmed) onConfirmed();
  };
  options.onCancel = [state] {
    if (state) state->setReplaceCloudCopyRequest(std::nullopt);
  };
  auto* layer = new RootSurfaceLayer(QStringLiteral("editor-replace-cloud-copy"),
                                     QStringLiteral("Replace Cloud Copy Confirmation"), m_root);
  new ReplaceCloudCopyConfirmationModal(std::move(options), layer);
  return layer;
}

QWidget* RootPanels::makeQuitLayer() {
  // The dialog's modal shell brings the dimmed backdrop, whose click cancels the quit.
  // The layer comes with each new question, and a question about closing the project names that.
  const auto& stage = m_services.quitGuard->stage();
  // Read once, when the layer is built, so the accessible name does not follow later stages of the
  // same question.
  const bool closing = stage && stage->purpose == QuitUploadCoordinator::Purpose::close;
  auto* layer = new RootSurfaceLayer(QStringLiteral("quit-while-uploading"),
                                     closing ? QStringLiteral("Close Without Saving Confirmation")
                                             : QStringLiteral("Quit While Uploading Confirmation"),
                                     m_root);
  new QuitWhileUploadingDialog(m_services.quitGuard, layer);
  return layer;
}

// `packs` is used unchecked while the texts are read, which relies on `followAssetPackPrompt`
// having tested the service. The closures run later and check it for themselves.
QWidget* RootPanels::makeAssetPackPrompt() {
  QPointer<AssetPackService> packs = m_services.assetPacks;
  VornFoundation::VornConfirmationModalOptions options;
  options.title = QStringLiteral("Download ") + packs->packName() + QStringLiteral("?");
  options.message = packs->firstLaunchPromptMessage();
  options.confirmLabel = QStringLiteral("Download");
  options.cancelLabel = QStringLiteral("Not now");
  options.style = VornFoundation::VornConfirmationModalOptions::Style::standard;
  // Downloading does not mark the prompt seen; "Not now" does.
  options.onConfirm = [packs] {
    if (!packs) return;
    // Lowering the flag is what takes the prompt down, through `followAssetPackPrompt`, and it
    // happens before the download starts.
    packs->setShouldShowFirstLaunchPrompt(false);
    packs->startDownload(false);
  };
  options.onCancel = [packs] {
    if (packs) packs->dismissFirstLaunchPrompt();
  };
  // The modal is itself the layer, with no `RootSurfaceLayer` around it, which is why `present`
  // and `retire` test for this type.
  return new VornFoundation::VornConfirmationModal(std::move(options), m_root);
}

// --- Actions -----------------------------------------------------------------------------------------------------

void RootPanels::closeCloudStoragePanel() {
  // Only the state changes here; its signal then retires the layer through `followCloudStorage`.
  if (m_appState && m_appState->isCloudStoragePanelPresented()) m_appState->setCloudStoragePanelPresented(false);
}

// Stubs without a URL are left out, and the first remaining one wins for a repeated id: given a
// stub with no URL and then one with a URL under the same id, the second is kept. With no source
// of stubs the result is empty, so each project counts as having no local copy.
QHash<QUuid, ProjectStub> RootPanels::localProjectsByID() const {
  QHash<QUuid, ProjectStub> byID;
  if (!m_services.cachedProjectStubs) return byID;
  for (const ProjectStub& stub : m_services.cachedProjectStubs()) {
    if (stub.url && !byID.contains(stub.id)) byID.insert(stub.id, stub);
  }
  return byID;
}

// Deletes nothing by itself: it sets a request, whose signal brings up the confirmation, and the
// deletion runs only from `onConfirmed`.
void RootPanels::requestDeleteFromCloud(const CloudProjectDTO& project) {
  if (!m_appState) return;
  AppState::DeleteFromCloudRequest request;
  request.projectName = project.name;
  request.subject = project.hasNoHeadRevision() ? AppState::DeleteFromCloudRequest::Subject::strandedReservation
                                                : AppState::DeleteFromCloudRequest::Subject::cloudCopy;
  request.hasLocalCopy = localProjectsByID().contains(project.id);
  request.bytesUsed = project.bytesUsed;
  QPointer<AppState> state = m_appState;
  // The id is captured by value because `project` is a reference from the panel and need not last
  // until the user answers.
  request.onConfirmed = [state, id = project.id] {
    if (state) state->deleteFromCloud(id);
  };
  m_appState->setDeleteFromCloudRequest(std::move(request));
}

}  // namespace vorn
