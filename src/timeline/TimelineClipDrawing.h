#pragma once

#include "editor/ClipFrames.h"
#include "media/WaveformEnvelope.h"
#include "model/Clip.h"
#include "timeline/TimelineClipPalette.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class QPainter;

namespace vorn {

struct TimelineFilmstripFrameTile {
  QRectF rect;
  qsizetype imageIndex = 0;

  friend bool operator==(const TimelineFilmstripFrameTile&, const TimelineFilmstripFrameTile&) = default;
};

// Drawing of clip faces and overlays into a track lane's painter. Every function draws only what
// lies in the visible x range it is given, so long clips cost only what is on screen. Geometry that
// is not finite draws nothing.
namespace TimelineClipDrawing {

struct FaceBands {
  QRectF filmstrip;
  QRectF waveform;
  double dividerY = 0;
};

struct FadeShape {
  QString curve = QStringLiteral("linear");
  double fadeIn = 0;
  double fadeOut = 0;
};

// Everything a media or audio face needs from the lane.
struct MediaFaceInput {
  const Clip* clip = nullptr;
  bool isSelected = false;
  QColor baseColor;
  const ClipFrames* frames = nullptr;            // media face only
  const WaveformEnvelope* envelope = nullptr;
  QRectF clipRect;
  double pixelsPerSecond = 0;
  double sourceStart = 0;
  double sourceDuration = 0;
  bool isMediaMissing = false;
  QRectF labelRect;
  double visibleMinX = 0;
  double visibleMaxX = 0;
};

void drawMediaClip(QPainter& painter, const MediaFaceInput& input);
void drawAudioClip(QPainter& painter, const MediaFaceInput& input);

FaceBands faceBands(const QRectF& clipRect);
QRectF filmstripRect(const FaceBands& bands, const QRectF& clipRect);
QList<TimelineFilmstripFrameTile> filmstripTiles(const QRectF& filmstrip, const QRectF& clipRect,
                                                 const ClipFrames& frames, double pixelsPerSecond,
                                                 double visibleMinX, double visibleMaxX);
FadeShape fadeShape(const Clip& clip);
double shapedFade(const QString& curve, double x);
// (first, end) whole columns of the rect inside the visible range, end exclusive; (0, 0) when none.
std::pair<int, int> visibleColumns(const QRectF& rect, double visibleMinX, double visibleMaxX);
// Extents (top, bottom) of waveform column i of n in a band of half height a; nothing when no peaks.
struct WaveformColumn {
  double top = 0;
  double bottom = 0;
};
WaveformColumn waveformColumn(const WaveformEnvelope& envelope, int column, int columnCount, double halfHeight,
                              double sourceStart, double sourceDuration, double clipDuration, const FadeShape& fade);

double textWidth(const QString& text, double fontSize);
QString middleTruncated(const QString& text, double width, double fontSize);

// Overlays and the other faces.
void drawAdjustmentClip(QPainter& painter, const Clip& clip, bool isSelected, const QRectF& clipRect);
QList<QRectF> chipFrames(const QStringList& titles, const QRectF& clipRect);
double chipRowY(const QRectF& clipRect, double chipHeight);
QRectF labelRect(const QRectF& clipRect, double trailingReserve);
// Display names of the clip's enabled modifiers (a kind the registry doesn't know shows its id).
QStringList chipTitles(const Clip& clip);
QString displayText(const Clip& clip);
void drawTextLabel(QPainter& painter, const QString& text, const QColor& iconColor, const QColor& textColor,
                   const QRectF& clipRect);
void drawDisabledHatch(QPainter& painter, const QRectF& clipRect);
void drawMissingMediaMark(QPainter& painter, const QRectF& clipRect);
void drawSelectionGlow(QPainter& painter, const QRectF& clipRect);
void drawTransitionBand(QPainter& painter, bool isEditing, const QRectF& bandRect);

}  // namespace TimelineClipDrawing
}  // namespace vorn
