/*
 * Adds a gallery section for the floating preview: the pane, its transport bar at several widths,
 * the fullscreen overlay and the two scope views. The factories for pane, bar and overlay each
 * create a preview session, configure it when there is a card, and tie its lifetime to the widget
 * they return. The scope views need no session and draw from made-up numbers. Cards without real
 * media point at a path that is not expected to exist, so no media file has to ship with the
 * gallery.
 */
#include "gallery/DesignGallery.h"

#include "canvas/preview/FloatingPreviewCardSession.h"
#include "canvas/preview/FloatingPreviewFullscreenOverlay.h"
#include "canvas/preview/FloatingPreviewPane.h"
#include "canvas/preview/FloatingPreviewTransportBar.h"
#include "canvas/preview/HistogramView.h"
#include "canvas/preview/WaveformView.h"
#include "design/interaction/BlockingInteractionLayer.h"
#include "editor/EditorInterfaceFlags.h"

#include <QUrl>
#include <QWidget>

#include <cmath>

namespace vorn::DesignGallery {
namespace {

// Each call makes a new random id. A card passed to a factory as an argument keeps its id across
// rebuilds, whereas the transport bar makes its card inside the factory and gets a new id each
// time.
CanvasCard paneCard(CardKind kind, const QString& label) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.kind = kind;
  card.label = label;
  return card;
}

// A missing file still gets a player at once, which is all a still picture of the views needs.
const QUrl kMissingMedia = QUrl::fromLocalFile(QStringLiteral("/nonexistent/gallery-media.mov"));

std::function<QWidget*()> pane(std::optional<CanvasCard> card, std::optional<QUrl> url, double width,
                               EditorInterfaceFlags::CanvasPreviewSize size) {
  return [=]() -> QWidget* {
    auto* session = new FloatingPreviewCardSession;
    // Without a card the session is left unconfigured, which is how the timeline entry is made. A
    // card may still come without a URL.
    if (card) session->configure(card, url);
    FloatingPreviewPaneOptions options;
    options.card = card;
    options.cardURL = url;
    options.width = width;
    options.previewSize = size;
    auto* view = new FloatingPreviewPane(options, session);
    // The pane's constructor needs the session, so the session exists first and is given its
    // parent afterwards. As a child it is deleted by the pane's base class, after the pane's own
    // destructor body has run.
    session->setParent(view);
    return view;
  };
}

// The session is configured first, because the seek and the optional play act on the card it
// holds. Looping and mute are set before the bar is built, so the bar starts out from the final
// state.
std::function<QWidget*()> transportBar(double width, bool playing, bool looping, bool muted) {
  return [=]() -> QWidget* {
    auto* session = new FloatingPreviewCardSession;
    const CanvasCard card = paneCard(CardKind::video, QStringLiteral("Harbour at dawn"));
    session->configure(card, kMissingMedia);
    session->seek(42);
    if (playing) session->play(card);
    session->setLooping(looping);
    session->setMuted(muted);
    auto* bar = new FloatingPreviewTransportBar(card, session, nullptr, width);
    // The width comes from the argument, with any fraction cut off, and the height from the bar's
    // own hint.
    bar->setFixedSize(static_cast<int>(width), bar->sizeHint().height());
    session->setParent(bar);
    return bar;
  };
}

std::function<QWidget*()> fullscreen(std::optional<CanvasCard> card, QSize window) {
  return [=]() -> QWidget* {
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("floatingPreview.fullscreenOverlay"));
    host->setFixedSize(window);
    auto* session = new FloatingPreviewCardSession(FloatingPreviewCardSession::Options{}, host);
    FloatingPreviewFullscreenPresentation presentation;
    presentation.card = card;
    // The URL follows the card: present with one, empty without one, so the presentation never
    // carries media for the timeline.
    presentation.cardURL = card ? std::optional(kMissingMedia) : std::nullopt;
    if (card) session->configure(card, kMissingMedia);
    auto* overlay = new FloatingPreviewFullscreenOverlay(
        presentation, session, [] {}, host);
    // Nothing here lays out the host's children, so the geometry is set by hand. The overlay goes
    // first, because the layer copies the overlay's rectangle: a 960 × 600 host gives 960 × 600 to
    // both.
    overlay->setGeometry(host->rect());
    overlay->layer()->setGeometry(overlay->rect());
    return host;
  };
}

