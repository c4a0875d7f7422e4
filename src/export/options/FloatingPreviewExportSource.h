#pragma once

#include "export/options/ExportPreviewParts.h"

#include <QObject>
#include <QPointer>

namespace vorn {

class FloatingPreviewCardSession;

// Lets the export screen's card preview play through a floating preview card session: the screen
// keeps a session of its own and hands this adapter over it as its card preview source. Every change
// of the session is passed on through onChange.
class FloatingPreviewExportSource final : public QObject, public ExportCardPreviewSource {
  Q_OBJECT

 public:
  explicit FloatingPreviewExportSource(FloatingPreviewCardSession* session, QObject* parent = nullptr);

  bool hasPlayer() const override;
  double currentTime() const override;
  double duration() const override;
  bool isPlaying() const override;
  void seek(double seconds) override;
  void togglePlayback(const CanvasCard& card) override;
  void pause() override;
  std::optional<QImage> displayImage(const CanvasCard& card) const override;
  QWidget* makePlayerView(QWidget* parent) override;

 private:
  QPointer<FloatingPreviewCardSession> m_session;
};

}  // namespace vorn
