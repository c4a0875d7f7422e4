#include "preferences/PreferencesView.h"

#include "design/SymbolImage.h"
#include "design/foundation/DarkLook.h"
#include "design/overlay/PopupPortal.h"
#include "design/overlay/PopupPortalContainer.h"
#include "design/tokens/Palette.h"
#include "platform/MainThread.h"
#include "preferences/AccountPreferencesView.h"
#include "preferences/AudioPreferencesView.h"
#include "preferences/GeneralPreferencesView.h"
#include "preferences/LegalPreferencesView.h"
#include "preferences/NotificationsPreferencesView.h"
#include "preferences/PreferencesServices.h"
#include "preferences/SystemPromptsPreferencesView.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vorn {
namespace {

QIcon tabIcon(const QString& symbol) {
  QPixmap picture(32, 32);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  SymbolImage::draw(painter, symbol, QRectF(2, 2, 28, 28), Palette::textPrimary());
  painter.end();
  return QIcon(picture);
}

// A pane centred at the top of its tab, scrolling when the window is shorter than the pane. The scroll area is a stop
// of the Tab ring (its arrows scroll the pane), and a screen reader names it as the tab is titled.
QWidget* paneHolder(QWidget* pane, const QString& title) {
  auto* scroll = new QScrollArea;
  scroll->setAccessibleName(title);
  scroll->setFrameShape(QFrame::NoFrame);
  // Resizable, so the pane grows with sections that appear in it (the agent connection); its width is fixed.
  scroll->setWidgetResizable(true);
  scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(pane);
  return scroll;
}

}  // namespace

PreferencesView::PreferencesView(PreferencesServices& services, PreferencesNavigation& navigation, QWidget* parent)
    : QWidget(parent), m_navigation(navigation) {
  assertMainThread();
  setObjectName(QStringLiteral("preferences.root"));
  // The settings window always uses the dark look.
  setPalette(VornFoundation::darkPalette());
  setAutoFillBackground(true);
  setMinimumSize(kMinimumWidth, kMinimumHeight);

  m_tabs = new QTabWidget;
  m_tabs->setObjectName(QStringLiteral("preferences.tabs"));
  m_tabs->setDocumentMode(true);
  for (const PreferencesTab tab : PreferencesTab::allCases()) {
    QWidget* content = nullptr;
    switch (tab.value()) {
      case PreferencesTab::Case::general:
        m_general = new GeneralPreferencesView(services);
        content = paneHolder(m_general, tab.title());
        break;
      case PreferencesTab::Case::systemPrompts:
        m_systemPrompts = new SystemPromptsPreferencesView(services.systemPrompts());
        content = paneHolder(m_systemPrompts, tab.title());
        break;
      case PreferencesTab::Case::audio:
        m_audio = new AudioPreferencesView(services);
        content = paneHolder(m_audio, tab.title());
        break;
      case PreferencesTab::Case::account:
        m_account = new AccountPreferencesView(services.account());
        content = paneHolder(m_account, tab.title());
        break;
      case PreferencesTab::Case::notifications:
        m_notifications = new NotificationsPreferencesView(services.account());
        content = paneHolder(m_notifications, tab.title());
        break;
      case PreferencesTab::Case::legal:
        m_legal = new LegalPreferencesView(services);
        content = paneHolder(m_legal, tab.title());
        break;
      default:
        content = new QWidget;
        content->setObjectName(QStringLiteral("preferences.") + tab.rawValue());
        break;
    }
    m_tabs->addTab(content, tabIcon(tab.symbol()), tab.title());
  }
  showNavigationTab();
  connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
    const QList<PreferencesTab> tabs = PreferencesTab::allCases();
    if (index >= 0 && index < tabs.size()) m_navigation.setTab(tabs[index]);
  });
  connect(&m_navigation, &PreferencesNavigation::tabChanged, this, [this] { showNavigationTab(); });

  // Popups of the panes (the agent picker and menus) open through the window's portal.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new VornFoundation::PopupPortalContainer(new VornFoundation::PopupPortal, m_tabs));
}

void PreferencesView::showNavigationTab() {
  m_tabs->setCurrentIndex(static_cast<int>(PreferencesTab::allCases().indexOf(m_navigation.tab())));
}

}  // namespace vorn
