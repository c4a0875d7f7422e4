/*
 * Paints the dark dotted surface behind the entry screens and animates its grid opacity, brand
 * title and notes. setOptions compares the new options with the old, and each changed fade
 * restarts its clock from the value shown now; the clock's ticks write the current values and ask
 * for a repaint. paintEvent reads those values and layers the backdrop, the grid, the title and
 * the notes, while the content widget is a child that covers them all. The pointer arrives through
 * an event filter on the native window and leads to repaints around its old and new positions. The
 * free functions do the note placement, text fitting and dot drawing without reading widget state,
 * so they depend on nothing but their arguments.
 */
#include "app/shell/EntryCanvasShell.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/PresenceTransition.h"
#include "design/foundation/ReduceMotion.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QEasingCurve>
#include <QEvent>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>

namespace vorn {
namespace {

QColor entryCanvasBackdrop() { return Palette::backgroundDeep(); }
QColor entryCanvasDotColor() { return Palette::withOpacity(Palette::textPrimary(), 0.12); }

// Keeps a centre at least half a length plus the margin inside the viewport; the upper bound wins
// when the two cross.
double clampNoteCentre(double centre, double halfLength, double margin, double viewportLength) {
  // A 230-wide note with a margin of 24 in a 1200-wide viewport keeps its centre between 139 and
  // 1061.
  const double lower = margin + halfLength;
  const double upper = viewportLength - margin - halfLength;
  return std::min(std::max(centre, lower), upper);
}

QRectF noteRectAround(double cx, double cy, double width, double height) {
  return {cx - width / 2, cy - height / 2, width, height};
}

// The clamp lets callers pass progress outside 0 to 1: a note whose turn has not come reads as 0,
// one that is past its turn as 1.
double entryNoteEase(double t) {
  return QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(std::clamp(t, 0.0, 1.0));
}

// Whether the font, with the faces the system falls back on, has a glyph for every character of the cluster.
bool entryNoteCanDraw(const QString& cluster, const QFont& font) {
  // Glyph runs exist once the text has been laid out, so one line is created although nothing is
  // drawn from it.
  QTextLayout layout(cluster, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  for (const QGlyphRun& run : layout.glyphRuns()) {
    for (const quint32 glyph : run.glyphIndexes()) {
      // Glyph index 0 is the font's missing-glyph entry, the box a reader would see.
      if (glyph == 0) return false;
    }
  }
  return true;
}

// Works by grapheme cluster, so an emoji and the variation selector that follows it are kept or
// dropped as one unit.
QString entryNoteDrawableLine(const QString& line, const QFont& font) {
  QString kept;
  QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, line);
  int start = 0;
  while (clusters.toNextBoundary() != -1) {
    const int end = clusters.position();
    const QString cluster = line.mid(start, end - start);
    start = end;
    // Pure ASCII clusters skip the layout in entryNoteCanDraw, which would otherwise run for every
    // letter.
    const bool plain = std::all_of(cluster.cbegin(), cluster.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (plain || entryNoteCanDraw(cluster, font)) {
      kept += cluster;
    } else if (kept.endsWith(QLatin1Char(' '))) {
      // The space before a dropped cluster goes too, so "keeping. " followed by an emoji that
      // cannot be drawn becomes "keeping." and still centres on its visible words.
      kept.chop(1);
    }
  }
  return kept;
}

}  // namespace

EntryCanvasNoteText entryCanvasNoteText(const QString& text, const QFont& font, double width) {
  EntryCanvasNoteText result{font, {}};
  // Lines after the second are dropped, because the note's fixed height leaves room for two.
  for (const QString& line : text.split(QLatin1Char('\n')).mid(0, 2)) {
    result.lines.append(entryNoteDrawableLine(line, font));
  }
  // Builds its metrics on each call because the loop below changes result.font between calls.
  auto widest = [&result] {
    const QFontMetricsF metrics(result.font);
    double most = 0;
    for (const QString& line : result.lines) most = std::max(most, metrics.horizontalAdvance(line));
    return most;
  };
  // Qt reports a point size of -1 for a font set in pixels, so the pixel size is taken then, and
  // the loop below writes back through the matching setter.
  const double size = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize();
  const double smallest = size * 2 / 3;
  double current = size;
  while (width > 0 && widest() > width && current > smallest) {
    // Steps down by one and lands on the limit itself: a point size of 20 goes 19, 18 and so on to
    // 14, then 13.33, where the loop ends even if the text is still too wide.
    current = std::max(smallest, current - 1);
    if (font.pointSizeF() > 0) {
      result.font.setPointSizeF(current);
    } else {
      result.font.setPixelSize(static_cast<int>(current));
    }
  }
  const QFontMetricsF metrics(result.font);
  // Runs after the shrinking, with metrics of the final font; a line that already fits comes back
  // unchanged.
  for (QString& line : result.lines) line = metrics.elidedText(line, Qt::ElideRight, width);
  return result;
}

double entryCanvasDotSize(EntryCanvasMode mode) { return mode == EntryCanvasMode::graphite ? 2.2 : 2.0; }

// Built once on first use and kept for the life of the process, so the reference stays valid. The
// position in this list is also the index into m_notes and the order of the stagger.
const QList<EntryCanvasNote>& entryCanvasNotes() {
  static const QList<EntryCanvasNote> notes{
      {QStringLiteral("Made for the people\nbehind the cut. ") + QString::fromUcs4(U"\U0001F3AC"), 0.22, 0.39, -4, 230},
      {QStringLiteral("Make every frame\nworth keeping. ") + QString::fromUcs4(U"\u2728"), 0.78, 0.38, 4, 230},
      {QStringLiteral("From first cut\nto final export. ") + QString::fromUcs4(U"\U0001F39E\uFE0F"), 0.21, 0.75, 3,
       230},
      {QStringLiteral("Hope you love\nthe process. ") + QString::fromUcs4(U"\U0001F918"), 0.79, 0.74, -3, 230},
  };
  return notes;
}

// Tries three places in turn and returns the first that clears the form. In a 1200 by 800 viewport
// the first note spans x 149 to 379, left of a form that starts at 390, so it stays at its desired
// place. At 1040 wide it would span 113.8 to 343.8 and overlap a form starting at 310, so it moves
// beside it, to 46 to 276.
std::optional<QRectF> placeEntryCanvasNote(const EntryCanvasNote& note, QSizeF viewport,
                                           const EntryCanvasNoteLayout& layout) {
  const double W = viewport.width();
  const double H = viewport.height();
  const double m = layout.viewportMargin;
  const double g = layout.formGap;
  const double h = layout.noteHeight;
  // Below the minimum width, or when the two margins use up the height, the note is not placed at
  // all.
  if (W < layout.minimumNotesWidth || H <= 2 * m) return std::nullopt;

  const double available = std::max(W - 2 * m, 0.0);
  const double w = std::min(note.width, available);
  // The form's area is assumed here rather than measured: centred, at most 420 by 700, and smaller
  // when the viewport inside its margins is smaller.
  const QRectF form =
      noteRectAround(W / 2, H / 2, std::min(available, 420.0), std::min(std::max(H - 2 * m, 0.0), 700.0));

  const double cx = clampNoteCentre(note.xFraction * W, w / 2, m, W);
  const double cy = clampNoteCentre(note.yFraction * H, h / 2, m, H);
  const QRectF desired = noteRectAround(cx, cy, w, h);
  if (!desired.intersects(form)) return desired;

  // The note's own fraction picks the side, so a note left of the middle never moves across the
  // form to the right.
  const bool onLeft = note.xFraction < 0.5;
  const double sideX = clampNoteCentre(onLeft ? form.left() - g - w / 2 : form.right() + g + w / 2, w / 2, m, W);
  const QRectF beside = noteRectAround(sideX, cy, w, h);
  // Clamping to the viewport can push the note back towards the form, so both the margin and the
  // gap are checked again after it.
  const bool besideFits = onLeft ? beside.left() >= m && beside.right() <= form.left() - g
                                 : beside.right() <= W - m && beside.left() >= form.right() + g;
  if (!beside.intersects(form) && besideFits) return beside;

  // With the default layout this step is not reached by the 230-wide notes: the 1040 minimum
  // leaves 310 on each side of the form, and note, margin and gap need 288. Wider notes or a
  // smaller minimum width can bring it into play.
  const bool above = note.yFraction < 0.5;
  const double stackedY = clampNoteCentre(above ? form.top() - g - h / 2 : form.bottom() + g + h / 2, h / 2, m, H);
  const QRectF stacked = noteRectAround(cx, stackedY, w, h);
  const bool stackedFits = above ? stacked.top() >= m && stacked.bottom() <= form.top() - g
                                 : stacked.bottom() <= H - m && stacked.top() >= form.bottom() + g;
  if (!stacked.intersects(form) && stackedFits) return stacked;
  return std::nullopt;
}

void paintEntryCanvasGrid(QPainter& painter, const EntryCanvasGrid& grid, QSizeF size) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  const double side = grid.dotRadius;
  const double baseAlpha = grid.dotColor.alphaF();
  QColor color = grid.dotColor;
  // Matches the brush set just below, so a run of dots at full factor causes no brush change.
  double brushFactor = 1;
  painter.setBrush(color);
  forEachEntryCanvasDot(grid, size, [&](QPointF topLeft, double factor) {
    // Most dots are at full factor; the brush changes only around the pointer.
    if (factor != brushFactor) {
      brushFactor = factor;
      // Starts from the base alpha each time; scaling the current colour would compound the
      // factors from dot to dot. A dot halfway out to the pointer's radius has a factor of 0.805,
      // which turns an alpha of 0.12 into about 0.097.
      color.setAlphaF(static_cast<float>(baseAlpha * factor));
      painter.setBrush(color);
    }
    painter.drawEllipse(QRectF(topLeft, QSizeF(side, side)));
  });
  painter.restore();
}

EntryCanvasShell::EntryCanvasShell(QWidget* parent) : EntryCanvasShell(Options(), parent) {}

EntryCanvasShell::EntryCanvasShell(const Options& options, QWidget* parent)
    : QWidget(parent),
      m_options(options),
      m_canvasClock(new QVariantAnimation(this)),
      m_brandClock(new QVariantAnimation(this)),
      m_notesClock(new QVariantAnimation(this)) {
  VornFoundation::setAccessibility(this, QStringLiteral("entry-canvas-shell"), QStringLiteral("Entry canvas"));
  // Tells Qt not to clear the background first. This holds because paintEvent fills the whole
  // rectangle before anything else; without that fill, old pixels would show through.
  setAttribute(Qt::WA_OpaquePaintEvent, true);

  // From, to and current start equal, so the first options appear at once with no fade.
  m_canvasOpacity = {options.canvasOpacity, options.canvasOpacity, options.canvasOpacity};
  const double title = options.dismissesBrandTitle ? 0 : 1;
  m_brandTitle = {title, title, title};
  const double note = noteTarget();
  // One fade for each entry of entryCanvasNotes(); paintNotes indexes both lists with the same
  // number, so their lengths must match.
  for (int i = 0; i < entryCanvasNotes().size(); ++i) m_notes.append({note, note, note});

  // The clocks run from 0 to 1 and the handlers map that onto each fade's own range, so a change
  // can start from any value without touching the clock's end points.
  for (QVariantAnimation* clock : {m_canvasClock, m_brandClock, m_notesClock}) {
    clock->setStartValue(0.0);
    clock->setEndValue(1.0);
  }
  m_canvasClock->setEasingCurve(QEasingCurve::OutQuad);
  m_brandClock->setEasingCurve(QEasingCurve::InOutQuad);
  connect(m_canvasClock, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    const double t = value.toDouble();
    m_canvasOpacity.current = m_canvasOpacity.from + (m_canvasOpacity.to - m_canvasOpacity.from) * t;
    update();
  });
  connect(m_brandClock, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    const double t = value.toDouble();
    m_brandTitle.current = m_brandTitle.from + (m_brandTitle.to - m_brandTitle.from) * t;
    update();
  });
  // The notes share one linear clock over the whole staggered change; each reads its own window of it.
  connect(m_notesClock, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { advanceNotes(value.toDouble() * m_notesClock->duration() / 1000.0); });
}

