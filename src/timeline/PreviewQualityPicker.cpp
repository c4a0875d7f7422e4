/*
 * Lets the user choose the preview quality, with QSettings as the one place the choice is kept.
 * The popup reads its selection from there, and a new choice is stored first, then handed to the
 * quality service, then shown on the trigger. The service reports the tier it resolved, which
 * updates the trigger's text. The service may be null, and then choosing and storing still work.
 */
#include "timeline/PreviewQualityPicker.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/overlay/PopupPicker.h"
#include "platform/MainThread.h"

#include <QHBoxLayout>
#include <QSettings>

namespace vorn {

// Built once on first use. The popup lists the options in this order, and label() looks its names
// up here too.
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
  // A setting outside the list gets the name of the default that storedSetting falls back to.
  return QStringLiteral("Half");
}

PreviewQualityPicker::PreviewQualityPicker(PreviewQualityService* service, QWidget* parent)
    : QWidget(parent), m_service(service) {
  VornFoundation::installAccessibilityFactory();
  setObjectName(QStringLiteral("timeline-preview-quality-picker"));
  setAccessibleName(QStringLiteral("Preview quality"));
  setToolTip(QStringLiteral("Preview Quality"));
  VornFoundation::PopupPickerOptions picker;
  picker.label = QStringLiteral("Preview Quality");
  // The stored form is each option's value: it is what the settings keep.
  for (const Option& option : options()) {
    picker.options.append({option.value.storedForm(), option.label, option.detail, false, std::nullopt});
  }
  // The binding goes through the settings both ways and keeps no copy of the selection here.
  picker.selection = VornFoundation::Binding<QVariant>(
      [this] { return QVariant(storedSetting().storedForm()); },
      [this](const QVariant& value) { select(PreviewQualitySetting::fromStoredForm(value.toString())); });
  picker.showsLabel = false;
  picker.width = 168;
  picker.triggerLabel = triggerText();
  m_picker = new VornFoundation::PopupPicker(std::move(picker), this);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_picker, 0, Qt::AlignVCenter);
  if (m_service) connect(m_service, &PreviewQualityService::resolvedTierChanged, this, &PreviewQualityPicker::refresh);
  // Must come after the popup is created, because refresh changes its options.
  refresh();
}

PreviewQualitySetting PreviewQualityPicker::storedSetting() const {
  // With nothing stored yet, the quality is "fixed:half".
  const QString raw = QSettings().value(QString::fromLatin1(kSettingsKey), QStringLiteral("fixed:half")).toString();
  return PreviewQualitySetting::fromStoredForm(raw);
}

void PreviewQualityPicker::select(const PreviewQualitySetting& setting) {
  assertMainThread();
  // Stored before anything else, as refresh reads the settings again. The choice is kept even when
  // the service is null or torn down.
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
  // Auto also names the tier in use, as in "Auto · Half"; until a tier is resolved it is plain
  // "Auto".
  return QStringLiteral("Auto \u00B7 ") + label(PreviewQualitySetting::fixed(*tier));
}

void PreviewQualityPicker::showEvent(QShowEvent* event) {
  assertMainThread();
  QWidget::showEvent(event);
  if (m_service && !m_service->isTornDown()) {
    // The constructor does not pass the stored setting to the service, so it is handed over
    // whenever the picker is shown.
    m_service->setQualitySetting(storedSetting());
    m_service->refreshResolvedTier();
  }
  refresh();
}

void PreviewQualityPicker::refresh() {
  const QString text = triggerText();
  // Changes a copy of the current options, so the list and the selection binding stay as they
  // were.
  VornFoundation::PopupPickerOptions options = m_picker->options();
  options.triggerLabel = text;
  m_picker->setOptions(std::move(options));
  setAccessibleDescription(text);
  // Auto gets the wider box because its text may also carry the tier's name.
  setFixedSize(storedSetting().isAuto ? 120 : 86, 36);
}

}  // namespace vorn
