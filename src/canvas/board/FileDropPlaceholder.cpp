/*
 * Draws a translucent, dashed card that stands in for dragged files and changes colour with
 * whether the drop is supported. setPresented() drives one reused animation: its ticks store the
 * opacity that paintEvent() applies to the whole drawing, and the end of a fade-out hides the
 * widget. setDrop() stores the verdict and the preview, sizes the widget from the preview's world
 * size and the zoom, and asks for a repaint. Presence and look are kept in separate members, so a
 * change of look leaves the running fade alone.
 */
#include "canvas/board/FileDropPlaceholder.h"

#include "design/foundation/ControlConventions.h"
#include "design/foundation/PresenceTransition.h"
#include "design/tokens/Typography.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace vorn {

namespace {

// A fixed length: the placeholder follows the pointer of a drag and reads the same at every effects level.
constexpr int kFileDropFadeMilliseconds = 120;

}  // namespace

FileDropPlaceholder::FileDropPlaceholder(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("canvas.fileDropPlaceholder"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  m_fade = VornFoundation::makeEaseOutAnimation(this);
  connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_opacity = value.toDouble();
    update();
  });
  // The end of a fade-in arrives here too, so the flag decides whether to hide.
  connect(m_fade, &QVariantAnimation::finished, this, [this] {
    if (!m_isPresented) hide();
  });
}

void FileDropPlaceholder::setPresented(bool presented) {
  // Repeated calls during a drag stop here; otherwise each would restart the fade.
  if (presented == m_isPresented) return;
  m_isPresented = presented;
  m_fade->stop();
  // A finished fade-out left the widget hidden, so it is shown before the first tick, still at its
  // last opacity.
  if (presented) show();
  // Starting from the current opacity avoids a jump when the direction turns: a fade-in stopped at
  // 0.4 goes back from 0.4 to 0, again over the full duration.
  m_fade->setStartValue(m_opacity);
  m_fade->setEndValue(presented ? 1.0 : 0.0);
  m_fade->setDuration(kFileDropFadeMilliseconds);
  m_fade->start();
}

void FileDropPlaceholder::setDrop(bool isSupported, const CanvasExternalFileDrop::Preview& preview, double zoom) {
  // A drop that becomes supported or not, or another preview, eases from the old look (0.12 s, whatever the
  // effects).
  if (isSupported != m_isSupported || !(preview == m_preview)) {
    // This has to run before the members and the size change, while the widget still has its old
    // look. A new zoom alone does not start it.
    VornFoundation::crossFade(this, VornFoundation::PresenceTransition::fade(),
                              VornFoundation::motionMilliseconds(kLookChangeSeconds));
  }
  m_isSupported = isSupported;
  m_preview = preview;
  // Rounds to the nearest pixel: a world width of 300 at zoom 0.333 gives 99.9 and so 100, where a
  // plain cast would give 99.
  resize(static_cast<int>(std::lround(preview.worldSize.width * zoom)),
         static_cast<int>(std::lround(preview.worldSize.height * zoom)));
  update();
}

QString FileDropPlaceholder::kindLabel() const {
  if (!m_preview.kind) return QStringLiteral("File");
  switch (*m_preview.kind) {
    case CardKind::video:
      return QStringLiteral("Video");
    case CardKind::image:
      return QStringLiteral("Image");
    case CardKind::audio:
      return QStringLiteral("Audio");
    case CardKind::music:
      return QStringLiteral("Music");
    case CardKind::text:
      return QStringLiteral("Text");
    case CardKind::stickyNote:
      return QStringLiteral("Note");
  }
  // Reached only by a value outside the enumerators, as every case above returns.
  return QStringLiteral("File");
}

void FileDropPlaceholder::paintEvent(QPaintEvent*) {
  using namespace VornTypography;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(m_opacity);
  const QColor accent =
      m_isSupported ? QColor::fromRgbF(0.353f, 0.541f, 0.71f) : QColor::fromRgbF(0.843f, 0.345f, 0.31f);
  QPainterPath shape;
  // The inset is half the pen's 2.5 width, so the stroke stays inside the widget; its outer edge
  // then has a corner radius of 10.75 + 1.25 = 12.
  shape.addRoundedRect(QRectF(rect()).adjusted(1.25, 1.25, -1.25, -1.25), 10.75, 10.75);
  QColor fill = accent;
  fill.setAlphaF(0.14f);
  painter.fillPath(shape, fill);
  QPen pen(accent, 2.5, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
  // Qt counts dash lengths in pen widths, hence the division: dashes of 7 units and gaps of 5. A
  // new pen width must be changed here as well.
  pen.setDashPattern({7 / 2.5, 5 / 2.5});
  painter.setPen(pen);
  painter.drawPath(shape);

  const QFont titleFont = system20Bold.font();
  const QFont kindFont = system14Medium.font();
  const QFont statusFont = mono10Bold.font();
  const QColor text = QColor::fromRgbF(0.929f, 0.91f, 0.878f);
  const QRectF column = QRectF(rect()).adjusted(24, 0, -24, 0);
  const QFontMetricsF titleMetrics(titleFont);
  const QFontMetricsF kindMetrics(kindFont);
  const QFontMetricsF statusMetrics(statusFont);
  // The three lines and their two gaps of 5 are centred as one block; if the widget is shorter
  // than the block, y turns negative and the text overflows equally above and below.
  const double total = titleMetrics.height() + 5 + kindMetrics.height() + 5 + statusMetrics.height();
  double y = (height() - total) / 2;
  painter.setFont(titleFont);
  painter.setPen(text);
  // Eliding in the middle keeps both ends of a long title readable.
  painter.drawText(QRectF(column.left(), y, column.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(m_preview.title, Qt::ElideMiddle, column.width()));
  y += titleMetrics.height() + 5;
  painter.setFont(kindFont);
  QColor kindColor = text;
  kindColor.setAlphaF(0.86f);
  painter.setPen(kindColor);
  painter.drawText(QRectF(column.left(), y, column.width(), kindMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   kindLabel());
  y += kindMetrics.height() + 5;
  QFont tracked = statusFont;
  tracked.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
  painter.setFont(tracked);
  QColor statusColor = accent;
  statusColor.setAlphaF(0.78f);
  painter.setPen(statusColor);
  painter.drawText(QRectF(column.left(), y, column.width(), statusMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   statusText());
}

}  // namespace vorn
