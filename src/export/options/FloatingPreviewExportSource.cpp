/*
 * Ties a followed card to a preview session through two remembered keys. A call to follow compares
 * the load key to decide whether the session is set up and decodes again or only takes new
 * modifiers, then compares the filter key to decide whether the still is filtered again. Signals
 * from the session take the second half of that path too, before onChange passes them on. The
 * playback calls go straight to the session, which is held weakly, so once it is gone they do
 * nothing or answer with zero, false or empty.
 */
#include "export/options/FloatingPreviewExportSource.h"

#include "canvas/preview/CardPlayerView.h"
#include "canvas/preview/FloatingPreviewCardSession.h"
#include "render/export/ModifierPreviewPipeline.h"

#include <utility>

namespace vorn {

ExportPreviewCardLoadKey ExportPreviewCardLoadKey::of(const std::optional<CanvasCard>& card,
                                                      const std::optional<QUrl>& url) {
  ExportPreviewCardLoadKey key;
  if (card) {
    key.cardID = card->id;
    key.kind = card->kind;
  }
  key.url = url;
  return key;
}

FloatingPreviewExportSource::FloatingPreviewExportSource(FloatingPreviewCardSession* session, QObject* parent)
    : QObject(parent), m_session(session) {
  connect(session, &FloatingPreviewCardSession::changed, this, [this] {
    // A new still (or none) changes the filter key; filter before the screen looks again.
    if (m_following) refilter();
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

// Gives null while the session has no player; otherwise the view belongs to `parent` by Qt's
// ownership.
QWidget* FloatingPreviewExportSource::makePlayerView(QWidget* parent) {
  if (!m_session || !m_session->player()) return nullptr;
  return new CardPlayerView(m_session->player(), parent);
}

void FloatingPreviewExportSource::follow(const std::optional<CanvasCard>& card, const std::optional<QUrl>& url) {
  if (!m_session) return;
  // Compared before m_card is overwritten below, since the old modifiers are gone after that. The
  // first follow counts as no change, because loading covers it.
  const bool modifiersChanged =
      m_following && (m_card ? m_card->modifiers : QList<Modifier>()) != (card ? card->modifiers : QList<Modifier>());
  m_following = true;
  m_card = card;
  m_url = url;
  // Worked out once per card: the key is compared again on every change of the session, a playing
  // one included.
  m_previewable = card ? ModifierPreviewPipeline::previewableModifiers(card->modifiers) : QList<Modifier>();
  // The second argument stays empty because only the content part of the key is kept.
  m_content = card ? FloatingPreviewCardSession::filterKey(*card, {}).content : 0;
  const ExportPreviewCardLoadKey loadKey = ExportPreviewCardLoadKey::of(card, url);
  // An unset key differs even from the key of no card, so the first follow after a stop configures
  // the session whatever it is given.
  if (m_loadKey != loadKey) {
    m_loadKey = loadKey;
    // The same playable card and file keep their player; anything else starts afresh.
    m_session->configure(card, url);
    m_session->loadCardImage(card, url);
  } else if (modifiersChanged) {
    m_session->applyCardModifiers(card);
  }
  refilter();
}

// Both keys are forgotten, so following the same card again loads and filters it anew instead of
// being taken as unchanged.
void FloatingPreviewExportSource::stopFollowing() {
  m_following = false;
  m_loadKey.reset();
  m_filterKey.reset();
  if (m_session) m_session->cancelImageWork();
}

ExportPreviewCardFilterKey FloatingPreviewExportSource::filterKey() const {
  ExportPreviewCardFilterKey key;
  if (m_session) key.sourceGeneration = m_session->cardImageSourceGeneration();
  if (m_card) {
    key.cardID = m_card->id;
    key.modifiers = m_previewable;
    key.content = m_content;
  }
  return key;
}

void FloatingPreviewExportSource::refilter() {
  const ExportPreviewCardFilterKey key = filterKey();
  if (!m_session || m_filterKey == key) return;
  // Stored first: the session may report the result at once, which must not start it again.
  m_filterKey = key;
  m_session->rebuildFilteredImage(m_card);
}

ExportCardPreviewOwner::ExportCardPreviewOwner()
    : ExportCardPreviewOwner(std::make_unique<FloatingPreviewCardSession>()) {}

ExportCardPreviewOwner::ExportCardPreviewOwner(std::unique_ptr<FloatingPreviewCardSession> session)
    : m_session(std::move(session)), m_source(std::make_unique<FloatingPreviewExportSource>(m_session.get())) {}

ExportCardPreviewOwner::~ExportCardPreviewOwner() {
  // The source goes first, and its connection with it, so changes the session reports while it is
  // torn down no longer reach onChange.
  m_source.reset();
  m_session->cancelImageWork();
  m_session->teardown();
}

}  // namespace vorn
