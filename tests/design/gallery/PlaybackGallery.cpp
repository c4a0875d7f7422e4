/*
 * Lists pictures of the playback transport and of a disabled play button, each in a frame of fixed
 * size. transport() and hoverSeekBar() do nothing to a widget when called: they return closures
 * that an entry keeps, one to build the frame and one to take that frame and send a hover to the
 * seek bar inside. The two are tied by the layout that playbackFrame sets up, where the control
 * has to be the first item.
 */
#include "gallery/DesignGallery.h"

#include "design/playback/PlayPauseButton.h"
#include "design/playback/SeekBar.h"
#include "design/playback/SeekTransportBar.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>

namespace vorn::DesignGallery {
namespace {

using namespace VornFoundation;
using namespace VornFoundation::Playback;

// A frame with room above the transport for the time label that floats over the seek bar.
QWidget* playbackFrame(const QString& name, QWidget* control, QSize size) {
  auto* frame = new QWidget;
  frame->setObjectName(name);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(12, 40, 12, 12);
  layout->addWidget(control);
  frame->setFixedSize(size);
  // A layout normally runs when its widget is shown. Activating it here gives the control its
  // place in the fixed frame at once.
  layout->activate();
  return frame;
}

std::function<QWidget*()> transport(SeekTransportStyle style, double current, double duration, bool playing,
                                    bool enabled) {
  // Captures by copy, since the builder runs after the arguments of this call are gone.
  return [=]() -> QWidget* {
    auto* bar = new SeekTransportBar(
        {style, current, duration, playing, QStringLiteral("gallery.transport"), {}, {}, {}, {}, {}, {}, {}});
    bar->setEnabled(enabled);
    return playbackFrame(QStringLiteral("vorn-foundation-playback-transport"), bar, QSize(460, 140));
  };
}

// Hovers the transport's seek bar at `fraction` of its width.
std::function<void(QWidget*)> hoverSeekBar(double fraction) {
  return [fraction](QWidget* frame) {
    // The cast is not checked, so this step may be paired only with frames from transport(). The
    // frame of the play button holds another type as its first item.
    auto* bar = static_cast<SeekTransportBar*>(frame->layout()->itemAt(0)->widget());
    // On a bar 400 wide, for example, a fraction of 0.62 gives x = 248, at half the hit height.
    const QPointF point(bar->seekBar()->width() * fraction, SeekBar::kHitHeight / 2);
    // The last point is the old position. Being outside the bar, it makes the pointer one that has
    // just come in.
    QHoverEvent event(QEvent::HoverEnter, point, point, QPointF(-1, -1));
    QCoreApplication::sendEvent(bar->seekBar(), &event);
  };
}

void addPlayback(QList<Entry>& list) {
  list.append({QStringLiteral("SeekTransportBar"),
               QStringLiteral("floating-preview-playing"),
               transport(SeekTransportStyle::floatingPreview, 42, 185, true, true),
               {}});
  list.append({QStringLiteral("SeekTransportBar"), QStringLiteral("floating-preview-hovered"),
               transport(SeekTransportStyle::floatingPreview, 42, 185, false, true), hoverSeekBar(0.62)});
  // Read as seconds, 3725 is 1:02:05 and 7384 is 2:03:04, so both times go past the hour.
  list.append({QStringLiteral("SeekTransportBar"), QStringLiteral("export-dialog-hours-hovered"),
               transport(SeekTransportStyle::exportDialog, 3725, 7384, false, true), hoverSeekBar(0.97)});
  list.append({QStringLiteral("SeekTransportBar"),
               QStringLiteral("unknown-duration"),
               transport(SeekTransportStyle::exportDialog, 0, 0, false, true),
               {}});
  list.append({QStringLiteral("SeekTransportBar"), QStringLiteral("disabled-hovered"),
               transport(SeekTransportStyle::floatingPreview, 42, 185, false, false), hoverSeekBar(0.3)});
  list.append(
      {QStringLiteral("PlayPauseButton"),
       QStringLiteral("disabled"),
       [] {
         auto* button = new PlayPauseButton({QStringLiteral("play.fill"), 34, 13, std::nullopt, std::nullopt, {}});
         button->setEnabled(false);
         return playbackFrame(QStringLiteral("vorn-foundation-playback-play-pause"), button, QSize(80, 90));
       },
       {}});
}

const bool playbackRegistered = addSection(QStringLiteral("39-playback-transport"), &addPlayback);

}  // namespace
}  // namespace vorn::DesignGallery
