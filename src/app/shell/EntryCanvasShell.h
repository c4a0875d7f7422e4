#pragma once

#include <QFont>
#include <QStringList>

#include <QColor>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <optional>

class QPainter;
class QVariantAnimation;

namespace vorn {

// Both modes draw the same colours; they differ in dot size.
enum class EntryCanvasMode { graphite, darkStudio };

double entryCanvasDotSize(EntryCanvasMode mode);

// One of the handwritten notes around the sign-in form: its words, the desired centre as fractions of the
// viewport, its tilt (clockwise degrees) and its width in points.
struct EntryCanvasNote {
  QString text;
  double xFraction = 0;
  double yFraction = 0;
  double rotationDegrees = 0;
  double width = 0;

  friend bool operator==(const EntryCanvasNote&, const EntryCanvasNote&) = default;
};

// The four notes, in the order they leave and return.
const QList<EntryCanvasNote>& entryCanvasNotes();

// How notes are kept clear of the viewport edges and of the central form.
struct EntryCanvasNoteLayout {
  double viewportMargin = 24;
  double formGap = 34;
  double noteHeight = 86;
  double minimumNotesWidth = 1040;

  friend bool operator==(const EntryCanvasNoteLayout&, const EntryCanvasNoteLayout&) = default;
};

// Where `note` sits in a viewport of `viewport`: its desired place when that misses the central form
// area, else beside it, else above or below it; none when the viewport is too small or no place fits.
// A note's lines as drawn `width` wide in `font`: a character no installed face can draw (an emoji on a machine
// without an emoji font) is left out with the space before it rather than drawn as a box, and the font steps down,
// to no less than two thirds of its size, until the widest line fits; what still does not fit is cut with "…".
struct EntryCanvasNoteText {
  QFont font;
  QStringList lines;
};
EntryCanvasNoteText entryCanvasNoteText(const QString& text, const QFont& font, double width);

std::optional<QRectF> placeEntryCanvasNote(const EntryCanvasNote& note, QSizeF viewport,
                                           const EntryCanvasNoteLayout& layout);

// The dot grid's inputs.
struct EntryCanvasGrid {
  QColor dotColor;
  double dotRadius = 2.2;
  std::optional<QPointF> pointerLocation;
  double cameraScale = 1;
  QSizeF cameraOffset;
};

// Calls `visit(QPointF topLeft, double factor)` for every dot drawn into a canvas of `size`: the grid of
// 30-unit cells over the visible world plus one cell, with the dots near the pointer pushed away, dimmed and,
// close in, every other one left out.
template <typename Visit>
void forEachEntryCanvasDot(const EntryCanvasGrid& grid, QSizeF size, Visit&& visit) {
  constexpr double kSpacing = 30;
  const double s = std::max(grid.cameraScale, 0.0001);
  const double ox = grid.cameraOffset.width();
  const double oy = grid.cameraOffset.height();
  const double startX = kSpacing * std::floor((-ox / s) / kSpacing) - kSpacing;
  const double endX = kSpacing * std::ceil(((size.width() - ox) / s) / kSpacing) + kSpacing;
  const double startY = kSpacing * std::floor((-oy / s) / kSpacing) - kSpacing;
  const double endY = kSpacing * std::ceil(((size.height() - oy) / s) / kSpacing) + kSpacing;
  const bool hasPointer = grid.pointerLocation.has_value();
  const double px = hasPointer ? (grid.pointerLocation->x() - ox) / s : 0;
  const double py = hasPointer ? (grid.pointerLocation->y() - oy) / s : 0;
  const double radius = 165 / s;
  const double push = 14 / s;
  int i = 0;
  for (double column = startX; column <= endX; column += kSpacing, ++i) {
    int j = 0;
    for (double row = startY; row <= endY; row += kSpacing, ++j) {
      double x = column;
      double y = row;
      double factor = 1;
      if (hasPointer) {
        const double dx = x - px;
        const double dy = y - py;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d < radius) {
          const double f = (1 - d / radius) * (1 - d / radius);
          if (f > 0.38 && (i + j) % 2 == 0) continue;
          factor = std::max(1 - 0.78 * f, 0.18);
          const double length = std::max(d, 1.0);
          x += dx / length * f * push;
          y += dy / length * f * push;
        }
      }
      visit(QPointF(ox + s * x, oy + s * y), factor);
    }
  }
}

