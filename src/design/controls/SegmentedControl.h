#pragma once

#include "design/foundation/ControlConventions.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <optional>
#include <utility>

class QAbstractButton;
class QVariantAnimation;

namespace vorn::VornFoundation {

// One option of a SegmentedControl. Values are compared with QVariant equality and identify the segment: two
// segments must not share a value.
struct Segment {
  QVariant value;
  QString label;  // shown; accessibility label; identifier slug; default tooltip
  std::optional<QString> systemImage;
  bool isDisabled = false;      // shown but not choosable
  std::optional<QString> help;  // tooltip
};

// Fields of a SegmentedControl, in order. Callers fill every field.
struct SegmentedControlOptions {
  QList<Segment> segments;
  Binding<QVariant> selection;
  double segmentWidth = 76.0;  // every segment's width unless fillWidth
  bool fillWidth = false;      // take the offered width and share it among the segments
  double height = 34.0;
  double minSegmentWidth = 48.0;                   // lower bound of a segment's width when fillWidth
  std::optional<QString> accessibilityIdentifier;  // default: "vorn-foundation-segmented-control"
};

// The application's segmented picker: a rounded track holding one button per option and a raised indicator that
// slides (over effectsScaledDuration(0.22)) to the chosen one. The control paints the track and the indicator; each
// segment is a child button with its own tooltip, identifier ("vorn-foundation-segment-" + slug of its label) and
// selected state. A click on an enabled segment that is not selected writes its value and plays the alignment
// haptic; nothing else writes the binding, so a selection that matches no segment shows the first one and stays as
// it is. Disabling the control disables every segment. refresh() picks up an outside change of the selection.
//
// Fixed width: W × n + 6 wide (n at least 1). Fill width: at least minSegmentWidth × n + 6 wide, and W is
// (width − 6) / n but never less than minSegmentWidth. The height is fixed.
class SegmentedControl : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue CONSTANT)

 public:
  explicit SegmentedControl(SegmentedControlOptions options, QWidget* parent = nullptr);

  const SegmentedControlOptions& options() const { return m_options; }
  void setOptions(SegmentedControlOptions options);
  void refresh();

  // The position of the first segment whose value equals the selection; 0 when none does.
  int selectedIndex() const { return m_selectedIndex; }
  // W, the width of one segment at the current size.
  double segmentWidth() const;
  // Where the indicator is drawn now (it moves while it slides).
  QRectF indicatorRect() const;
  // Where the indicator rests for `index`.
  QRectF indicatorRectFor(int index) const;
  QList<QAbstractButton*> segmentButtons() const;
  QString accessibilityValue() const { return {}; }

  // How a label is drawn in a segment `faceWidth` wide after `symbolSpace` for its symbol: at its size,
  // else shrunk to 0.85 of it, else with the side padding narrowed from 8 to 4 points, and only then
  // cut with an ellipsis.
  struct LabelFit {
    QString text;
    double scale = 1;
    double padding = 8;
  };
  static LabelFit fitLabel(const QString& label, bool selected, double faceWidth, double symbolSpace);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  static constexpr double kInset = 3.0;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int segmentCount() const;
  int matchingIndex() const;
  void rebuildSegments();
  void applySize();
  void layoutSegments();
  void choose(int index);
  void selectionChanged();

  SegmentedControlOptions m_options;
  int m_selectedIndex = 0;
  double m_indicatorX = kInset;  // shown position
  double m_enabledLook = 1.0;    // 1 enabled, 0 disabled, between while easing
  QVariantAnimation* m_slide;
  QVariantAnimation* m_fade;
  QList<QAbstractButton*> m_buttons;
};

// A typed segment for SegmentedControlOf<T>.
template <typename T>
struct SegmentOf {
  T value;
  QString label;
  std::optional<QString> systemImage;
  bool isDisabled = false;
  std::optional<QString> help;
};

// The typed front of SegmentedControl: a Q_OBJECT class cannot be a template, so the control works on QVariant
// values and this converts a typed list and binding for it. T needs == and QVariant support (QMetaType).
template <typename T>
struct SegmentedControlOf {
  static SegmentedControlOptions options(const QList<SegmentOf<T>>& segments, Binding<T> selection, double segmentWidth,
                                         bool fillWidth, double height, double minSegmentWidth,
                                         std::optional<QString> accessibilityIdentifier) {
    SegmentedControlOptions result;
    for (const SegmentOf<T>& segment : segments) {
      result.segments.append(
          {QVariant::fromValue(segment.value), segment.label, segment.systemImage, segment.isDisabled, segment.help});
    }
    result.selection = Binding<QVariant>([selection] { return QVariant::fromValue(selection.get()); },
                                         [selection](const QVariant& value) { selection.set(value.value<T>()); });
    result.segmentWidth = segmentWidth;
    result.fillWidth = fillWidth;
    result.height = height;
    result.minSegmentWidth = minSegmentWidth;
    result.accessibilityIdentifier = std::move(accessibilityIdentifier);
    return result;
  }

  static SegmentedControl* make(const QList<SegmentOf<T>>& segments, Binding<T> selection, double segmentWidth,
                                bool fillWidth, double height, double minSegmentWidth,
                                std::optional<QString> accessibilityIdentifier, QWidget* parent = nullptr) {
    return new SegmentedControl(options(segments, std::move(selection), segmentWidth, fillWidth, height,
                                        minSegmentWidth, std::move(accessibilityIdentifier)),
                                parent);
  }
};

}  // namespace vorn::VornFoundation
