#pragma once

#include "render/frame/PreviewQuality.h"

#include <QPointer>
#include <QWidget>

namespace vorn {

namespace VornFoundation {
class PopupPicker;
}

// The compact control beside the transport that picks the preview quality: automatic or one of the
// three tiers, in the design system's popup picker (each option's label over its detail line). The choice is
// kept in the settings ("PreviewQuality.v1"), outlives the editor, and is handed to the editor's preview
// frame service, which resolves the automatic tier.
class PreviewQualityPicker : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ triggerText)

 public:
  static constexpr const char* kSettingsKey = "PreviewQuality.v1";

  struct Option {
    PreviewQualitySetting value;
    QString label;
    QString detail;
  };
  static const QList<Option>& options();
  static QString label(const PreviewQualitySetting& setting);

  explicit PreviewQualityPicker(PreviewQualityService* service, QWidget* parent = nullptr);

  // The stored choice ("fixed:half" when nothing is stored yet).
  PreviewQualitySetting storedSetting() const;
  // Stores the choice and hands it to the service unless the service is torn down.
  void select(const PreviewQualitySetting& setting);
  // "Auto", "Auto · Half", "Full"...
  QString triggerText() const;
  VornFoundation::PopupPicker* picker() const { return m_picker; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();

  QPointer<PreviewQualityService> m_service;
  VornFoundation::PopupPicker* m_picker = nullptr;
};

}  // namespace vorn
