/*
 * Downloads a short voice sample, decodes it from memory and plays it, and paints the small button
 * that shows how that goes. A click runs play() or stop() on the state object; play() starts a
 * request, fetched() takes the finished reply and hands a decoder to the take player, and the
 * player's signals drive progress and the end of playback. Changes reach the button through
 * changed(), where stateChanged() picks the glyph, the ring and the accessible name. m_reply names
 * the one reply still waited for, so it must be cleared before a reply is aborted.
 */
#include "generation/views/VoicePreviewButton.h"

#include "design/SymbolImage.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/EasedValue.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/audio/PlayerAudioOutput.h"
#include "platform/audio/PlayerAudioRing.h"
#include "platform/media/AudioDecoder.h"
#include "platform/network/ReplyBodyLimit.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QUrl>
#include <QVariantAnimation>

namespace vorn {

namespace {
// The arc follows the played fraction linearly over this long.
constexpr int kProgressMilliseconds = 80;
}  // namespace

// ---- State ------------------------------------------------------------------------------------------------------

VoicePlayerState::VoicePlayerState(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)) {
  assertMainThread();
  m_player = new CanvasRecorderTakePlayer(m_env.playback, this);
  connect(m_player, &CanvasRecorderTakePlayer::progressChanged, this, [this] {
    // Ticks count only while m_isPlaying is set, so one arriving after a stop cannot move the
    // progress away from 0.
    if (m_isPlaying) setProgress(m_player->progress());
  });
  // The playback stopping on its own is the end of the sample.
  connect(m_player, &CanvasRecorderTakePlayer::isPlayingChanged, this, [this] {
    // stop() ends the player itself and sets m_stopping meanwhile, so the player's own report of
    // that does not call stop() again.
    if (!m_stopping && m_isPlaying && !m_player->isPlaying()) stop();
  });
}

VoicePlayerState::~VoicePlayerState() {
  m_stopping = true;
  if (QNetworkReply* reply = m_reply.data()) {
    // abort() can emit finished() before it returns and so run fetched() inside this destructor.
    // With m_reply already null, fetched() sees a reply nobody waits for and returns before it
    // touches the player.
    m_reply = nullptr;
    reply->abort();
    reply->deleteLater();
  }
}

