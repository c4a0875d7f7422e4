// The main window's notices as the application posts them: an export that outlived its editor (going on, complete,
// failed) and a reset email asked for from the account menu (sent, not sent), over a window whose project has
// closed; and the quit's question about an export under way.
#include "DesignGallery.h"

#include "app/AppNotificationCenter.h"
#include "app/AppNotificationHost.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/OutlivingExports.h"
#include "app/QuitUploadCoordinator.h"
#include "app/shell/RootPanels.h"
#include "app/shell/RootView.h"
#include "backend/auth/AuthNotice.h"
#include "editor/OutlivingExport.h"
#include "render/export/ExportError.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPalette>

#include <atomic>
#include <memory>

namespace vorn::DesignGallery {
namespace {

const QString kGalleryEmail = QStringLiteral("ada.lovelace@example.com");

// An export of "Harbour at dusk" (or another project) whose editor has closed, 40 % through.
std::shared_ptr<OutlivingExport> galleryOutlivingExport(const QString& project = QStringLiteral("Harbour at dusk")) {
  return std::make_shared<OutlivingExport>(
      project, QUrl::fromLocalFile(QStringLiteral("/home/ada/Videos/") + project + QStringLiteral(".mp4")),
      ExportOptions(), 0.4, ExportFindings(), std::make_shared<std::atomic<bool>>(false));
}

// The main window over a plain content, its notices shown at once, with what `post` puts in its centre.
QWidget* buildNoticeWindow(const std::function<void(AppNotificationCenter&, QObject& owner)>& post) {
  auto* center = new AppNotificationCenter;
  auto* window = new MainWindow(center);
  center->setParent(window);
  window->setObjectName(QStringLiteral("app-window"));
  window->notificationHost()->setEffectsIntensityProvider([] { return 0.0; });
  auto* content = new QWidget;
  QPalette palette = content->palette();
  palette.setColor(QPalette::Window, QColor::fromRgbF(0.094f, 0.090f, 0.086f));
  content->setPalette(palette);
  content->setAutoFillBackground(true);
  window->setRootView(content);
  window->resize(1280, 800);
  post(*center, *window);
  return window;
}

void settleNoticeWindow(QWidget* window) {
  window->setAttribute(Qt::WA_DontShowOnScreen, true);
  window->show();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

// The exports that outlive their editors, telling the window's centre, living as long as the window.
OutlivingExports* galleryExports(AppNotificationCenter& center, QObject& owner) {
  auto* exports = new OutlivingExports(&owner);
  exports->setNotices({[&center](const AppNotification& notice) { center.post(notice); },
                       [&center](const QString& id) {
                         center.dismiss(id, AppNotification::DismissReason::programmatic());
                       }});
  return exports;
}

void addWindowNotices(QList<Entry>& entries) {
  const QString control = QStringLiteral("MainWindow");
  const struct {
    const char* state;
    std::function<void(AppNotificationCenter&, QObject&)> post;
  } states[] = {
      {"notice-export-goes-on",
       [](AppNotificationCenter& center, QObject& owner) {
         galleryExports(center, owner)->receive(galleryOutlivingExport());
       }},
      // Three under way: the notice shows the last one handed on, and pages on to the others.
      {"notice-exports-under-way",
       [](AppNotificationCenter& center, QObject& owner) {
         OutlivingExports* exports = galleryExports(center, owner);
         for (const char* project : {"Harbour at dusk", "Market day", "Tide pools"})
           exports->receive(galleryOutlivingExport(QString::fromLatin1(project)));
       }},
      {"notice-export-complete",
       [](AppNotificationCenter& center, QObject& owner) {
         const std::shared_ptr<OutlivingExport> run = galleryOutlivingExport();
         galleryExports(center, owner)->receive(run);
         run->reportEnd(run->destination(), nullptr);
       }},
      {"notice-export-failed",
       [](AppNotificationCenter& center, QObject& owner) {
         const std::shared_ptr<OutlivingExport> run = galleryOutlivingExport();
         galleryExports(center, owner)->receive(run);
         run->reportEnd(std::nullopt,
                        std::make_exception_ptr(ExportError::exportFailed(QStringLiteral("The disk is full."))));
       }},
      {"notice-password-reset-sent",
       [](AppNotificationCenter& center, QObject&) {
         center.post(Application::passwordResetNotice(AuthNotice::passwordResetEmailSent(kGalleryEmail).message(),
                                                      false));
       }},
      {"notice-password-reset-not-sent",
       [](AppNotificationCenter& center, QObject&) {
         center.post(Application::passwordResetNotice(
             QStringLiteral("The reset email wasn't sent: Vorn Studio couldn't reach the server. Check your internet "
                            "connection and try again."),
             true));
       }},
  };
  for (const auto& shown : states) {
    entries.append({control, QString::fromLatin1(shown.state),
                    [post = shown.post] { return buildNoticeWindow(post); }, &settleNoticeWindow});
  }
}

// Quit while an export runs on past its closed project: the question names the export and what becomes of its file.
QWidget* buildQuitWhileExportingRoot() {
  AppLaunchConfiguration configuration;
  configuration.mode = AppLaunchMode::verification;
  auto* state = new AppState(configuration, 0);
  state->outlivingExports().receive(galleryOutlivingExport());
  auto* quit = new QuitUploadCoordinator(nullptr, [] { return std::optional<QFuture<void>>(); }, [](bool) {});
  quit->setUnsavedChanges([state](QuitUploadCoordinator::Purpose purpose, const QString& why) {
    return Application::leavingQuestion(*state, purpose, why);
  });
  auto* center = new AppNotificationCenter;
  RootView::Services services;
  services.quitGuard = quit;
  services.notificationCenter = center;
  auto* root = new RootView(state, {}, std::move(services));
  for (QObject* owned : std::initializer_list<QObject*>{state, quit, center}) owned->setParent(root);
  root->setMinimumSize(1280, 800);
  return root;
}

void addQuitWhileExporting(QList<Entry>& entries) {
  entries.append({QStringLiteral("RootView"), QStringLiteral("panel-quit-while-exporting"), &buildQuitWhileExportingRoot,
                  [](QWidget* widget) {
                    auto* root = static_cast<RootView*>(widget);
                    root->setAttribute(Qt::WA_DontShowOnScreen, true);
                    root->show();
                    auto* quit = root->findChild<QuitUploadCoordinator*>();
                    quit->handleTerminateRequest();
                    // The question comes once the quit's closing save has ended, a few turns later.
                    QElapsedTimer waited;
                    waited.start();
                    while (!quit->stage() && waited.elapsed() < 5000) {
                      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                    }
                    root->finishAnimations();
                    root->panels()->finishAnimations();
                  }});
}

const bool noticesRegistered = addApplicationSection(QStringLiteral("94-window-notices"), &addWindowNotices);
const bool quitRegistered = addApplicationSection(QStringLiteral("95-quit-while-exporting"), &addQuitWhileExporting);

}  // namespace
}  // namespace vorn::DesignGallery
