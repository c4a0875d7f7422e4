#pragma once

#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>

namespace vorn {

// The tiers preview frames are rendered at, as fractions of the full render size. Declared lowest
// first, so the enum's own order is the order of the tiers.
enum class PreviewQuality { quarter, half, full };

double scale(PreviewQuality quality);
QString toString(PreviewQuality quality);
// Exactly "quarter", "half" or "full".
std::optional<PreviewQuality> previewQualityFromString(QStringView text);
const QList<PreviewQuality>& allPreviewQualities();
// `steps` tiers lower, never below quarter; steps <= 0 gives the tier itself.
PreviewQuality reduced(PreviewQuality quality, std::int64_t steps);
// The base size times the tier's scale, each side rounded half away from zero. Every part of the
// frame engine sizes frames this way, so keys, caches and renders agree.
QSizeF renderSizeAt(const QSizeF& baseSize, PreviewQuality quality);
std::size_t qHash(PreviewQuality quality, std::size_t seed = 0);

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

  // The tier to render at. Automatic follows the widest preview surface relative to the base render
  // width, with hysteresis around the last resolved tier so a surface near a boundary does not make
  // the tier flicker; with no surface known (or no base width) it is full.
  PreviewQuality resolved(PreviewQuality lastResolved, double widestSurfacePixels, double baseRenderWidth) const;

  friend bool operator==(const PreviewQualitySetting& a, const PreviewQualitySetting& b) {
    return a.isAuto == b.isAuto && (a.isAuto || a.tier == b.tier);
  }
};

std::size_t qHash(const PreviewQualitySetting& setting, std::size_t seed = 0);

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
