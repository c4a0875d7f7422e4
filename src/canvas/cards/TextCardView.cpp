/*
 * Paints a text card: a header strip with symbol, title and pills, and below it the text as a
 * ready-made image with a word count. paintEvent passes the widget's rectangle to paintFace, which
 * gathers the strings and colours, describes the frame in a CardChromeStyle and hands both the
 * style and a content callback to paintCardChrome. Lengths are multiplied by the environment's
 * render scale `s`, so the face keeps its proportions at each scale. The header is laid out from
 * both ends, and the title takes the space left between.
 */
#include "canvas/cards/TextCardView.h"

#include "canvas/cards/CardChrome.h"
#include "canvas/cards/CardFaceText.h"
#include "canvas/text/TextCardSnapshotCache.h"
#include "editor/CanvasEnvironment.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vorn {

namespace {

QColor textFaceColor(double r, double g, double b, double a = 1.0) {
  return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(a));
}

const QColor& textCardBodyFill() {
  static const QColor color = textFaceColor(0.149, 0.133, 0.118);
  return color;
}

// A small rounded label at the end of the header, its height at least 19 and its text centred.
double paintTextCardPill(QPainter& painter, double right, double centreY, const QString& text, const QColor& foreground,
                         const QColor& background, const QColor& border, double s) {
  // The pill grows leftwards from `right`, with 6 * s of room on each side of the text, and its
  // left edge is returned so the caller can place the next item. At scale 1, a right edge of 287
  // and a 30 wide text give a pill from 245 to 287 and return 245.
  const QFont font = cardFaceFont(9.5 * s, VornTypography::Weight::semibold);
  const double textWidth = QFontMetricsF(font).horizontalAdvance(text);
  const double height = std::max(19.0 * s, QFontMetricsF(font).height());
  const QRectF pill(right - textWidth - 12 * s, centreY - height / 2, textWidth + 12 * s, height);
  const double radius = 6 * s;
  // The border never gets thinner than half a unit, so it stays visible at small scales.
  const double line = std::max(0.5 * s, 0.5);
  QPainterPath shape;
  shape.addRoundedRect(pill, radius, radius);
  painter.fillPath(shape, background);
  painter.setPen(QPen(border, line));
  painter.setBrush(Qt::NoBrush);
  // A pen is centred on its path, so the outline is drawn half a line inside to keep the whole
  // stroke within the pill. The radius shrinks by the same amount to keep the corners concentric.
  const QRectF inner = pill.adjusted(line / 2, line / 2, -line / 2, -line / 2);
  painter.drawRoundedRect(inner, radius - line / 2, radius - line / 2);
  painter.setFont(font);
  painter.setPen(foreground);
  painter.drawText(pill, Qt::AlignCenter, text);
  return pill.left();
}

}  // namespace

TextCardView::TextCardView(TextCardFaceOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  setObjectName(QStringLiteral("textCard"));
}

QString TextCardView::title() const {
  if (!m_options.card.label.isEmpty()) return m_options.card.label;
  if (const auto asset = CanvasEnvironment::of(this).assetResolver(m_options.card.assetID)) return asset->name;
  return QString();
}

// The number is the count of versions, so three stored versions read "V3" whichever of them is
// shown.
std::optional<QString> TextCardView::versionLabel(const CanvasCard& card) {
  const auto& versions = card.metadata.textVersions;
  if (!versions || versions->size() < 2) return std::nullopt;
  return QStringLiteral("V%1").arg(versions->size());
}

std::optional<QString> TextCardView::footnote(const QString& displayText) {
  qsizetype words = 0;
  bool inWord = false;
  for (const QChar character : displayText) {
    const bool space = character.isSpace();
    // A word is counted where a run of non-space characters starts, so repeated spaces, line
    // breaks and outer spaces add nothing. Lone punctuation counts: "a - b" gives 3.
    if (!space && !inWord) ++words;
    inWord = !space;
  }
  if (words < 1) return std::nullopt;
  return QStringLiteral("%1 words").arg(words);
}

void TextCardView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintFace(painter, QRectF(rect()));
}

