/*
 * Builds a row with a label and a button once, then lets refresh derive the row's visibility and
 * the button's title, state and action from the asset pack service. The service's two change
 * signals lead to refresh, and showing the bar asks the service to check for a pack. Hiding
 * applies to the inner row and not to the bar itself, so the bar can still receive the show event
 * that starts the check.
 */
#include "library/views/VornAssetsDownloadBar.h"

#include "design/controls/ActionButton.h"
#include "library/service/assetpacks/AssetPackService.h"
#include "library/views/LibraryScreenChrome.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

namespace vorn {

VornAssetsDownloadBar::VornAssetsDownloadBar(AssetPackService* assetPacks, QWidget* parent)
    : QWidget(parent), m_assetPacks(assetPacks) {
  setObjectName(QStringLiteral("library.downloadBar"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  m_row = new QWidget(this);
  auto* row = new QHBoxLayout(m_row);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(8);
  m_label = new QLabel(QStringLiteral("Vorn Assets"), m_row);
  m_label->setFont(LibraryChrome::font(12, VornTypography::Weight::semibold, VornTypography::TextStyle::callout));
  QPalette labelPalette = m_label->palette();
  labelPalette.setColor(QPalette::WindowText, QColor::fromRgbF(0.725f, 0.694f, 0.655f));
  m_label->setPalette(labelPalette);
  row->addWidget(m_label, 0, Qt::AlignVCenter);
  row->addStretch(1);
  VornFoundation::ActionButtonOptions options;
  options.title = buttonTitle();
  options.role = VornFoundation::ActionButtonRole::secondary;
  options.size = VornFoundation::ActionButtonSize::compact;
  m_button = new VornFoundation::ActionButton(options, m_row);
  m_button->setMinimumHeight(28);
  row->addWidget(m_button, 0, Qt::AlignVCenter);
  outer->addWidget(m_row);

  if (m_assetPacks) {
    connect(m_assetPacks, &AssetPackService::phaseChanged, this, &VornAssetsDownloadBar::refresh);
    connect(m_assetPacks, &AssetPackService::availablePackChanged, this, &VornAssetsDownloadBar::refresh);
  }
  // The signals tell of changes alone, so the starting state has to be read here. Without a
  // service this hides the row.
  refresh();
}

bool VornAssetsDownloadBar::isBusy() const {
  if (!m_assetPacks) return false;
  const AssetPackService::Phase phase = m_assetPacks->phase();
  return phase == AssetPackService::Phase::downloading || phase == AssetPackService::Phase::importing;
}

// The running phases come before the installed version, so a repeated download reads
// "Downloading…" and not "Re-download". Version 0 counts as nothing installed.
QString VornAssetsDownloadBar::buttonTitle() const {
  if (m_assetPacks && m_assetPacks->phase() == AssetPackService::Phase::importing)
    return QStringLiteral("Adding\u2026");
  if (m_assetPacks && m_assetPacks->phase() == AssetPackService::Phase::downloading) {
    return QStringLiteral("Downloading\u2026");
  }
  if (m_assetPacks && m_assetPacks->installedVersion() != 0) return QStringLiteral("Re-download");
  return QStringLiteral("Download Vorn Assets");
}

// Tells whether the row is explicitly hidden, so it can be true before the window is on screen,
// where isVisible() would be false.
bool VornAssetsDownloadBar::isRowShown() const { return !m_row->isHidden(); }

void VornAssetsDownloadBar::refresh() {
  const bool busy = isBusy();
  m_row->setHidden(!(busy || (m_assetPacks && m_assetPacks->availablePack())));
  // Starting from the button's present options keeps the role and size chosen in the constructor.
  VornFoundation::ActionButtonOptions options = m_button->options();
  options.title = buttonTitle();
  options.isEnabled = !busy;
  // The action holds a guarded pointer, so a click after the service is destroyed does nothing.
  QPointer<AssetPackService> assetPacks = m_assetPacks;
  options.action = [assetPacks] {
    if (assetPacks) assetPacks->startDownload(true);
  };
  m_button->setOptions(std::move(options));
  m_button->setMinimumHeight(28);
}

void VornAssetsDownloadBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Each appearance asks once; the check is the service's and runs to its end whether or not the bar stays.
  if (!event->spontaneous() && m_assetPacks) m_assetPacks->checkAvailability();
}

}  // namespace vorn
