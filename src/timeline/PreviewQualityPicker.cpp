#include "timeline/PreviewQualityPicker.h"

#include "platform/MainThread.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QSettings>
#include <QToolButton>

namespace vorn {

const QList<PreviewQualityPicker::Option>& PreviewQualityPicker::options() {
  static const QList<Option> list = {
      {PreviewQualitySetting::automatic(), QStringLiteral("Auto"), QStringLiteral("Matches the preview size")},
      {PreviewQualitySetting::fixed(PreviewQuality::full), QStringLiteral("Full"), QStringLiteral("Sharpest, slowest")},
      {PreviewQualitySetting::fixed(PreviewQuality::half), QStringLiteral("Half"), QStringLiteral("Quarter the pixels")},
      {PreviewQualitySetting::fixed(PreviewQuality::quarter), QStringLiteral("Quarter"),
       QStringLiteral("Fastest, softest")},
  };
  return list;
}

QString PreviewQualityPicker::label(const PreviewQualitySetting& setting) {
  for (const Option& option : options())
    if (option.value == setting) return option.label;
  return QStringLiteral("Half");
}

PreviewQualityPicker::PreviewQualityPicker(PreviewQualityService* service, QWidget* parent)
    : QWidget(parent), m_service(service) {
  setObjectName(QStringLiteral("timeline-preview-quality-picker"));
  setAccessibleName(QStringLiteral("Preview quality"));
  setToolTip(QStringLiteral("Preview Quality"));
  m_button = new QToolButton(this);
  m_button->setObjectName(QStringLiteral("timeline-preview-quality-picker-trigger"));
  m_button->setPopupMode(QToolButton::InstantPopup);
  m_button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* menu = new QMenu(m_button);
  menu->setObjectName(QStringLiteral("timeline-preview-quality-menu"));
  for (const Option& option : options()) {
    QAction* action = menu->addAction(option.label + QStringLiteral("\n") + option.detail);
    action->setToolTip(option.detail);
    const PreviewQualitySetting value = option.value;
    connect(action, &QAction::triggered, this, [this, value] { select(value); });
  }
  m_button->setMenu(menu);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_button);
  if (m_service) connect(m_service, &PreviewQualityService::resolvedTierChanged, this, &PreviewQualityPicker::refresh);
  refresh();
}

PreviewQualitySetting PreviewQualityPicker::storedSetting() const {
  const QString raw = QSettings().value(QString::fromLatin1(kSettingsKey), QStringLiteral("fixed:half")).toString();
  return PreviewQualitySetting::fromStoredForm(raw);
}

void PreviewQualityPicker::select(const PreviewQualitySetting& setting) {
  assertMainThread();
  QSettings().setValue(QString::fromLatin1(kSettingsKey), setting.storedForm());
  if (m_service && !m_service->isTornDown()) {
    m_service->setQualitySetting(setting);
    m_service->refreshResolvedTier();
  }
  refresh();
}

QString PreviewQualityPicker::triggerText() const {
  const PreviewQualitySetting setting = storedSetting();
  if (!setting.isAuto) return label(setting);
  const std::optional<PreviewQuality> tier = m_service ? m_service->resolvedTier() : std::nullopt;
  if (!tier) return QStringLiteral("Auto");
  return QStringLiteral("Auto \u00B7 ") + label(PreviewQualitySetting::fixed(*tier));
}

void PreviewQualityPicker::showEvent(QShowEvent* event) {
  assertMainThread();
  QWidget::showEvent(event);
  if (m_service && !m_service->isTornDown()) {
    m_service->setQualitySetting(storedSetting());
    m_service->refreshResolvedTier();
  }
  refresh();
}

void PreviewQualityPicker::refresh() {
  const QString text = triggerText();
  m_button->setText(text);
  setAccessibleDescription(text);
  setFixedSize(storedSetting().isAuto ? 120 : 86, 36);
}

}  // namespace vorn
