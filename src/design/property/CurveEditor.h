#pragma once

#include "design/foundation/ControlConventions.h"
#include "design/property/CurveModel.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QRgba64>
#include <QString>
#include <QWidget>

class QAbstractButton;

#include <optional>

class QPainter;
class QVariantAnimation;

namespace vorn::VornFoundation::Property {

class CurveChannelSelector;
class CurveReadout;
class CurveResetButton;

// A curve drawn faintly behind the edited one.
struct CurveEditorBackgroundCurve {
  CurveChannel id;
  EaseCurve curve;
  QColor tint;
};

// Fields of a CurveEditor, in order. Callers fill every field.
struct CurveEditorOptions {
  Binding<EaseCurve> curve;
  QColor activeTint;
  QList<CurveEditorBackgroundCurve> backgroundCurves;
  // Present: the full form, with the channel selector and reset button above the plot, the readout below it, axis
  // bars and selection guides; the editor is then as wide as it is laid out and `size` is not used.
  std::optional<Binding<CurveChannel>> channelSelection;
  double size = 160.0;                             // side of the square editor in the short form
  std::optional<QString> accessibilityIdentifier;  // default: "vorn-foundation-curve-editor"
};

// The tone-curve editor: a square plot in which the user shapes a curve by clicking empty space to add an anchor,
// dragging an anchor (it may pass its neighbours, re-sorting the list) and double-clicking an anchor to remove it
// while more than two remain. The bound curve is written once per edit (never during a drag); a drag is announced
// through the value-editing environment callbacks; adding, removing and resetting play the alignment haptic.
//
// With a channel selection it is the full editor of the colour-curves modifier: the channel selector and a reset
// button above the plot, the selected anchor's input and output levels below it, and axis bars and guides to the
// selected anchor in the plot. Its owner rebuilds the options (channelOptions()) when the channel changes; the
// editor itself drops its selection and draft then.
class CurveEditor final : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY accessibilityChanged)

 public:
  static constexpr double kInset = 12.0;
  static constexpr double kHandleRadius = 7.0;
  // A press that travels this far over empty space is a drag, which adds nothing.
  static constexpr double kAddSlop = 4.0;
  // Rows of the full form.
  static constexpr double kHeaderHeight = 34.0;
  static constexpr double kRowSpacing = 8.0;
  static constexpr double kReadoutHeight = 15.0;
  static constexpr double kMinimumFullWidth = 182.0;

  explicit CurveEditor(CurveEditorOptions options, QWidget* parent = nullptr);
  ~CurveEditor() override;

  // The full editor of one channel of `channels`: the binding edits that channel's curve (the channel read now,
  // not followed later), in its tint, with the other channels behind it in their tints.
  static CurveEditorOptions channelOptions(const Binding<CurveChannels>& channels, const Binding<CurveChannel>& channel,
                                           double size, std::optional<QString> accessibilityIdentifier);

  const CurveEditorOptions& options() const { return m_options; }
  void setOptions(CurveEditorOptions options);
  // Re-reads the curve binding; an outside change drops the draft unless a drag runs.
  void refresh();

  // The draft while dragging, else the bound curve.
  EaseCurve displayedCurve() const;
  std::optional<int> activeIndex() const { return m_activeIndex; }
  std::optional<int> selectedIndex() const { return m_selectedIndex; }
  // The selected anchor's levels from 0 to 255, when a selection names an anchor.
  std::optional<int> inputLevel() const;
  std::optional<int> outputLevel() const;

  bool isFullForm() const { return m_options.channelSelection.has_value(); }
  // The side of the plot's square (the editor's width in the full form), the plot area inside its margins, and
  // where the square's top-left corner lies in the widget.
  double editorSide() const;
  double plotSide() const;
  QPointF plotOrigin() const;
  // Anchor to widget point and back (pointer locations are clamped into the unit square).
  QPointF pointFor(const QPointF& anchor) const;
  QPointF anchorAt(const QPointF& location) const;
  // The spline through the anchors in editor coordinates.
  QPainterPath curvePath(const QList<QPointF>& anchors) const;
  // Puts the channel back to the straight line.
  void resetChannel();

  QString accessibilityValue() const;
  // Where the keyboard's focus ring goes: around the plot's square.
  Q_INVOKABLE QRectF focusRingRect() const;

  // The full form's parts (null in the short form).
  CurveChannelSelector* channelSelector() const { return m_channelSelector; }
  QAbstractButton* resetButton() const;
  CurveReadout* readout() const { return m_readout; }

  // How highlighted the handle at a position is drawn now, from 0 to 1; it eases when the dragged or selected
  // anchor changes. The guides and the readout fade in with the selected handle.
  double highlightAmount(int index) const;
  bool isHighlightAnimating() const;
  int highlightAnimationMilliseconds() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return isFullForm(); }
  int heightForWidth(int width) const override;

 Q_SIGNALS:
  void accessibilityChanged();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  // From the keyboard: Page Up and Page Down select the anchor before or after, the arrows move the selected one by
  // a level (ten with Shift), Insert adds an anchor halfway to the next, Delete and Backspace remove the selected one.
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuildParts();
  void layoutParts();
  void channelSelectionChanged();
  double targetHighlight(int index, std::optional<int> active, std::optional<int> selected) const;
  double shownHighlight(int index, std::optional<int> active, std::optional<int> selected) const;
  void highlightTargetsChanged();
  enum class LayerKind { plot, handle };
  struct LayerKey {
    LayerKind kind;
    double highlight;
    qreal ratio;
    double side;
    bool enabled;
    bool fullForm;
    QRgba64 tint;
    bool operator==(const LayerKey&) const = default;
  };
  const QImage& cachedLayer(LayerKind kind, double highlight, qreal ratio);
  void paintStaticLayers(QPainter& painter) const;
  void paintAxisBars(QPainter& painter) const;
  void paintGuides(QPainter& painter, const EaseCurve& curve) const;
  void paintHandle(QPainter& painter, const QPointF& centre, double highlight) const;
  std::optional<int> handleAt(const QPointF& location) const;
  struct Move {
    EaseCurve curve;
    QPointF anchor;
  };
  std::optional<Move> movedAnchors(int index, const QPointF& location) const;
  void commitCurve(const EaseCurve& curve);
  void addAnchor(const QPointF& location);
  void removeAnchor(int index);
  void anchorDragChanged(int index, const QPointF& location);
  void anchorDragEnded(int index, const QPointF& location);
  void abandonDrag();
  // Whether the key is one keyPressEvent() acts on.
  static bool isEditingKey(const QKeyEvent& event);
  void changed();

  CurveEditorOptions m_options;
  std::optional<EaseCurve> m_draft;
  std::optional<int> m_activeIndex;
  std::optional<int> m_selectedIndex;
  std::optional<int> m_pressedHandle;
  std::optional<QPointF> m_backgroundPress;
  EaseCurve m_lastSeen;

  CurveChannelSelector* m_channelSelector = nullptr;
  CurveResetButton* m_resetButton = nullptr;
  CurveReadout* m_readout = nullptr;

  // The highlight as drawn: each position eases from its amount in m_highlightFrom to its target.
  QVariantAnimation* m_highlightAnimation;
  QHash<int, double> m_highlightFrom;
  std::optional<int> m_highlightActive;
  std::optional<int> m_highlightSelected;
  // The plot's unchanging layers and the resting and highlighted handle, drawn once (a few entries, newest last).
  QList<std::pair<LayerKey, QImage>> m_layers;
};

// The full editor's readout: the selected anchor's input and output levels from 0 to 255, fading in with the
// selection; empty without one. It takes no pointer events.
class CurveReadout final : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY accessibilityChanged)

 public:
  explicit CurveReadout(QWidget* parent = nullptr);
  void setLevels(std::optional<int> input, std::optional<int> output, double opacity);
  std::optional<int> input() const { return m_input; }
  std::optional<int> output() const { return m_output; }
  double shownOpacity() const { return m_opacity; }
  // "Input 128, Output 128", or empty.
  QString accessibilityValue() const;
  QSize sizeHint() const override;

 Q_SIGNALS:
  void accessibilityChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<int> m_input;
  std::optional<int> m_output;
  double m_opacity = 1.0;
};

}  // namespace vorn::VornFoundation::Property
