#pragma once

#include "design/controls/FoundationButton.h"

#include <QString>

#include <functional>
#include <optional>

namespace vorn::VornFoundation::Playback {

// Fields of a PlayPauseButton, in order. Callers fill every field.
struct PlayPauseButtonOptions {
  QString systemImage;  // the symbol drawn ("play.fill", "pause.fill")
  double size = 34.0;   // diameter
  double glyphSize = 13.0;
  std::optional<QString> accessibilityLabel;       // default: the symbol's name
  std::optional<QString> accessibilityIdentifier;  // default: "vorn-foundation-playback-transport-" + slug of label
  std::function<void()> action;
};

// The round accent button of the playback transport: a symbol on a filled disc with a darker ring and an accent
// glow that grows on hover. Only the disc takes clicks. It does not know whether media plays; the caller passes
// the symbol.
class PlayPauseButton final : public FoundationButton {
  Q_OBJECT

 public:
  explicit PlayPauseButton(PlayPauseButtonOptions options, QWidget* parent = nullptr);

  const PlayPauseButtonOptions& options() const { return m_options; }
  void setOptions(PlayPauseButtonOptions options);

  QSize sizeHint() const override;

  static FaceLook lookFor(bool enabled, bool hovered);

 protected:
  FaceLook targetLook() const override { return lookFor(isEnabled(), isHovered()); }
  void paintFace(QPainter& painter, const QRectF& face, const FaceLook& look) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  void applyOptions();

  PlayPauseButtonOptions m_options;
};

}  // namespace vorn::VornFoundation::Playback
