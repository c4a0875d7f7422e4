#include "app/MainWindow.h"

#include "app/AppNotificationHost.h"
#include "app/shell/WindowFullscreenDoubleClickMonitor.h"
#include "app/shell/WindowFullscreenObserver.h"
#include "design/interaction/WindowInteractionCoordinator.h"
#include "design/surfaces/NoticeColumn.h"

#include <QPalette>

#include <algorithm>
#include <optional>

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
    connect(m_notificationHost, &AppNotificationHost::layoutChanged, this, [this] { placeNotificationHost(); });
    m_noticeColumnFollow =
        connect(VornFoundation::Surface::NoticeColumn::of(this), &VornFoundation::Surface::NoticeColumn::changed,
                this, [this] { placeNotificationHost(true); });
    m_notificationHost->raise();
    placeNotificationHost();
  }
}

MainWindow::~MainWindow() {
  // The views hide and go as the window does, long after this part of it has gone.
  disconnect(m_noticeColumnFollow);
  if (m_notificationHost) m_notificationHost->stopFollowing();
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

void MainWindow::placeNotificationHost(bool glide) {
  QWidget* content = centralWidget();
  if (!m_notificationHost || !content) return;
  // Sized to its toasts and centred, so the rest of the bottom edge still takes clicks. The gap is kept under the
  // lowest card; its shadow reaches into it.
  const QSize size = m_notificationHost->sizeHint().boundedTo(content->size());
  const int shadowBelow = AppNotificationHost::shadowMargins().bottom();
  const int x = (content->width() - size.width()) / 2;
  int cardsBottom = content->height() - kNotificationBottomGap;
  // A notice standing beneath the cards (the editor's toast) keeps them above it, as far apart as two cards.
  const QPoint origin = content->mapTo(this, QPoint());
  const QMargins shadow = AppNotificationHost::shadowMargins();
  if (const std::optional<int> top = VornFoundation::Surface::NoticeColumn::of(this)->topAcross(
          origin.x() + x + shadow.left(), origin.x() + x + size.width() - shadow.right() - 1)) {
    cardsBottom = std::min(cardsBottom, *top - origin.y() - AppNotificationHost::kSpacing);
  }
  const QPoint before = m_notificationHost->pos();
  m_notificationHost->setGeometry(x, std::max(0, cardsBottom - size.height() + shadowBelow), size.width(),
                                  size.height());
  m_notificationHost->raise();
  if (glide && m_notificationHost->pos() != before) m_notificationHost->glideFrom(before - m_notificationHost->pos());
}

}  // namespace vorn