ScopesResult galleryScopes() {
  ScopesResult result;
  result.waveformWidth = 128;
  result.waveformHeight = 64;
  // One cell per column and row, stored row by row: row 2, column 5 is at 2 * 128 + 5 = 261.
  result.waveformLuma.resize(128 * 64);
  for (int column = 0; column < 128; ++column) {
    // A bright diagonal with a soft spread, as a gradient frame gives.
    const int centre = column / 2;
    // The band reaches six rows either side of the centre and is clipped to the 64 rows. Column 10
    // has centre 5 and fills rows 0 to 11; column 127 has centre 63 and fills rows 57 to 63.
    for (int row = std::max(0, centre - 6); row < std::min(64, centre + 7); ++row) {
      // The value falls from 100 at the centre to 100 - 15 * 6 = 10 at the edge. A band one row
      // wider would reach -5, which wraps to a huge number in the unsigned cast.
      result.waveformLuma[static_cast<std::size_t>(row * 128 + column)] =
          static_cast<std::uint32_t>(100 - 15 * std::abs(row - centre));
    }
  }
  result.histogramBinCount = 64;
  // Three runs of 64 bins lie one after another, starting at 0, 64 and 128, one for each channel.
  result.histogramRGB.resize(3 * 64);
  for (int bin = 0; bin < 64; ++bin) {
    result.histogramRGB[static_cast<std::size_t>(bin)] = static_cast<std::uint32_t>(40 + 30 * std::sin(bin / 8.0));
    result.histogramRGB[static_cast<std::size_t>(64 + bin)] = static_cast<std::uint32_t>(bin);
    result.histogramRGB[static_cast<std::size_t>(128 + bin)] = static_cast<std::uint32_t>(64 - bin);
  }
  // These must match the curves above: 70 is the upper bound 40 + 30 of the sine, 63 is the second
  // run at its last bin, and 64 is the third run at bin 0.
  result.histogramMax = {70, 63, 64};
  return result;
}

// View has to be named by the caller, since it cannot be deduced from the argument. It must be a
// QWidget that can be constructed from a ScopesResult.
template <typename View>
std::function<QWidget*()> scope(ScopesResult result) {
  return [=]() -> QWidget* {
    auto* view = new View(result);
    view->setFixedSize(320, 160);
    return view;
  };
}

void addFloatingPreview(QList<Entry>& list) {
  using Size = EditorInterfaceFlags::CanvasPreviewSize;
  list.append({QStringLiteral("FloatingPreviewPane"),
               QStringLiteral("timeline-building"),
               pane(std::nullopt, std::nullopt, 400, Size::small),
               {}});
  list.append({QStringLiteral("FloatingPreviewPane"),
               QStringLiteral("video-without-media-large"),
               pane(paneCard(CardKind::video, QStringLiteral("Harbour at dawn")), std::nullopt, 520, Size::large),
               {}});
  list.append({QStringLiteral("FloatingPreviewPane"),
               QStringLiteral("music-narrow"),
               pane(paneCard(CardKind::music, QStringLiteral("Theme — a long title that does not fit the pane")),
                    kMissingMedia, 340, Size::small),
               {}});
  // Differs from the video entry without media in that a URL is given, though its file is missing.
  list.append({QStringLiteral("FloatingPreviewPane"),
               QStringLiteral("image-loading"),
               pane(paneCard(CardKind::image, QStringLiteral("Still")), kMissingMedia, 400, Size::small),
               {}});
  // The bar entries step through widths 560, 420 and 320, the state names telling which set of
  // controls is expected at each. Changing a width can move an entry to another layout.
  list.append({QStringLiteral("FloatingPreviewTransportBar"),
               QStringLiteral("full-playing"),
               transportBar(560, true, true, false),
               {}});
  list.append({QStringLiteral("FloatingPreviewTransportBar"),
               QStringLiteral("full-paused-no-loop-muted"),
               transportBar(560, false, false, true),
               {}});
  list.append({QStringLiteral("FloatingPreviewTransportBar"),
               QStringLiteral("speed-only"),
               transportBar(420, false, true, false),
               {}});
  list.append({QStringLiteral("FloatingPreviewTransportBar"),
               QStringLiteral("minimal"),
               transportBar(320, false, true, false),
               {}});
  list.append({QStringLiteral("FloatingPreviewFullscreenOverlay"),
               QStringLiteral("video"),
               fullscreen(paneCard(CardKind::video, QStringLiteral("Harbour at dawn")), QSize(960, 600)),
               {}});
  list.append({QStringLiteral("FloatingPreviewFullscreenOverlay"),
               QStringLiteral("audio"),
               fullscreen(paneCard(CardKind::audio, QStringLiteral("Interview, take 3")), QSize(960, 600)),
               {}});
  list.append({QStringLiteral("FloatingPreviewFullscreenOverlay"),
               QStringLiteral("timeline-small-window"),
               fullscreen(std::nullopt, QSize(340, 260)),
               {}});
  // The numbers are computed while the section is filled and copied into the factory, so rebuilt
  // views draw the same data.
  list.append({QStringLiteral("WaveformView"), QStringLiteral("gradient"), scope<WaveformView>(galleryScopes()), {}});
  list.append({QStringLiteral("HistogramView"), QStringLiteral("gradient"), scope<HistogramView>(galleryScopes()), {}});
}

const bool floatingPreviewRegistered = addSection(QStringLiteral("67-floating-preview"), &addFloatingPreview);

}  // namespace
}  // namespace vorn::DesignGallery