double EntryCanvasShell::noteTarget() const { return m_options.dismissesNotes ? 0 : 1; }

void EntryCanvasShell::setOptions(const Options& options) {
  // This also covers a caller that hands back the reference from options(), which would otherwise
  // be compared with itself after the exchange.
  if (options == m_options) return;
  // m_options takes the new values before any fade starts, because noteTarget() reads its answer
  // from there.
  const Options previous = std::exchange(m_options, options);
  if (previous.canvasOpacity != options.canvasOpacity) {
    startFade(m_canvasOpacity, options.canvasOpacity, m_canvasClock, kCanvasFadeSeconds);
  }
  if (previous.dismissesBrandTitle != options.dismissesBrandTitle) {
    startFade(m_brandTitle, options.dismissesBrandTitle ? 0 : 1, m_brandClock, kBrandTitleSeconds);
  }
  if (previous.dismissesNotes != options.dismissesNotes) {
    // The clock stops before the ranges change, so no tick mixes the old progress with the new end
    // points.
    m_notesClock->stop();
    for (Fade& note : m_notes) {
      note.from = note.current;
      note.to = noteTarget();
    }
    // The last note starts after all the staggers before it: 0.16 + 3 × 0.052 gives 0.316 seconds
    // for four notes.
    const double total = kNoteSeconds + (m_notes.size() - 1) * kNoteStaggerSeconds;
    if (VornFoundation::reducesMotion()) {
      // Less motion asked for: the notes are where they end at once.
      for (Fade& note : m_notes) note.current = note.to;
    } else {
      m_notesClock->setDuration(static_cast<int>(std::lround(total * 1000)));
      m_notesClock->start();
    }
  }
  // Covers options that have no fade, such as the camera, the mode and the note layout, and the
  // values that were set without a clock.
  update();
}

