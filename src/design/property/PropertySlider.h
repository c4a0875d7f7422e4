#pragma once

#include "design/foundation/ControlConventions.h"
#include "design/property/PropertySupport.h"
#include "design/property/SliderKeys.h"

#include <QGradientStops>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorn::VornFoundation::Property {

// How the filled part of a slider's track is drawn: from the leading end (unipolar), between the anchor and the
// thumb (centered and baseline, drawn alike), or unipolar with tick marks (stepped).
enum class PropertySliderTrackStyle { unipolar, centered, baseline, stepped };
enum class PropertySliderDensity { regular, modifierCompact };
enum class PropertySliderLayout { automatic, stacked };

// Fields of a PropertySlider, in order. Callers fill every field.
struct PropertySliderOptions {
  QString label;
  Binding<double> value;
  double lower = 0.0;
  double upper = 1.0;
  double step = 0.0;  // 0 or less: no grid
  std::optional<QString> unit;
  std::optional<double> defaultValue;  // reset target and fill anchor; absent: the middle of the range
  std::optional<QString> lowerBoundLabel;
  std::optional<QString> upperBoundLabel;
  PropertySliderTrackStyle trackStyle = PropertySliderTrackStyle::unipolar;
  int decimals = 2;
  std::function<QString(double)> format;  // replaces number and unit when present
  bool commitsContinuously = true;
  PropertySliderDensity density = PropertySliderDensity::regular;
  PropertySliderLayout layout = PropertySliderLayout::automatic;
  std::optional<QString> accessibilityIdentifier;
};

// Fields of a GradientTrackSlider, in order. Callers fill every field.
struct GradientTrackSliderOptions {
  enum class HeaderVisibility { labelAndValue, trackOnly };

  QString label;
  Binding<double> value;
  double lower = 0.0;
  double upper = 1.0;
  QGradientStops gradient;
  double step = 0.0;
  std::optional<double> defaultValue;
  PropertySliderTrackStyle trackStyle = PropertySliderTrackStyle::unipolar;
  int decimals = 2;
  std::function<QString(double)> formatValue;  // the whole value text when present
  bool commitsContinuously = true;
  PropertySliderDensity density = PropertySliderDensity::regular;
  std::optional<QString> leadingEndpointLabel;
  std::optional<QString> trailingEndpointLabel;
  std::optional<QString> leadingEndpointSystemImage;
  std::optional<QString> trailingEndpointSystemImage;
  std::optional<QString> accessibilityIdentifier;
  HeaderVisibility headerVisibility = HeaderVisibility::labelAndValue;
  std::optional<double> detentValue;  // pulls pointer values within max(span × 0.006, step)
};

