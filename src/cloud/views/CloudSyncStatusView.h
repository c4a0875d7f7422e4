#pragma once

#include "cloud/views/CloudSyncGlyphModel.h"
#include "cloud/views/CloudSyncOverlay.h"
#include "cloud/views/CloudSyncPresentation.h"
#include "design/controls/FoundationButton.h"

#include <QPointer>

namespace vorn {

namespace VornFoundation {
class EasedValue;
class Popup;
class RingSpin;
}  // namespace VornFoundation

// The cloud button of the editor toolbar: in a 34-point square, the cloud symbol of the open project's sync state in
// its tint, a progress ring while data goes up, and the state in words as tooltip and accessibility value. A click
// on a project that is only on this computer asks to move it to the cloud; on a cloud project (or one being moved)
// it opens or closes the details overlay below the glyph through the window's popup portal; on another account's
// project, read-only here, it saves a copy of the signed-in account's own, as the read-only banner does. Everything
// comes from the presentation source, asked afresh on each of its changes; the overlay closes by itself once there is
// nothing for it to show. Named "editor.toolbar.cloud"; its accessible name is "Cloud sync" ("Save a Copy" on another
// account's project) and its accessible description the status text. Main thread.
class CloudSyncStatusView : public VornFoundation::FoundationButton {
  Q_OBJECT
 public:
  static constexpr int kSize = 34;
  static constexpr double kRingDiameter = 28;
  static inline const QString kCloudSyncName = QStringLiteral("Cloud sync");
  static inline const QString kSaveCopyName = QStringLiteral("Save a Copy");

  // The source is not owned; it must outlive the glyph or be destroyed first (the glyph then keeps its last value).
  explicit CloudSyncStatusView(CloudSyncPresentationSource* source, CloudSyncClock now = {}, QWidget* parent = nullptr);
  ~CloudSyncStatusView() override;

  // The help text, with the rounded percentage when a ring shows a known fraction.
  static QString statusText(const CloudSyncPresentation& presentation, const CloudSyncGlyphModel& glyph);

  const CloudSyncPresentation& presentation() const { return m_presentation; }
  const CloudSyncGlyphModel& glyph() const { return m_glyph; }
  QString statusText() const { return statusText(m_presentation, m_glyph); }
  // Whether the ring turns without a known fraction.
  bool isRingIndeterminate() const;
  bool isOverlayPresented() const { return m_overlayPresented; }
  void setOverlayPresented(bool presented);
  // The details shown while open.
  CloudSyncOverlay* overlay() const { return m_overlay; }

  // Asks the source again and follows the new value.
  void refresh();

  QString accessibilityValue() const override { return statusText(); }
  bool accessibilitySelected() const override { return m_overlayPresented; }
  QSize sizeHint() const override;

 protected:
  VornFoundation::FaceLook targetLook() const override;
  bool acceptsHover() const override { return true; }
  void paintFace(QPainter& painter, const QRectF& face, const VornFoundation::FaceLook& look) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void clicked();
  void apply();

  QPointer<CloudSyncPresentationSource> m_source;
  CloudSyncClock m_now;
  CloudSyncPresentation m_presentation;
  CloudSyncGlyphModel m_glyph;
  bool m_overlayPresented = false;
  VornFoundation::Popup* m_popup = nullptr;
  VornFoundation::RingSpin* m_spin = nullptr;
  VornFoundation::EasedValue* m_ringOpacity = nullptr;
  QPointer<CloudSyncOverlay> m_overlay;
};

}  // namespace vorn