// Restarts a fade from what is on screen. One reversed at 0.4 goes from 0.4 to its new target over
// the full duration, without a jump.
void EntryCanvasShell::startFade(Fade& fade, double target, QVariantAnimation* clock, double seconds) {
  clock->stop();
  fade.from = fade.current;
  fade.to = target;
  const int milliseconds = VornFoundation::motionMilliseconds(seconds);
  // With no time to animate, the target is written directly and the clock stays stopped; the
  // update at the end of setOptions shows it.
  if (milliseconds <= 0) {
    fade.current = target;
    return;
  }
  clock->setDuration(milliseconds);
  clock->start();
}

// Note 2 starts at 0.104 seconds, so at 0.184 it is halfway through its 0.16 and, going from 0 to
// 1, shows 0.5.
double EntryCanvasShell::notePresenceAt(int index, double elapsedSeconds, double from, double to) {
  const double t = entryNoteEase((elapsedSeconds - index * kNoteStaggerSeconds) / kNoteSeconds);
  return from + (to - from) * t;
}

void EntryCanvasShell::advanceNotes(double elapsedSeconds) {
  for (int i = 0; i < m_notes.size(); ++i) {
    Fade& note = m_notes[i];
    note.current = notePresenceAt(i, elapsedSeconds, note.from, note.to);
  }
  update();
}

