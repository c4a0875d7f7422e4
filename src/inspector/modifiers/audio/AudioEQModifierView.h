#pragma once

#include "design/foundation/ControlConventions.h"
#include "model/Modifier.h"

#include <QAbstractButton>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QWidget>

namespace vorn::VornFoundation::Property {
class CompactVerticalFader;
}

namespace vorn::inspector {

// A drawing of the band gains as a smooth line over a dark panel: a dot per band, a dashed middle line at 0 and
// a soft fill between the line and the middle. It shows the gains, not the filters' true response.
class EQResponseCurve final : public QWidget {
  Q_OBJECT

 public:
  explicit EQResponseCurve(QWidget* parent = nullptr);

  void setGains(QList<double> gains);
  const QList<double>& gains() const { return m_gains; }
  // Where each band's dot sits in a drawing of `size`, gains spanning −range…range.
  static QList<QPointF> points(const QList<double>& gains, double range, const QSizeF& size);
  // A Catmull-Rom line through `points` with the end points repeated.
  static QPainterPath smoothPath(const QList<QPointF>& points);

  QSize sizeHint() const override { return {240, 56}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<double> m_gains;
};

// The inspector editor of one equaliser: the response drawing, one vertical fader per band and a reset to flat.
// Each fader writes its band on every movement and reports the start and end of a drag to the host, so a drag is
// one undo step; the drawing follows every write.
class AudioEQModifierView final : public QWidget {
  Q_OBJECT

 public:
  explicit AudioEQModifierView(VornFoundation::Binding<Modifier> modifier, QWidget* parent = nullptr);

  void refresh();
  QList<double> currentGains() const;
  bool isFlat() const;
  void resetToFlat();

  static QString shortBandLabel(double frequency);
  static QString bandName(double frequency);

  EQResponseCurve* curve() const { return m_curve; }
  const QList<VornFoundation::Property::CompactVerticalFader*>& faders() const { return m_faders; }
  QAbstractButton* resetButton() const { return m_reset; }

 private:
  VornFoundation::Binding<Modifier> m_modifier;
  EQResponseCurve* m_curve = nullptr;
  QList<VornFoundation::Property::CompactVerticalFader*> m_faders;
  QAbstractButton* m_reset = nullptr;
};

}  // namespace vorn::inspector
