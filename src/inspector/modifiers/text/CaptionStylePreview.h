#pragma once

#include "model/Clip.h"
#include "model/Modifier.h"
#include "modifiers/text/CaptionStyleModifier.h"

#include <QAbstractButton>
#include <QImage>
#include <QRectF>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QTimer;

namespace vorn::inspector {

// The four-word line every caption sample speaks, over 1.4 s.
const CaptionLine& captionPreviewSampleLine();
QUuid captionLivePreviewClipID();
// The clip identity of a preset's still; fixed so the composer's raster cache keeps one entry per preset.
QUuid captionPresetTileClipID(CaptionStyleModifier::Preset preset);

// The sample caption clip carrying one caption style with `parameters`.
Clip makeCaptionPreviewClip(const ModifierParameterBag& parameters, const QUuid& clipID);
// The part of the 480 × 270 sample frame that holds the line, origin bottom-left; nothing when the line is empty.
std::optional<QRectF> captionPreviewCropRect(const Clip& clip);
// The sample line cropped to its box at `time`; a null image when no word shows.
QImage renderCaptionPreviewImage(const ModifierParameterBag& parameters, const QUuid& clipID, double time);
// A preset's still at 0.85 s, rendered once per process; a null image when it cannot be drawn (retried next time).
QImage captionPresetThumbnail(CaptionStyleModifier::Preset preset);

// A looping sample of the caption style being edited. It redraws at most 30 times a second, and only while it is
// shown and the style animates; a still style shows the frame at 0.85 s. Takes no mouse events.
class CaptionStyleLivePreview final : public QWidget {
  Q_OBJECT

 public:
  using Clock = std::function<double()>;  // seconds on any steady scale

  explicit CaptionStyleLivePreview(ModifierParameterBag parameters, QWidget* parent = nullptr);

  void setParameters(ModifierParameterBag parameters);
  const ModifierParameterBag& parameters() const { return m_parameters; }
  void setClock(Clock clock);

  bool animates() const;
  // The sample time the next frame draws.
  double sampleTime() const;
  bool isTicking() const;
  // The picture of the current frame, as painted.
  QImage currentFrame() const;

  QSize sizeHint() const override { return {240, 64}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void updateTimer();

  ModifierParameterBag m_parameters;
  Clock m_clock;
  QTimer* m_timer = nullptr;
  QImage m_backdrop;
};

// A preset of the caption style editor: its still over the dark sample background and its name underneath.
class CaptionPresetTile final : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(bool accessibilitySelected READ isSelected)

 public:
  CaptionPresetTile(CaptionStyleModifier::Preset preset, QWidget* parent = nullptr);

  CaptionStyleModifier::Preset preset() const { return m_preset; }
  void setSelected(bool selected);
  bool isSelected() const { return m_selected; }
  static QString subtitle(CaptionStyleModifier::Preset preset);

  QSize sizeHint() const override { return {120, 58}; }
  QSize minimumSizeHint() const override { return {10, 58}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CaptionStyleModifier::Preset m_preset;
  bool m_selected = false;
};

}  // namespace vorn::inspector
