/*
 * Draws the toolbar's cloud button and decides what a click does, working from a stored copy of
 * the source's value. The source's change signal runs refresh(), which replaces the copy, derives
 * the glyph from it, fades the ring, updates the words and then closes or feeds the details
 * overlay. Clicks and painting read that copy, while the popup's content builder asks the source
 * again. One flag says whether the overlay is open; the popup reads and writes it through a
 * binding, so requests from either side meet in setOverlayPresented().
 */
#include "cloud/views/CloudSyncStatusView.h"

#include "cloud/views/CloudViewPieces.h"
#include "design/controls/ActivityRing.h"
#include "design/foundation/EasedValue.h"
#include "design/foundation/PresenceTransition.h"
#include "design/foundation/VornIcon.h"
#include "design/overlay/Popup.h"
#include "design/tokens/Palette.h"
#include "platform/MainThread.h"

#include <QPainter>
#include <QPainterPath>

namespace vorn {

CloudSyncStatusView::CloudSyncStatusView(CloudSyncPresentationSource* source, CloudSyncClock now, QWidget* parent)
    : FoundationButton(0.92, 0.6, parent), m_source(source), m_now(std::move(now)) {
  assertMainThread();
  setObjectName(QStringLiteral("editor.toolbar.cloud"));
  setAccessibleName(kCloudSyncName);
  setFixedSize(kSize, kSize);
  m_spin = new VornFoundation::RingSpin(this);
  // The ring fades in and out as syncing starts and stops.
  m_ringOpacity = new VornFoundation::EasedValue(this, 0.0);
  connect(this, &QAbstractButton::clicked, this, &CloudSyncStatusView::clicked);
  if (m_source) connect(m_source, &CloudSyncPresentationSource::changed, this, &CloudSyncStatusView::refresh);

  // The popup's callbacks hold this guarded pointer instead of `this`, so one that runs after the
  // button is destroyed finds null and does nothing.
  QPointer<CloudSyncStatusView> self(this);
  m_popup = VornFoundation::Popup::attach(
      this, {VornFoundation::Binding<bool>([self] { return self && self->m_overlayPresented; },
                                           [self](const bool& presented) {
                                             if (self) self->setOverlayPresented(presented);
                                           }),
             Qt::AlignRight | Qt::AlignTop,
             QSizeF(0, 38),
             {},
             false,
             std::nullopt,
             false,
             [self]() -> QWidget* {
               // The details read the presentation afresh rather than the glyph's copy.
               if (!self || !self->m_source) return nullptr;
               const CloudSyncPresentation presentation = self->m_source->presentation();
               // The open flag was set from the stored copy, and the source may have lost its
               // state since, so the check is repeated on the fresh value.
               if (!presentation.showsOverlay()) return nullptr;
               self->m_overlay = new CloudSyncOverlay(presentation, presentation.state, self->m_now);
               return self->m_overlay.data();
             }});
  // Needs the spin, the ring opacity and the popup created above, because refresh() and what it
  // calls use them.
  refresh();
  settleLook();
}

CloudSyncStatusView::~CloudSyncStatusView() = default;

QString CloudSyncStatusView::statusText(const CloudSyncPresentation& presentation, const CloudSyncGlyphModel& glyph) {
  // With a ring and a fraction of 0.426 the help text gains ", 43%"; with no fraction, or one that
  // is not a number, it stays bare.
  if (glyph.showsRing) {
    if (const std::optional<double> fraction = presentation.progressFraction()) {
      if (const std::optional<int> percent = cloudSyncPercent(*fraction))
        return glyph.helpText + QStringLiteral(", ") + QString::number(*percent) + QLatin1Char('%');
    }
  }
  return glyph.helpText;
}

bool CloudSyncStatusView::isRingIndeterminate() const {
  // Once a state exists only its upload fraction counts, so a leftover move fraction does not stop
  // the turning.
  return m_glyph.showsRing && !m_presentation.progressFraction().has_value();
}

void CloudSyncStatusView::refresh() {
  assertMainThread();
  if (!m_source) return;
  m_presentation = m_source->presentation();
  m_glyph = m_presentation.offersOnlyACopy
                ? CloudSyncGlyphModel::anotherAccountsProject()
                : CloudSyncGlyphModel::make(m_presentation.state, m_presentation.pendingMoveFraction);
  m_ringOpacity->animateTo(m_glyph.showsRing ? 1.0 : 0.0,
                           VornFoundation::presenceMilliseconds(VornFoundation::kStateAnimationSeconds));
  apply();
  if (!m_presentation.showsOverlay()) {
    setOverlayPresented(false);
  } else if (m_overlay) {
    m_overlay->setPresentation(m_presentation, m_presentation.state);
  }
}

void CloudSyncStatusView::apply() {
  const QString text = statusText();
  setToolTip(text);
  // A screen reader reads no text value from a button: the state in words is its description too. On another
  // account's project the button does something else than cloud sync, and is named for it.
  setAccessibleName(m_presentation.offersOnlyACopy ? kSaveCopyName : kCloudSyncName);
  setAccessibleDescription(text);
  // A hidden button does not spin; showEvent() starts the ring again if it is still indeterminate.
  m_spin->setSpinning(isRingIndeterminate() && isVisible());
  Q_EMIT accessibilityChanged();
  update();
}

void CloudSyncStatusView::setOverlayPresented(bool presented) {
  assertMainThread();
  if (presented && !m_presentation.showsOverlay()) return;
  // Repeats end here, so the popup writing back the current value causes no second refresh.
  if (presented == m_overlayPresented) return;
  m_overlayPresented = presented;
  // The popup reads the flag through its binding, so the flag has to change first.
  m_popup->refresh();
  // Forgetting the overlay keeps later refreshes from feeding one that is closed.
  if (!presented) m_overlay.clear();
  Q_EMIT accessibilityChanged();
  update();
}

void CloudSyncStatusView::clicked() {
  assertMainThread();
  // This test comes first, so another account's project neither moves nor opens the details, even
  // when it has a state.
  if (m_presentation.offersOnlyACopy) {
    if (m_presentation.onSaveCopy) m_presentation.onSaveCopy();
    return;
  }
  if (m_glyph.movesToCloud) {
    if (m_presentation.onMoveToCloud) m_presentation.onMoveToCloud();
    return;
  }
  if (m_presentation.showsOverlay()) setOverlayPresented(!m_overlayPresented);
}

QSize CloudSyncStatusView::sizeHint() const { return QSize(kSize, kSize); }

VornFoundation::FaceLook CloudSyncStatusView::targetLook() const {
  VornFoundation::FaceLook look;
  look.fill = Palette::withOpacity(Palette::surfaceRaised(), isHovered() ? 0.7 : 0.0);
  look.foreground = cloudSyncTintColor(m_glyph.tint);
  return look;
}

void CloudSyncStatusView::paintFace(QPainter& painter, const QRectF& face, const VornFoundation::FaceLook& look) {
  QPainterPath background;
  background.addRoundedRect(face, 5.0, 5.0);
  if (look.fill.alpha() > 0) painter.fillPath(background, look.fill);
  // Drawing depends on the fading opacity, not on showsRing, so the ring is still painted while it
  // fades out after syncing ends.
  if (const double ring = m_ringOpacity->number(); ring > 0) {
    const std::optional<double> fraction = m_presentation.progressFraction();
    const double d = kRingDiameter;
    const QRectF frame(face.center().x() - d / 2, face.center().y() - d / 2, d, d);
    painter.save();
    // Multiplied so that an opacity already set on the painter still applies.
    painter.setOpacity(painter.opacity() * ring);
    VornFoundation::Surface::ActivityRing::paintRing(
        painter, frame, {fraction.value_or(0.0), !fraction.has_value(), d, 1.5, false}, m_spin->turns(),
        Palette::withOpacity(Palette::textTertiary(), 0.35), Palette::textSecondary(), Palette::panel());
    painter.restore();
  }
  // The tint follows the state at once; only the background eases.
  VornIcon(m_glyph.systemImage, 13, cloudSyncTintColor(m_glyph.tint)).paint(painter, face.center());
}

void CloudSyncStatusView::showEvent(QShowEvent* event) {
  FoundationButton::showEvent(event);
  m_spin->setSpinning(isRingIndeterminate());
}

void CloudSyncStatusView::hideEvent(QHideEvent* event) {
  m_spin->setSpinning(false);
  FoundationButton::hideEvent(event);
}

}  // namespace vorn