// Paints the grid's dots, each a circle of side `dotRadius` at the colour's opacity times its factor.
void paintEntryCanvasGrid(QPainter& painter, const EntryCanvasGrid& grid, QSizeF size);

// The dark dotted surface that the sign-in form, the project list and the editor sit on: a backdrop, a dot
// grid that shies away from the pointer, an optional brand title, the four notes, and the caller's content on
// top at full size. Everything shown comes from its options except the pointer, which it tracks itself.
// Only the content takes input and reaches assistive technology.
class EntryCanvasShell : public QWidget {
  Q_OBJECT
  Q_PROPERTY(double canvasOpacity READ displayedCanvasOpacity)
 public:
  struct Options {
    EntryCanvasMode mode = EntryCanvasMode::graphite;
    bool showsBrandTitle = false;
    bool dismissesBrandTitle = false;
    bool showsNotes = false;
    bool dismissesNotes = false;
    double cameraScale = 1;
    QSizeF cameraOffset{0, 0};
    double canvasOpacity = 1;
    EntryCanvasNoteLayout noteLayout;

    friend bool operator==(const Options&, const Options&) = default;
  };

  static constexpr double kNoteStaggerSeconds = 0.052;
  static constexpr double kNoteSeconds = 0.16;
  static constexpr double kBrandTitleSeconds = 0.28;
  static constexpr double kCanvasFadeSeconds = 0.24;

  explicit EntryCanvasShell(QWidget* parent = nullptr);
  explicit EntryCanvasShell(const Options& options, QWidget* parent = nullptr);

  const Options& options() const { return m_options; }
  // Changes animate from what is shown now; the first options and an equal set change nothing.
  void setOptions(const Options& options);
  // Takes `content` as the top layer, filling the shell.
  void setContent(QWidget* content);
  QWidget* content() const { return m_content; }

  // The pointer over the shell, none once it left.
  const std::optional<QPointF>& pointerLocation() const { return m_pointerLocation; }
  // The grid as it is painted now.
  EntryCanvasGrid grid() const;
  // The grid's opacity as painted now.
  double displayedCanvasOpacity() const { return m_canvasOpacity.current; }
  // How far note `index` is shown, 0 (gone: scale 0.72, transparent) to 1; the brand title likewise.
  double displayedNotePresence(int index) const;
  double displayedBrandTitlePresence() const { return m_brandTitle.current; }
  // Where note `index` sits now, none when it is not placed.
  std::optional<QRectF> notePlacement(int index) const;
  // How far note `index` is shown `elapsedSeconds` into a change from `from` to `to`: each note waits
  // its place in the stagger, then eases over 0.16 s.
  static double notePresenceAt(int index, double elapsedSeconds, double from, double to);
  // Brings every animation to its end.
  void finishAnimations();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Fade {
    double from = 1;
    double to = 1;
    double current = 1;
  };

  void watchWindow();
  void setPointerLocation(const std::optional<QPointF>& location);
  void paintBrandTitle(QPainter& painter);
  void paintNotes(QPainter& painter);
  void startFade(Fade& fade, double target, QVariantAnimation* clock, double seconds);
  void advanceNotes(double elapsedSeconds);
  double noteTarget() const;

  Options m_options;
  QWidget* m_content = nullptr;
  std::optional<QPointF> m_pointerLocation;
  QPointer<QWindow> m_watchedWindow;
  Fade m_canvasOpacity;
  Fade m_brandTitle;
  QList<Fade> m_notes;
  QVariantAnimation* m_canvasClock;
  QVariantAnimation* m_brandClock;
  QVariantAnimation* m_notesClock;
};

}  // namespace vorn