void TextCardView::paintFace(QPainter& painter, const QRectF& card) const {
  static const QColor headerFill = textFaceColor(0.227, 0.235, 0.244);
  static const QColor symbolColor = textFaceColor(0.725, 0.741, 0.761);
  static const QColor titleColor = textFaceColor(0.894, 0.902, 0.910);
  static const QColor footnoteColor = textFaceColor(0.949, 0.933, 0.902, 0.42);
  static const QColor chromeFill = textFaceColor(0.176, 0.169, 0.161);
  const CanvasEnvironment environment = CanvasEnvironment::of(this);
  const double s = environment.canvasCardRenderScale;
  const double hairline = std::max(0.5 * s, 0.5);
  const QColor& hoverColor = layerAccentColor(m_options.card.kind);
  const QString titleText = title();
  const QString displayText = TextCardSnapshotCache::displayText(m_options.card);
  const std::optional<QString> version = versionLabel(m_options.card);
  const std::optional<QString> words = footnote(displayText);

  CardChromeStyle style;
  style.isSelected = m_options.isSelected;
  style.isHovered = m_options.isHovered;
  style.drawsSelectionChrome = m_options.drawsSelectionChrome;
  style.cornerRadius = 16;
  // Without a selection colour of its own, a card uses its kind's accent for both selection and
  // hover.
  style.selectionColor = m_options.selectionColor.value_or(hoverColor);
  style.hoverColor = hoverColor;
  style.fill = chromeFill;
  // Equal to the resting fill, so hovering leaves the fill's colour as it is.
  style.hoverFill = chromeFill;
  style.glowOpacity = 0.18;

  // The callback captures this method's locals by reference, so it must run before paintFace
  // returns and must not be stored. It draws with the painter it is given.
  const auto content = [&](QPainter& p) {
    p.fillRect(card, textCardBodyFill());
    const QRectF header(card.left(), card.top(), card.width(), 40 * s);
    p.fillRect(header, headerFill);
    const QRectF symbolFrame(header.left() + 13 * s, header.center().y() - 10 * s, 20 * s, 20 * s);
    drawCardSymbol(p, QStringLiteral("text.quote"), 14 * s, symbolColor, symbolFrame.center());
    // `trailing` is the right limit of the free header space and moves left with each pill. At
    // scale 1 on a 300 wide card it starts at 287. A 42 wide "TEXT" pill takes it to 245, and a 28
    // wide version pill, after a gap of 8, to 209. The title then runs from 41 to 201.
    double trailing = header.right() - 13 * s;
    QColor typeForeground = titleColor;
    typeForeground.setAlphaF(0.72f);
    trailing = paintTextCardPill(p, trailing, header.center().y(), QStringLiteral("TEXT"), typeForeground,
                                 textFaceColor(1, 1, 1, 0.08), textFaceColor(1, 1, 1, 0.1), s);
    // Without a version label the limit stays at the "TEXT" pill and the title gains the room.
    if (version) {
      QColor versionForeground = titleColor;
      versionForeground.setAlphaF(0.82f);
      trailing =
          paintTextCardPill(p, trailing - 8 * s, header.center().y(), *version, versionForeground,
                            textFaceColor(0.706, 0.416, 0.796, 0.2), textFaceColor(0.706, 0.416, 0.796, 0.34), s);
    }
    // Must come after the pills, since the title's width is what they leave. On a narrow card that
    // would be negative, so it is clamped to 0.
    const double titleLeft = symbolFrame.right() + 8 * s;
    drawMiddleElidedText(p,
                         QRectF(titleLeft, header.top(), std::max(0.0, trailing - 8 * s - titleLeft), header.height()),
                         titleText, cardFaceFont(14 * s, VornTypography::Weight::semibold), titleColor);

    // A card no taller than its header gets a body of height 0 instead of a negative one.
    const QRectF body(card.left(), header.bottom(), card.width(), std::max(0.0, card.bottom() - header.bottom()));
    const QRectF raster = body.adjusted(15 * s, 15 * s, -15 * s, -15 * s);
    // The image is scaled to fill the inset area whatever its own pixel size. When none is
    // available, or the insets of 15 * s leave no area, the body shows its plain fill and the rest
    // is still drawn.
    if (const std::optional<QImage> image = TextCardSnapshotCache::shared().image(m_options.card, s);
        image && raster.isValid()) {
      p.save();
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(raster, *image);
      p.restore();
    }
    // Both hairlines are drawn after the fills and the text image, which would otherwise cover
    // them. The light one is the top edge of the body and the dark one the bottom edge of the
    // header, so they lie next to each other.
    p.fillRect(QRectF(body.left(), body.top(), body.width(), hairline), textFaceColor(1, 1, 1, 0.07));
    p.fillRect(QRectF(header.left(), header.bottom() - hairline, header.width(), hairline),
               textFaceColor(0, 0, 0, 0.24));
    if (words) {
      const QFont font = cardFaceFont(10.5 * s, VornTypography::Weight::medium, true);
      p.setFont(font);
      p.setPen(footnoteColor);
      // The rectangle is cut short at the bottom, so aligning to its lower left puts the words 13
      // * s from the card's left edge and 11 * s above its bottom.
      const QRectF corner(body.left() + 13 * s, body.top(), std::max(0.0, body.width() - 13 * s),
                          std::max(0.0, body.height() - 11 * s));
      p.drawText(corner, Qt::AlignLeft | Qt::AlignBottom, *words);
    }
  };
  paintCardChrome(painter, card, style, s, environment.canvasSuppressSnapshotChrome, content);
}

}  // namespace vorn