void VoicePlayerState::play(const QString& urlString) {
  assertMainThread();
  const QUrl url(urlString, QUrl::StrictMode);
  // The address comes from the back end: only a web address is fetched.
  const QString scheme = url.scheme().toLower();
  // This check comes before stop(), so a refused address leaves a sample that is playing, and the
  // failed flag, as they were.
  if (urlString.isEmpty() || !url.isValid() || url.host().isEmpty() ||
      (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    qCCritical(logGeneration).noquote() << QStringLiteral("Voice preview: invalid URL \u2014 %1").arg(urlString);
    return;
  }
  stop();
  setFailed(false);
  QNetworkAccessManager* network = m_env.network ? m_env.network() : nullptr;
  if (!network) {
    if (!m_ownNetwork) m_ownNetwork = new QNetworkAccessManager(this);
    network = m_ownNetwork;
  }
  QNetworkRequest request(url);
  request.setTransferTimeout(kTimeoutMilliseconds);
  QNetworkReply* reply = network->get(request);
  limitReplyBody(reply, m_env.maxSampleBytes);
  m_reply = reply;
  // The reply dies with the state; a reply this state no longer waits for is dropped unread.
  connect(reply, &QNetworkReply::finished, this, [this, reply] { fetched(reply); });
  Q_EMIT changed();
}

void VoicePlayerState::fetched(QNetworkReply* reply) {
  reply->deleteLater();
  // A reply dropped by stop() or replaced by a newer play() also ends here; it has been scheduled
  // for deletion above and must not change the state.
  if (reply != m_reply) return;
  m_reply = nullptr;
  if (exceededReplyBodyLimit(reply)) {
    fail(QStringLiteral("the sample is longer than %1 bytes").arg(m_env.maxSampleBytes));
    return;
  }
  // Whatever body a server sent goes to the decoder, an error page included; only no answer at all is a failed
  // download.
  const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
  // A 404 with a page has both an error and a status, so it passes on and fails in the decoder if
  // the page is no audio; a refused connection has no status and fails here with the network's own
  // text.
  if (reply->error() != QNetworkReply::NoError && !answered) {
    fail(reply->errorString());
    return;
  }
  MediaResult<std::unique_ptr<AudioDecoder>> decoder = AudioDecoder::openBytes(
      reply->readAll(), AudioDecoder::Options{PlayerAudioOutput::kSampleRate, PlayerAudioRing::kChannelCount},
      QStringLiteral("the voice preview"));
  if (!decoder.ok()) {
    fail(decoder.error().description);
    return;
  }
  if (!m_player->play(std::move(decoder.value()))) {
    fail(QStringLiteral("no audio output"));
    return;
  }
  setIsPlaying(true);
  setProgress(0);
  Q_EMIT changed();
}

void VoicePlayerState::fail(const QString& description) {
  qCCritical(logGeneration).noquote() << QStringLiteral("Voice preview failed: %1").arg(description);
  setFailed(true);
  setIsPlaying(false);
  Q_EMIT changed();
}

void VoicePlayerState::stop() {
  assertMainThread();
  // Noted before the reply is cleared: the setters below emit only when their value changes, so
  // dropping a fetch while nothing plays would otherwise pass without changed().
  const bool wasFetching = m_reply != nullptr;
  if (QNetworkReply* reply = m_reply.data()) {
    // Cleared before abort(), whose finished() would otherwise reach fetched() as a request
    // without an answer and mark the preview as failed.
    m_reply = nullptr;
    reply->abort();
  }
  m_stopping = true;
  m_player->stop();
  m_stopping = false;
  setIsPlaying(false);
  setProgress(0);
  if (wasFetching) Q_EMIT changed();
}

void VoicePlayerState::setFailed(bool failed) {
  if (failed == m_failed) return;
  m_failed = failed;
  Q_EMIT changed();
}

void VoicePlayerState::setIsPlaying(bool value) {
  if (value == m_isPlaying) return;
  m_isPlaying = value;
  Q_EMIT changed();
}

void VoicePlayerState::setProgress(double value) {
  if (value == m_progress) return;
  m_progress = value;
  Q_EMIT changed();
}

// ---- Button -----------------------------------------------------------------------------------------------------

VoicePreviewButton::VoicePreviewButton(QString previewUrl, VoicePlayerState::Environment environment,
                                       QWidget* parent)
    : QAbstractButton(parent), m_previewUrl(std::move(previewUrl)),
      m_state(new VoicePlayerState(std::move(environment), this)),
      m_glyphFade(new VornFoundation::EasedValue(this, 1.0)),
      m_rings(new VornFoundation::EasedValue(this, 0.0)),
      m_progressAnimation(new QVariantAnimation(this)) {
  VornFoundation::installAccessibilityFactory();
  m_progressAnimation->setEasingCurve(QEasingCurve::Linear);
  connect(m_progressAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_shownProgress = value.toDouble();
    update();
  });
  setObjectName(QStringLiteral("generation-voice-preview"));
  setFixedSize(20, 20);
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(QStringLiteral("Play voice preview"));
  connect(m_state, &VoicePlayerState::changed, this, &VoicePreviewButton::stateChanged);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (m_state->isPlaying())
      m_state->stop();
    else
      m_state->play(m_previewUrl);
  });
}

void VoicePreviewButton::setPreviewUrl(const QString& previewUrl) {
  if (previewUrl == m_previewUrl) return;
  m_previewUrl = previewUrl;
  m_state->stop();
  // stop() keeps the failed flag, and a failure of the old address says nothing about the new one.
  m_state->setFailed(false);
}

QString VoicePreviewButton::accessibilityValue() const {
  if (m_state->failed()) return QStringLiteral("Failed");
  return m_state->isPlaying() ? QStringLiteral("Playing") : QStringLiteral("Ready");
}

VoicePreviewButton::Glyph VoicePreviewButton::glyph() const { return m_glyph; }
double VoicePreviewButton::glyphProgress() const { return m_glyphFade->number(); }
double VoicePreviewButton::ringsOpacity() const { return m_rings->number(); }
double VoicePreviewButton::shownProgress() const { return m_shownProgress; }

