#pragma once

#include "design/controls/SegmentedControl.h"
#include "design/foundation/ControlConventions.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <optional>

namespace vorn::VornFoundation {

class NumberStepper;

// A bitrate as the quality control shows it: one decimal below 10 Mbps ("8.5 Mbps"), none from 10 on ("150 Mbps").
QString formattedMbps(double mbps);

// Fields of a QualityControl, in order. Callers fill every field.
struct QualityControlOptions {
  QList<Segment> segments;  // the presets, in display order
  Binding<QVariant> selection;
  QVariant customValue;        // the preset that stands for a custom bitrate
  double projectedMbps = 0.0;  // shown while another preset is selected
  Binding<double> customMbps;
  double customMinimum = 1.0;  // bounds of the custom bitrate
  double customMaximum = 100.0;
  std::optional<QString> accessibilityIdentifier;  // default: "vorn-quality-control"
};

// The read-only bitrate a preset will produce, in a small rounded box.
class QualityReadout final : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY accessibilityChanged)

 public:
  explicit QualityReadout(QWidget* parent = nullptr);
  void setMbps(double mbps);
  QString text() const { return m_text; }
  QString accessibilityValue() const { return m_text; }
  QSize sizeHint() const override;

 Q_SIGNALS:
  void accessibilityChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_text;
};

// The encoding-quality chooser: a segmented control of the caller's presets beside a bitrate field, or above it
// when the width is short. While a preset is selected the field reads the projected bitrate; while the custom
// preset is selected it is a stepper over the custom bitrate. It knows nothing of codecs; refresh() picks up an
// outside change of the selection.
class QualityControl final : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kSegmentMinimum = 58.0;
  static constexpr double kFieldMinimum = 86.0;
  static constexpr double kSpacing = 8.0;

  explicit QualityControl(QualityControlOptions options, QWidget* parent = nullptr);

  const QualityControlOptions& options() const { return m_options; }
  void setOptions(QualityControlOptions options);
  void refresh();

  // The narrowest width that puts the field beside the presets, and the narrowest stacked width.
  double sideBySideMinimumWidth() const;
  double stackedMinimumWidth() const;
  bool isStacked() const;

  SegmentedControl* presetPicker() const { return m_picker; }
  // Exactly one of these is present: the stepper while the custom preset is selected, else the readout.
  NumberStepper* customStepper() const { return m_stepper; }
  QualityReadout* readout() const { return m_readout; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // The stacked layout is taller: the height follows the layout the width allows.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int presetCount() const;
  bool customSelected() const;
  void rebuildField();
  void layoutChildren();
  QWidget* field() const;
  double fieldHeight() const;

  QualityControlOptions m_options;
  SegmentedControl* m_picker;
  NumberStepper* m_stepper = nullptr;
  QualityReadout* m_readout = nullptr;
};

}  // namespace vorn::VornFoundation
