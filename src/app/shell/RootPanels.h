#pragma once

#include "backend/records/CloudProjectRecords.h"
#include "design/foundation/PresenceTransition.h"
#include "storage/ProjectStub.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <map>

#include <functional>

namespace vorn {

class AppNotificationCenter;
class AppState;
class AssetPackService;
class QuitUploadCoordinator;

// The window-wide panels and confirmations of the main window. Screens, commands and services never present these
// themselves: they set a request (the application state's plans context, storage-panel flag and cloud requests,
// the quit coordinator's stage, the starter pack's first-launch flag) and this object draws the matching surface over
// the whole root and takes it away when the request clears. Confirming clears the request before its own action
// runs. The surfaces stack by their z values together with the popup layer (10080), and the notification stack
// stays above them all. Main thread.
class RootPanels : public QObject {
  Q_OBJECT
 public:
  enum class Surface {
    plans,
    cloudStorage,
    moveToCloud,
    removeFromCloud,
    replaceCloudCopy,
    assetPackPrompt,
    quitWhileUploading,
  };
  static int zIndex(Surface surface);
  static constexpr int kPopupLayerZ = 10080;
  static constexpr double kPlansDim = 0.62;
  static constexpr double kPanelDim = 0.55;

  struct Services {
    QuitUploadCoordinator* quitGuard = nullptr;
    AssetPackService* assetPacks = nullptr;
    // Where a failed move to the cloud is told.
    AppNotificationCenter* notificationCenter = nullptr;
    // The projects library's last known projects; none known without it.
    std::function<QList<ProjectStub>()> cachedProjectStubs;
  };

  // Draws over `root`, which it does not own.
  RootPanels(QWidget* root, AppState* appState, Services services, QObject* parent = nullptr);
  ~RootPanels() override;

  // The popup layer, kept at its place in the stack.
  void setPopupLayer(QWidget* layer);

  // The surface shown for a request; null while there is none (one leaving still fades out).
  QWidget* presented(Surface surface) const;

  void closeCloudStoragePanel();
  // Asks to confirm removing `project` from the cloud, above the storage panel.
  void requestDeleteFromCloud(const CloudProjectDTO& project);
  // The cached projects with a bundle, by id; the first of a repeated id is kept.
  QHash<QUuid, ProjectStub> localProjectsByID() const;

  // Ends the fades under way.
  void finishAnimations();

 Q_SIGNALS:
  void surfacesChanged();

 private:
  void followPlans();
  void followCloudStorage();
  void followMoveToCloud();
  void followRemoveFromCloud();
  void followReplaceCloudCopy();
  void followQuit();
  void followAssetPackPrompt();
  void refreshCloudStoragePanel();

  QWidget* makePlansLayer();
  QWidget* makeCloudStorageLayer();
  QWidget* makeMoveToCloudLayer();
  QWidget* makeRemoveFromCloudLayer();
  QWidget* makeReplaceCloudCopyLayer();
  QWidget* makeQuitLayer();
  QWidget* makeAssetPackPrompt();

  static constexpr double kCloudConfirmationScale = 0.985;
  static VornFoundation::PresenceTransition transitionOf(Surface surface);
  void present(Surface surface, QWidget* layer);
  void retire(Surface surface);
  void restack();

  QPointer<QWidget> m_root;
  QPointer<AppState> m_appState;
  Services m_services;
  std::map<Surface, QPointer<QWidget>> m_layers;
  QList<QPointer<QWidget>> m_leaving;
  QPointer<QWidget> m_popupLayer;
};

}  // namespace vorn