void EntryCanvasShell::finishAnimations() {
  for (QVariantAnimation* clock : {m_canvasClock, m_brandClock, m_notesClock}) {
    // Moving a running clock to its end sends the last value through the same handler as a normal
    // tick.
    if (clock->state() == QAbstractAnimation::Running) clock->setCurrentTime(clock->duration());
    clock->stop();
  }
  // Written after all clocks have stopped, so nothing overwrites them. Fades whose clock was not
  // running reach their target here as well.
  m_canvasOpacity.current = m_canvasOpacity.to;
  m_brandTitle.current = m_brandTitle.to;
  for (Fade& note : m_notes) note.current = note.to;
  update();
}

double EntryCanvasShell::displayedNotePresence(int index) const {
  return index >= 0 && index < m_notes.size() ? m_notes[index].current : 0;
}

// Worked out from the present size on each call, so a resize leaves no stored position to refresh.
std::optional<QRectF> EntryCanvasShell::notePlacement(int index) const {
  if (index < 0 || index >= entryCanvasNotes().size()) return std::nullopt;
  return placeEntryCanvasNote(entryCanvasNotes()[index], size(), m_options.noteLayout);
}

void EntryCanvasShell::setContent(QWidget* content) {
  if (m_content == content) return;
  // Deferred deletion lets the old content be replaced from within one of its own signal or event
  // handlers. Passing null removes the content and leaves the bare canvas.
  if (m_content) m_content->deleteLater();
  m_content = content;
  if (!content) return;
  // The shell owns the content from here on. Changing a widget's parent hides it, hence the
  // explicit show below.
  content->setParent(this);
  content->setGeometry(rect());
  content->show();
}

