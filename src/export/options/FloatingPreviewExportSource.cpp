#include "export/options/FloatingPreviewExportSource.h"

#include "canvas/preview/CardPlayerView.h"
#include "canvas/preview/FloatingPreviewCardSession.h"

namespace vorn {

FloatingPreviewExportSource::FloatingPreviewExportSource(FloatingPreviewCardSession* session, QObject* parent)
    : QObject(parent), m_session(session) {
  connect(session, &FloatingPreviewCardSession::changed, this, [this] {
    if (onChange) onChange();
  });
}

bool FloatingPreviewExportSource::hasPlayer() const { return m_session && m_session->player(); }
double FloatingPreviewExportSource::currentTime() const { return m_session ? m_session->currentTime() : 0; }
double FloatingPreviewExportSource::duration() const { return m_session ? m_session->duration() : 0; }
bool FloatingPreviewExportSource::isPlaying() const { return m_session && m_session->isPlaying(); }

void FloatingPreviewExportSource::seek(double seconds) {
  if (m_session) m_session->seek(seconds);
}

void FloatingPreviewExportSource::togglePlayback(const CanvasCard& card) {
  if (m_session) m_session->togglePlayPause(card);
}

void FloatingPreviewExportSource::pause() {
  if (m_session) m_session->pause();
}

std::optional<QImage> FloatingPreviewExportSource::displayImage(const CanvasCard& card) const {
  if (!m_session || !m_session->cardImageSource()) return std::nullopt;
  return m_session->displayedImage(*m_session->cardImageSource(), card);
}

QWidget* FloatingPreviewExportSource::makePlayerView(QWidget* parent) {
  if (!m_session || !m_session->player()) return nullptr;
  return new CardPlayerView(m_session->player(), parent);
}

}  // namespace vorn