// What the two sliders share: the absolute pointer mapping onto a capsule track, the draft of a drag, the 1e-6
// commit rule, the double-click reset, the value-editing environment calls, the label/track/value row that falls
// back to a stacked arrangement, and accessibility. The subclasses draw the track and give the value text.
class PropertySliderBase : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY accessibilityChanged)
  Q_PROPERTY(bool accessibilityAdjustable READ accessibilityAdjustable CONSTANT)
  Q_PROPERTY(QStringList accessibilityActionNames READ accessibilityActionNames CONSTANT)
  Q_PROPERTY(double accessibilityNumericValue READ currentValue NOTIFY accessibilityChanged)
  Q_PROPERTY(double accessibilityMinimum READ lowerBound NOTIFY accessibilityChanged)
  Q_PROPERTY(double accessibilityMaximum READ upperBound NOTIFY accessibilityChanged)
  Q_PROPERTY(double accessibilityStep READ keyStep NOTIFY accessibilityChanged)

 public:
  ~PropertySliderBase() override;

  // Re-reads the binding: an outside change clears the draft unless a drag is running.
  void refresh();

  // The value shown: the draft while there is one, else the bound value.
  double currentValue() const { return m_draft.shown(); }
  bool hasDraft() const { return m_draft.draft().has_value(); }
  bool isDragging() const { return m_draft.isDragging(); }
  bool isHovered() const { return m_hovered; }
  // The eased looks of hover-or-drag emphasis, of the drag and of the enabled state.
  const PropertySupport::EasedState& activeLook() const { return m_activeLook; }
  const PropertySupport::EasedState& dragLook() const { return m_dragLook; }
  const PropertySupport::EasedState& enabledLook() const { return m_enabledLook; }
  // True when the label and value sit above the track instead of beside it.
  bool isStacked() const {
    ensureLaidOut();
    return m_stacked;
  }
  // The track region in control coordinates.
  QRectF trackRect() const {
    ensureLaidOut();
    return m_trackRect;
  }
  // Track-local x of a value, and the value a track-local x maps to (before clamping).
  double xForValue(double value) const;
  virtual double valueAtTrackX(double x) const;
  // Tick marks of the stepped style.
  int tickCount() const;

  virtual QString valueText() const = 0;
  virtual QString accessibilityValue() const = 0;
  bool accessibilityAdjustable() const { return true; }
  QStringList accessibilityActionNames() const;

  Q_INVOKABLE void accessibilityIncrement();
  Q_INVOKABLE void accessibilityDecrement();
  Q_INVOKABLE void performAccessibilityAction(const QString& name);
  // A value set by assistive technology: clamped, on the grid, committed.
  Q_INVOKABLE void setAccessibilityNumericValue(double value);
  double lowerBound() const { return m_shared.lower; }
  double upperBound() const { return m_shared.upper; }
  // What an arrow key moves: the grid's step, or a hundredth of the range without a grid; Page Up and Page Down
  // move a tenth of the range (at least one step).
  double keyStep() const;
  double pageStep() const;
  // The double click and the named action: the default (or the middle), on the grid, committed; the alignment
  // haptic plays even when nothing changed.
  void reset();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 Q_SIGNALS:
  void accessibilityChanged();

 protected:
  struct Shared {
    QString label;
    Binding<double> value;
    double lower = 0.0;
    double upper = 1.0;
    double step = 0.0;
    std::optional<double> defaultValue;
    PropertySliderTrackStyle trackStyle = PropertySliderTrackStyle::unipolar;
    int decimals = 2;
    bool commitsContinuously = true;
    PropertySliderDensity density = PropertySliderDensity::regular;
    bool automaticLayout = true;
    bool headerShown = true;
    double grooveHeight = 4.0;
    double markerHeight = 10.0;
    double footerSpacing = 2.0;
  };

  explicit PropertySliderBase(QWidget* parent);
  void applyShared(Shared shared);
  const Shared& shared() const { return m_shared; }
  bool compact() const { return m_shared.density == PropertySliderDensity::modifierCompact; }
  double span() const { return m_shared.upper - m_shared.lower; }
  double fraction(double value) const;
  double inset() const;
  double travel() const;

  // Text under the track (bound labels, endpoints); empty pair means no row.
  virtual bool hasFooter() const = 0;
  virtual void paintFooter(QPainter& painter, const QRectF& rect) const = 0;
  virtual void paintTrack(QPainter& painter, const QRectF& track) const = 0;
  // Called by the draft update before it sets a new draft.
  virtual void willSetDraft(double /*next*/) {}
  virtual void presentationChanged() {}

  void paintGroove(QPainter& painter, const QRectF& track, const QBrush& brush, double opacity, const QColor& border,
                   double borderOpacity) const;
  void paintTicks(QPainter& painter, const QRectF& track, const QColor& color, double endOpacity, double opacity,
                  double endHeight, double height) const;
  QRectF fillRect(const QRectF& track) const;
  double thumbX() const;

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // The arrows, Page Up and Page Down, Home and End move the value while the slider has the keyboard focus (a click
  // gives it); they win over the window's shortcuts for the same keys.
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void dragTo(double x);
  // The value a key press moves to, or nothing for a key the slider does not take.
  std::optional<double> keyTarget(const QKeyEvent& event) const;
  SliderKeys::Range keyRange() const;
  double onGrid(double value) const;
  void endDragAt(double x);
  void cutShort();
  void commit(double candidate);
  void updateDraft(double candidate);
  void layoutParts();
  // A hidden widget gets its resize event only when shown; geometry read before that is laid out on demand.
  void ensureLaidOut() const;
  double rowWidthNeeded() const;
  double footerHeight() const;
  void setHovered(bool hovered);
  void changed();
  void syncLooks();

  Shared m_shared;
  DraftValue<double> m_draft;
  bool m_hovered = false;
  PropertySupport::EasedState m_activeLook{this, false};
  PropertySupport::EasedState m_dragLook{this, false};
  PropertySupport::EasedState m_enabledLook{this, true};
  bool m_pressed = false;
  bool m_resetOnRelease = false;
  bool m_stacked = false;
  QRectF m_labelRect;
  QRectF m_valueRect;
  QRectF m_trackRect;
  QRectF m_footerRect;
  QSize m_laidOutSize;
};

// The horizontal slider of the property inspectors: label, capsule track with a round thumb, value text. The thumb
// jumps to the press and follows the pointer; a double click resets.
class PropertySlider final : public PropertySliderBase {
  Q_OBJECT

 public:
  explicit PropertySlider(PropertySliderOptions options, QWidget* parent = nullptr);

  const PropertySliderOptions& options() const { return m_options; }
  void setOptions(PropertySliderOptions options);

  QString valueText() const override;
  QString accessibilityValue() const override;

 protected:
  bool hasFooter() const override;
  void paintFooter(QPainter& painter, const QRectF& rect) const override;
  void paintTrack(QPainter& painter, const QRectF& track) const override;

 private:
  PropertySliderOptions m_options;
};

// The slider whose groove is a colour gradient: a swatch of the colour at the value floats above the thumb while
// dragging, an optional detent pulls nearby pointer values (one alignment haptic on arrival), positive values print
// with "+".
class GradientTrackSlider final : public PropertySliderBase {
  Q_OBJECT

 public:
  explicit GradientTrackSlider(GradientTrackSliderOptions options, QWidget* parent = nullptr);
  ~GradientTrackSlider() override;

  const GradientTrackSliderOptions& options() const { return m_options; }
  void setOptions(GradientTrackSliderOptions options);

  QString valueText() const override;
  QString accessibilityValue() const override { return valueText(); }
  double valueAtTrackX(double x) const override;
  // The gradient's colour at fraction f.
  QColor colorAt(double f) const;
  // The swatch above the thumb while dragging and while it fades out (a child of the window), or null.
  QWidget* swatch() const;
  // The swatch's eased presence: it fades in when a drag starts and out when it ends.
  const PropertySupport::EasedState& swatchLook() const { return m_swatchLook; }

 protected:
  bool hasFooter() const override;
  void paintFooter(QPainter& painter, const QRectF& rect) const override;
  void paintTrack(QPainter& painter, const QRectF& track) const override;
  void willSetDraft(double next) override;
  void presentationChanged() override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void placeSwatch();

  GradientTrackSliderOptions m_options;
  QPointer<QWidget> m_swatch;
  PropertySupport::EasedState m_swatchLook{this, false, [this] { placeSwatch(); }};
};

}  // namespace vorn::VornFoundation::Property
