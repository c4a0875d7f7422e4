#pragma once

#include "design/foundation/ControlConventions.h"
#include "design/property/CurveModel.h"
#include "design/property/PropertySupport.h"

#include <QFont>
#include <QImage>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace vorn::VornFoundation {
class SegmentedControl;
}

namespace vorn::VornFoundation::Property {

// Fields of a ClipFadeEnvelope, in order. Callers fill every field.
struct ClipFadeEnvelopeOptions {
  Binding<double> fadeIn;   // seconds
  Binding<double> fadeOut;  // seconds
  Binding<FadeCurve> curve;
  double duration = 1.0;  // clip length in seconds; below 0.1 (or not a number) counts as 0.1
  bool showsCurveSelector = true;
  std::function<void(bool)> onEditingChanged;
  bool commitsContinuously = true;
  std::optional<QString> accessibilityIdentifier;  // default: "vorn-foundation-clip-fade-envelope"
};

class ClipFadeEnvelope;

// One handle of a ClipFadeEnvelope as an assistive-technology element of its own: an adjustable element over the
// handle's column that reads and steps that fade. It draws nothing and lets the pointer through to the envelope.
class ClipFadeHandleElement final : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue CONSTANT)
  Q_PROPERTY(bool accessibilityAdjustable READ accessibilityAdjustable CONSTANT)

 public:
  ClipFadeHandleElement(ClipFadeEnvelope* envelope, bool fadeIn);

  QString accessibilityValue() const;
  bool accessibilityAdjustable() const { return true; }
  Q_INVOKABLE void accessibilityIncrement();
  Q_INVOKABLE void accessibilityDecrement();

 private:
  ClipFadeEnvelope* m_envelope;
  bool m_fadeIn;
};

// A clip's fade-in, fade-out and curve in one picture: the clip body with the envelope drawn over it in one pass,
// a draggable handle column on each fade boundary (the fade-out handle wins where the columns overlap), the curve
// selector above and the clip length below. The fades never overlap: each is limited to T minus the other.
class ClipFadeEnvelope final : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue CONSTANT)

 public:
  enum class Handle { fadeIn, fadeOut };

  explicit ClipFadeEnvelope(ClipFadeEnvelopeOptions options, QWidget* parent = nullptr);

  const ClipFadeEnvelopeOptions& options() const { return m_options; }
  void setOptions(ClipFadeEnvelopeOptions options);
  void refresh();

  double effectiveDuration() const;
  double shownFadeIn() const { return m_draftIn.value_or(m_options.fadeIn.get()); }
  double shownFadeOut() const { return m_draftOut.value_or(m_options.fadeOut.get()); }
  std::optional<Handle> activeHandle() const { return m_active; }
  std::optional<Handle> hoveredHandle() const { return m_hovered; }
  SegmentedControl* curveSelector() const { return m_selector; }
  // The eased looks of a handle being dragged and being hovered (while not dragged).
  const PropertySupport::EasedState& activeLook(Handle handle) const {
    return handle == Handle::fadeIn ? m_activeInLook : m_activeOutLook;
  }
  const PropertySupport::EasedState& hoverLook(Handle handle) const {
    return handle == Handle::fadeIn ? m_hoverInLook : m_hoverOutLook;
  }
  // Moves the drawn ramps from the previous curve's shape to the current one (0 to 1).
  QVariantAnimation* curveAnimation() const { return m_curveAnimation; }
  // The picture in control coordinates, and the hit column of a handle in it.
  QRectF pictureRect() const;
  QRectF handleColumn(Handle handle) const;
  // Which handle a point of the control hits: the fade-out column lies above the fade-in one.
  std::optional<Handle> handleAt(QPointF point) const;
  // The largest value `handle` may take beside the other fade's shown value.
  double limitFor(Handle handle) const;
  QString accessibilityValue() const { return {}; }
  // Whether the picture (frame, envelope and handles) is kept in device pixels, composited while nothing it shows
  // changes.
  bool hasStoredPicture() const { return !m_stored.image.isNull(); }

  // Assistive technology adjusts one fade by the step (0.005 s for clips under 0.1 s, else duration / 20, at most
  // 0.1 s).
  void adjust(Handle handle, bool increment);
  // The assistive-technology element of a handle (a child of the envelope), after the curve selector.
  ClipFadeHandleElement* handleElement(Handle handle) const { return m_handleElements[handle == Handle::fadeOut]; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  static constexpr double kCanvasHeight = 88.0;
  static constexpr double kHorizontalInset = 10.0;
  static constexpr double kClipTop = 22.0;
  static constexpr double kClipBottomInset = 10.0;
  static constexpr double kHandleHitWidth = 44.0;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  double pictureWidth() const;
  double usableWidth() const;
  double candidate(Handle handle, double pictureX) const;
  void dragChange(Handle handle, double pictureX);
  void dragEnd(Handle handle, double pictureX);
  void cancel();
  void setHovered(std::optional<Handle> handle);
  void paintPicture(QPainter& painter, const QRectF& picture) const;
  void paintHandle(QPainter& painter, const QRectF& picture, Handle handle) const;
  QRectF labelRect(const QRectF& picture, Handle handle) const;
  // Composites the stored picture when it shows what would be drawn (storing it on the second paint of the same
  // look); false when the picture is to be drawn in place.
  bool paintStoredPicture(QPainter& painter, const QRectF& picture, const QPainterPath& frame, const QColor& face);
  void placeHandleElements();
  // Starts the ramps' move to the bound curve when it differs from the one they head for.
  void curveChanged();
  double rampShape(double t) const;

  ClipFadeEnvelopeOptions m_options;
  SegmentedControl* m_selector = nullptr;
  std::optional<double> m_draftIn;
  std::optional<double> m_draftOut;
  double m_seenIn = 0.0;
  double m_seenOut = 0.0;
  std::optional<Handle> m_active;
  std::optional<Handle> m_hovered;
  std::optional<Handle> m_pressed;
  std::array<ClipFadeHandleElement*, 2> m_handleElements{};
  PropertySupport::EasedState m_activeInLook{this, false};
  PropertySupport::EasedState m_activeOutLook{this, false};
  PropertySupport::EasedState m_hoverInLook{this, false};
  PropertySupport::EasedState m_hoverOutLook{this, false};
  QVariantAnimation* m_curveAnimation = nullptr;
  FadeCurve m_curveFrom = FadeCurve::linear;
  FadeCurve m_curveTo = FadeCurve::linear;
  double m_curveProgress = 1.0;
  struct StoredPicture {
    std::vector<double> key;  // everything the picture shows, and how it meets the device
    QFont font;
    QImage image;  // none until the same key paints twice
    bool labelInCorner = false;
  };
  StoredPicture m_stored;
};

}  // namespace vorn::VornFoundation::Property
