#include "app/MainWindow.h"

#include "app/AppNotificationHost.h"
#include "app/shell/WindowFullscreenDoubleClickMonitor.h"
#include "app/shell/WindowFullscreenObserver.h"
#include "design/interaction/WindowInteractionCoordinator.h"

#include <QPalette>

namespace vorn {

MainWindow::MainWindow(AppNotificationCenter* notificationCenter, QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("vorn-main-window"));
  setWindowTitle(QStringLiteral("Vorn Studio"));
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  resize(1440, 900);

  auto* content = new QWidget(this);
  content->setObjectName(QStringLiteral("vorn-root-content"));
  QPalette palette = content->palette();
  palette.setColor(QPalette::Window, QColor::fromRgbF(0.094f, 0.090f, 0.086f));
  content->setPalette(palette);
  content->setAutoFillBackground(true);
  setCentralWidget(content);

  m_fullscreenObserver = new WindowFullscreenObserver(this);
  m_fullscreenObserver->observe(this);
  m_doubleClickMonitor = new WindowFullscreenDoubleClickMonitor(this, this);
  // A double click that a popup, modal or notification of this window takes is theirs, not the title band's.
  m_doubleClickMonitor->setDispositionProvider([this](QPoint windowPoint) {
    using VornFoundation::InteractionDisposition;
    const VornFoundation::WindowInteractionCoordinator* coordinator =
        VornFoundation::WindowInteractionCoordinator::registered(this);
    if (!coordinator) return WindowClickDisposition::base;
    const InteractionDisposition disposition =
        coordinator->disposition(QPointF(windowPoint), this, VornFoundation::InteractionEventKind::pointer);
    return disposition.kind() == InteractionDisposition::Kind::base ? WindowClickDisposition::base
                                                                     : WindowClickDisposition::surface;
  });

  if (notificationCenter) {
    m_notificationHost = new AppNotificationHost(notificationCenter, content);
    connect(m_notificationHost, &AppNotificationHost::layoutChanged, this, &MainWindow::placeNotificationHost);
    m_notificationHost->raise();
    placeNotificationHost();
  }
}

void MainWindow::setRootView(QWidget* root) {
  if (m_notificationHost) m_notificationHost->setParent(root);
  setCentralWidget(root);
  if (m_notificationHost) {
    m_notificationHost->show();
    placeNotificationHost();
  }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  placeNotificationHost();
}

void MainWindow::placeNotificationHost() {
  if (!m_notificationHost) return;
  QWidget* content = centralWidget();
  // Sized to its toasts and centred, so the rest of the bottom edge still takes clicks. The gap is kept under the
  // lowest card; its shadow reaches into it.
  const QSize size = m_notificationHost->sizeHint().boundedTo(content->size());
  const int shadowBelow = AppNotificationHost::shadowMargins().bottom();
  m_notificationHost->setGeometry((content->width() - size.width()) / 2,
                                  content->height() - size.height() - kNotificationBottomGap + shadowBelow,
                                  size.width(), size.height());
  m_notificationHost->raise();
}

}  // namespace vorn