void VoicePreviewButton::stateChanged() {
  const int milliseconds = VornFoundation::effectsScaledMilliseconds();
  const Glyph glyph = m_state->failed() ? Glyph::warning : m_state->isPlaying() ? Glyph::stop : Glyph::speaker;
  // This runs on every progress step too, so the fade restarts only when the glyph differs.
  if (glyph != m_glyph) {
    // The new glyph fades in over the old one, which fades out.
    m_previousGlyph = m_glyph;
    m_glyph = glyph;
    m_glyphFade->jumpTo(0.0);
    m_glyphFade->animateTo(1.0, milliseconds);
  }
  m_rings->animateTo(m_state->isPlaying() ? 1.0 : 0.0, milliseconds);
  const double progress = m_state->progress();
  // changed() may repeat with the same progress. An animation already on its way there is left
  // alone, since a restart would stretch its 80 ms each time.
  const bool heading = m_progressAnimation->state() == QAbstractAnimation::Running &&
                       m_progressAnimation->endValue().toDouble() == progress;
  if (!heading && progress != m_shownProgress) {
    m_progressAnimation->stop();
    if (isVisible()) {
      m_progressAnimation->setDuration(kProgressMilliseconds);
      // Starts from what the arc shows now, not from the last target: with 0.23 shown on the way
      // to 0.25, a new 0.30 continues from 0.23 without a jump.
      m_progressAnimation->setStartValue(m_shownProgress);
      m_progressAnimation->setEndValue(progress);
      m_progressAnimation->start();
    } else {
      m_shownProgress = progress;
    }
  }
  const QString name = m_state->isPlaying() ? QStringLiteral("Stop voice preview") : QStringLiteral("Play voice preview");
  if (accessibleName() != name) setAccessibleName(name);
  update();
  Q_EMIT accessibilityChanged();
}

void VoicePreviewButton::hideEvent(QHideEvent* event) {
  QAbstractButton::hideEvent(event);
  // Gone from the screen: nothing plays on, and a fetch under way is dropped.
  m_state->stop();
}

void VoicePreviewButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The 1.5-point line reaches 0.75 beyond this circle, which lies 1 inside the 20-point square,
  // so the stroke is not cut off.
  const QRectF ring(1, 1, 18, 18);
  const QColor violet = Palette::tintViolet();
  const double rings = m_rings->number();
  if (rings > 0) {
    painter.setPen(QPen(Palette::withOpacity(Palette::border(), 0.25 * rings), 1.5));
    painter.drawEllipse(ring);
    // From twelve o'clock, clockwise.
    painter.setPen(QPen(Palette::withOpacity(violet, rings), 1.5, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree with positive spans anticlockwise: at 0.25 played
    // the span is -1440, a quarter turn that ends at three o'clock.
    painter.drawArc(ring, 90 * 16, -static_cast<int>(std::lround(m_shownProgress * 360 * 16)));
  }
  const auto drawGlyph = [&](Glyph glyph, double opacity) {
    if (opacity <= 0) return;
    // The opacity stays on the painter, so the glyphs must come after the ring.
    painter.setOpacity(opacity);
    switch (glyph) {
      case Glyph::warning:
        SymbolImage::draw(painter, QStringLiteral("exclamationmark.triangle"), QRectF(6, 6, 8, 8), Palette::danger());
        break;
      case Glyph::stop:
        SymbolImage::draw(painter, QStringLiteral("stop.fill"), QRectF(6.5, 6.5, 7, 7), violet);
        break;
      case Glyph::speaker:
        SymbolImage::draw(painter, QStringLiteral("speaker.wave.2"), QRectF(5.5, 5.5, 9, 9), Palette::textTertiary());
        break;
    }
  };
  const double fade = m_glyphFade->number();
  // At a fade of 0.25 the old glyph has opacity 0.75 and the new one 0.25; at 1 the old one is
  // skipped.
  drawGlyph(m_previousGlyph, 1 - fade);
  drawGlyph(m_glyph, fade);
}

}  // namespace vorn
