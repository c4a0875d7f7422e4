#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace vorn {

// The tiers preview frames are rendered at, as fractions of the full render size.
enum class PreviewQuality { quarter, half, full };

double scale(PreviewQuality quality);
QString toString(PreviewQuality quality);

// The user's choice: a fixed tier, or automatic (resolved from the preview surfaces' sizes).
struct PreviewQualitySetting {
  bool isAuto = false;
  PreviewQuality tier = PreviewQuality::half;

  static PreviewQualitySetting automatic() { return {true, PreviewQuality::half}; }
  static PreviewQualitySetting fixed(PreviewQuality tier) { return {false, tier}; }

  // "auto", "fixed:quarter", "fixed:half", "fixed:full".
  QString storedForm() const;
  // Exactly "auto" is automatic; "fixed:quarter" and "fixed:full" their tiers; anything else half.
  static PreviewQualitySetting fromStoredForm(const QString& text);

  friend bool operator==(const PreviewQualitySetting& a, const PreviewQualitySetting& b) {
    return a.isAuto == b.isAuto && (a.isAuto || a.tier == b.tier);
  }
};

// What the preview quality picker needs of the editor's preview frame service.
class PreviewQualityService : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  virtual void setQualitySetting(PreviewQualitySetting setting) = 0;
  virtual void refreshResolvedTier() = 0;
  virtual std::optional<PreviewQuality> resolvedTier() const = 0;
  virtual bool isTornDown() const = 0;

 Q_SIGNALS:
  void resolvedTierChanged();
};

}  // namespace vorn