EntryCanvasGrid EntryCanvasShell::grid() const {
  return {entryCanvasDotColor(), entryCanvasDotSize(m_options.mode), m_pointerLocation, m_options.cameraScale,
          m_options.cameraOffset};
}

void EntryCanvasShell::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The native window may not exist before the widget is first shown, so this is the first
  // reliable moment to find it.
  watchWindow();
}

bool EntryCanvasShell::event(QEvent* event) {
  // Moving the shell to another parent, or a new native window, can leave the filter on a window
  // that no longer holds the shell.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::WinIdChange) watchWindow();
  return QWidget::event(event);
}

void EntryCanvasShell::watchWindow() {
  QWindow* handle = window()->windowHandle();
  // Keeps the filter on one window at a time and makes repeated calls cheap. With no handle yet, a
  // later show or window event tries again.
  if (handle == m_watchedWindow) return;
  if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
  m_watchedWindow = handle;
  if (handle) handle->installEventFilter(this);
}

// The content covers the whole shell, so the pointer is followed at the window, which sees every
// movement before any widget does.
bool EntryCanvasShell::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_watchedWindow) {
    switch (event->type()) {
      case QEvent::MouseMove: {
        // The event's position is relative to the window, so it is mapped into the shell, which
        // may cover just part of it.
        const QPointF local = mapFrom(window(), static_cast<QMouseEvent*>(event)->position());
        setPointerLocation(rect().contains(local.toPoint()) && isVisible() ? std::optional<QPointF>(local)
                                                                           : std::nullopt);
        break;
      }
      case QEvent::Leave:
        setPointerLocation(std::nullopt);
        break;
      default:
        break;
    }
  }
  // The event is observed and not consumed, so the widgets under the pointer still receive it.
  return QWidget::eventFilter(watched, event);
}

void EntryCanvasShell::setPointerLocation(const std::optional<QPointF>& location) {
  if (m_pointerLocation == location) return;
  // The position is stored before the early return below, so a grid that fades in later is drawn
  // around where the pointer is now.
  const std::optional<QPointF> previous = std::exchange(m_pointerLocation, location);
  // While the grid is faded out there is nothing the pointer changes.
  if (!(m_canvasOpacity.current > 0 || m_canvasOpacity.to > 0)) return;
  // Only dots within the pointer's reach change (plus their push and size), so only the neighbourhoods
  // of the old and the new position are painted again, not the screens above the whole canvas.
  // The influence radius and the push are fixed on screen whatever the camera's scale.
  const double reach = 165 + 14 + entryCanvasDotSize(m_options.mode) + 2;
  for (const std::optional<QPointF>& point : {previous, location}) {
    // Rounding outwards to whole pixels keeps partly covered edge pixels inside the repainted
    // area.
    if (point) update(QRectF(*point - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)).toAlignedRect());
  }
}

void EntryCanvasShell::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_content) m_content->setGeometry(rect());
}

void EntryCanvasShell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), entryCanvasBackdrop());
  if (m_canvasOpacity.current > 0) {
    painter.setOpacity(m_canvasOpacity.current);
    paintEntryCanvasGrid(painter, grid(), size());
    // Opacity stays set on the painter, so it returns to 1 before the title and notes are drawn.
    painter.setOpacity(1);
  }
  if (m_options.showsBrandTitle) paintBrandTitle(painter);
  if (m_options.showsNotes) paintNotes(painter);
}

