/*
 * Builds a row of channel buttons, one for each entry of allCurveChannels(), and keeps their
 * chosen state in step with a bound selection. A click runs select(), which writes the binding,
 * plays the haptic and calls refresh(); refresh() is where the binding is read back into the
 * buttons. The segments hold only a copy of that state, so the binding stays the source of truth.
 * The constructor creates the segments before it calls setOptions(), because the layout done there
 * divides by their number.
 */
#include "design/property/CurveChannelSelector.h"

#include "design/controls/FoundationButton.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vorn::VornFoundation::Property {

// One channel's segment: its short title, in the channel's tint and a smaller, bolder face while chosen.
class CurveChannelSegment final : public FoundationButton {
 public:
  CurveChannelSegment(CurveChannel channel, QWidget* parent)
      : FoundationButton(0.98, 0.72, parent), m_channel(channel) {
    setAccessibility(this, QStringLiteral("vorn-foundation-curve-channel-") + identifierSuffix(channel),
                     accessibilityTitle(channel));
    // While the base constructor runs, virtual calls do not reach this class's targetLook(), so
    // the look is settled here, with m_channel already set.
    settleLook();
  }

  CurveChannel channel() const { return m_channel; }
  bool isChosen() const { return m_chosen; }
  void setChosen(bool chosen) {
    // refresh() calls this on every segment; the early return limits the look change and the
    // signal to the segments that flip, two when one channel replaces another.
    if (chosen == m_chosen) return;
    m_chosen = chosen;
    lookChanged();
    Q_EMIT accessibilityChanged();
  }
  bool accessibilitySelected() const override { return m_chosen; }
  QFont labelFont() const {
    return (m_chosen ? VornTypography::system11Semibold : VornTypography::system12Medium).font();
  }

 protected:
  FaceLook targetLook() const override {
    FaceLook look;
    look.foreground = m_chosen ? channelTint(m_channel) : Palette::textSecondary();
    return look;
  }
  void paintFace(QPainter& painter, const QRectF& face, const FaceLook& look) override {
    painter.setFont(labelFont());
    painter.setPen(look.foreground);
    painter.drawText(face, Qt::AlignCenter | Qt::TextSingleLine, shortTitle(m_channel));
  }

 private:
  CurveChannel m_channel;
  bool m_chosen = false;
};

CurveChannelSelector::CurveChannelSelector(CurveChannelSelectorOptions options, QWidget* parent) : QWidget(parent) {
  installAccessibilityFactory();
  setAttribute(Qt::WA_TranslucentBackground);
  setAccessibility(this, QStringLiteral("vorn-foundation-curve-channel-selector"), {});
  for (CurveChannel channel : allCurveChannels()) {
    auto* segment = new CurveChannelSegment(channel, this);
    connect(segment, &QAbstractButton::clicked, this, [this, channel] { select(channel); });
    m_segments.append(segment);
  }
  setOptions(std::move(options));
}

QList<QAbstractButton*> CurveChannelSelector::segmentButtons() const {
  QList<QAbstractButton*> buttons;
  for (CurveChannelSegment* segment : m_segments) buttons.append(segment);
  return buttons;
}

void CurveChannelSelector::setOptions(CurveChannelSelectorOptions options) {
  m_options = std::move(options);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Rounded up and at least 1: a height of 33.2 gives 34, and zero or a negative height gives 1.
  setFixedHeight(int(std::ceil(std::max(m_options.height, 1.0))));
  updateGeometry();
  layoutSegments();
  refresh();
}

void CurveChannelSelector::refresh() {
  const CurveChannel chosen = m_options.selection.get();
  for (CurveChannelSegment* segment : m_segments) segment->setChosen(segment->channel() == chosen);
  update();
}

void CurveChannelSelector::select(CurveChannel channel) {
  // Compared with the binding itself, not with the buttons' flags, which are only as fresh as the
  // last refresh().
  if (m_options.selection.get() == channel) return;
  m_options.selection.set(channel);
  HapticFeedback::perform(HapticFeedback::Pattern::alignment);
  // Reads the binding back, so the row shows what the owner actually stored.
  refresh();
}

void CurveChannelSelector::layoutSegments() {
  const double inset = std::max(m_options.horizontalInset, 0.0);
  // With a width of 200, an inset of 3 and four segments each gets 194 / 4 = 48.5. Below the
  // minimum width the segments keep their minimum and run past the right edge.
  const double each = std::max((width() - 2 * inset) / m_segments.size(), m_options.minSegmentWidth);
  for (int i = 0; i < m_segments.size(); ++i) {
    // Both edges are rounded from the exact position, not summed from rounded widths, so
    // neighbours share an edge without gap or overlap: 48.5 each gives edges at 3, 52, 100, 149
    // and 197.
    const int left = int(std::round(inset + i * each));
    const int right = int(std::round(inset + (i + 1) * each));
    m_segments[i]->setGeometry(left, 0, right - left, height());
  }
}

QSize CurveChannelSelector::minimumSizeHint() const {
  // The factor 4 stands for the four segments; the default options give 6 + 176 = 182.
  const double w = 2 * std::max(m_options.horizontalInset, 0.0) + 4 * m_options.minSegmentWidth;
  return QSize(int(std::ceil(w)), int(std::ceil(std::max(m_options.height, 1.0))));
}

QSize CurveChannelSelector::sizeHint() const { return minimumSizeHint(); }

void CurveChannelSelector::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutSegments();
}

void CurveChannelSelector::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  QPainterPath shape;
  shape.addRoundedRect(box, 5, 5);
  p.fillPath(shape, Palette::withOpacity(Palette::background(), fillOpacity()));
  QPainterPath edge;
  // Moved in by half the 0.75 pen, so the whole stroke stays inside the widget; the radius shrinks
  // by the same 0.375 to stay parallel to the fill's corner.
  edge.addRoundedRect(box.adjusted(0.375, 0.375, -0.375, -0.375), 4.625, 4.625);
  p.strokePath(edge, QPen(Palette::withOpacity(Palette::border(), 0.42), 0.75));
}

}  // namespace vorn::VornFoundation::Property
