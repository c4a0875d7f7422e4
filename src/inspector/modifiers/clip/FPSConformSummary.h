#pragma once

#include "inspector/modifiers/clip/ClipEditorParts.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace vorn::inspector {

class PaintedEditorButton;

// A rate that would play evenly on the timeline, offered as a green chip ("48 fps") that applies it at once.
class FPSFixChip final : public QAbstractButton {
  Q_OBJECT

 public:
  FPSFixChip(qint64 fps, QWidget* parent = nullptr);
  qint64 fps() const { return m_fps; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qint64 m_fps;
};

// The card at the top of the frame-rate editor: source and target rates side by side and, with a timeline rate,
// the timeline row, the ratio, and a verdict on whether the target plays evenly there, with chips of rates that
// would. It is rebuilt from its rates on every change and writes nothing: a chip only calls back.
class FPSConformSummary final : public QWidget {
  Q_OBJECT

 public:
  explicit FPSConformSummary(std::function<void(double)> onPick, QWidget* parent = nullptr);

  void setRates(double source, double target, std::optional<double> projectFps);

  QString sourceText() const;
  QString targetText() const;
  // Empty without a timeline rate.
  QString ratioText() const;
  QString headline() const;
  QString explanation() const;
  bool hasVerdict() const;
  bool isClean() const { return m_clean; }
  const QList<FPSFixChip*>& chips() const { return m_chips; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void(double)> m_onPick;
  bool m_clean = false;
  QLabel* m_source = nullptr;
  QLabel* m_target = nullptr;
  QWidget* m_timelineDivider = nullptr;
  QHBoxLayout* m_timelineRow = nullptr;
  QList<QWidget*> m_timelineWidgets;
  QLabel* m_timelineRate = nullptr;
  QLabel* m_ratio = nullptr;
  bool m_hasVerdict = false;
  QHBoxLayout* m_verdictRow = nullptr;
  SymbolGlyph* m_verdictSymbol = nullptr;
  QLabel* m_headline = nullptr;
  QLabel* m_explanation = nullptr;
  QHBoxLayout* m_chipLayout = nullptr;
  QList<FPSFixChip*> m_chips;
};

}  // namespace vorn::inspector
