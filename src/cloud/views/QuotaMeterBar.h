#pragma once

#include <QWidget>

namespace vorn {

// Inputs of a QuotaMeterBar, in order. Fractions are of the plan's limit and may lie outside 0…1.
struct QuotaMeterBarOptions {
  double usedFraction = 0.0;
  double incomingFraction = 0.0;
  // Used plus incoming bytes exceed the limit: both segments turn amber.
  bool isOver = false;
  // A third, fainter segment after the incoming one: the account's other projects in the cloud sync details, where
  // `usedFraction` is the open project's own share.
  double othersFraction = 0.0;
};

// The thin storage gauge of the move-to-cloud dialog, the cloud storage panel and the cloud sync details: a capsule
// track with the bytes the account uses and, as a lighter continuation of the same hue, the bytes an action is about
// to add (and, for the details, the account's other projects). It only
// draws the fractions its caller computed; it is 5 points tall at any width and hidden from assistive technology
// (the texts around it carry the numbers).
class QuotaMeterBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 5;

  explicit QuotaMeterBar(QuotaMeterBarOptions options = {}, QWidget* parent = nullptr);

  const QuotaMeterBarOptions& options() const { return m_options; }
  void setOptions(QuotaMeterBarOptions options);

  struct Widths {
    double used = 0.0;
    double incoming = 0.0;
    double others = 0.0;
    friend bool operator==(const Widths&, const Widths&) = default;
  };
  // The two segments' widths on a track `width` wide; a width that is not a positive finite number counts as 1.
  // The segments together never pass the track.
  static Widths segmentWidths(const QuotaMeterBarOptions& options, double width);
  Widths segmentWidths() const { return segmentWidths(m_options, width()); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QuotaMeterBarOptions m_options;
};

}  // namespace vorn