void EntryCanvasShell::paintBrandTitle(QPainter& painter) {
  const double presence = m_brandTitle.current;
  if (presence <= 0) return;
  const QFont vornFont = VornTypography::wordmarkEntry.font();
  const QFont studioFont = VornTypography::wordmarkEntryItalic.font();
  const QString vorn = QStringLiteral("Vorn");
  const QString studio = QStringLiteral("Studio");
  const QFontMetricsF vornMetrics(vornFont);
  const QFontMetricsF studioMetrics(studioFont);
  constexpr double kWordGap = 6;
  const double vornWidth = vornMetrics.horizontalAdvance(vorn);
  const double rowWidth = vornWidth + kWordGap + studioMetrics.horizontalAdvance(studio);
  // The title sits 18% down but never higher than 76: at a height of 800 that is 144, at 400 the
  // 72 is raised to 76.
  const QPointF centre(0.5 * width(), std::max(0.18 * height(), 76.0));

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  // Moving the origin to the title's centre first makes the scaling grow it from its middle.
  painter.translate(centre);
  const double scale = 0.82 + 0.18 * presence;
  painter.scale(scale, scale);
  painter.setOpacity(presence);
  // Words aligned on their vertical centres.
  auto drawWord = [&](const QString& word, const QFont& font, const QFontMetricsF& metrics, double left,
                      const QColor& color) {
    QPainterPath path;
    // An ascent of 40 and a descent of 10 put the baseline 15 below the centre, so the text box
    // spans 25 either way. A path is used because the shadow strokes the letters' outlines.
    path.addText(QPointF(left, (metrics.ascent() - metrics.descent()) / 2), font, word);
    // A soft dark shadow under the title, 8 below it.
    for (int ring = 3; ring >= 1; --ring) {
      // The strokes are 18, 12 and 6 wide and lie over one another, so the shadow builds from 0.1
      // at its outer edge to about 0.27 next to the letters.
      painter.setPen(QPen(Palette::withOpacity(Palette::backgroundDeep(), 0.1), ring * 6.0, Qt::SolidLine, Qt::RoundCap,
                          Qt::RoundJoin));
      painter.setBrush(Qt::NoBrush);
      painter.drawPath(path.translated(0, 8));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(path);
  };
  drawWord(vorn, vornFont, vornMetrics, -rowWidth / 2, Palette::textPrimary());
  drawWord(studio, studioFont, studioMetrics, -rowWidth / 2 + vornWidth + kWordGap, Palette::textSecondary());
  painter.restore();
}

void EntryCanvasShell::paintNotes(QPainter& painter) {
  const QFont font = VornTypography::entryNote.font();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setPen(Palette::withOpacity(Palette::textSecondary(), 0.68));
  const QList<EntryCanvasNote>& notes = entryCanvasNotes();
  for (int i = 0; i < notes.size(); ++i) {
    const std::optional<QRectF> place = notePlacement(i);
    const double presence = m_notes[i].current;
    // Skips a note that has no place in this viewport or has faded out entirely.
    if (!place || presence <= 0) continue;
    painter.save();
    // With the origin at the note's centre, both the scaling and the tilt turn about its middle,
    // and the text below is laid out around zero.
    painter.translate(place->center());
    const double scale = 0.72 + 0.28 * presence;
    painter.scale(scale, scale);
    painter.rotate(notes[i].rotationDegrees);
    painter.setOpacity(presence);
    // At most two lines, each centred and fitted to the note's width, whatever face stands in for the
    // handwriting.
    const EntryCanvasNoteText shown = entryCanvasNoteText(notes[i].text, font, place->width());
    const QFontMetricsF metrics(shown.font);
    painter.setFont(shown.font);
    const double lineHeight = metrics.lineSpacing();
    // Centres the block of lines vertically: two lines of 20 with an ascent of 15 have their
    // baselines at -5 and 15.
    double baseline = -shown.lines.size() * lineHeight / 2 + metrics.ascent();
    for (const QString& line : shown.lines) {
      painter.drawText(QPointF(-metrics.horizontalAdvance(line) / 2, baseline), line);
      baseline += lineHeight;
    }
    painter.restore();
  }
  painter.restore();
}

}  // namespace vorn
