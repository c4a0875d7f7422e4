/*
 * Registers gallery entries for the recorder, performance and caption language views, and feeds
 * them fixed data in place of a microphone, display timer or language service. Small builders make
 * an idle recording session, a frame and a locale provider, and the entries combine them. Views
 * take plain pointers to their models, so each factory also ties the model's lifetime to the
 * widget tree it returns. Only the language chooser needs an action after it is built.
 */
#include "DesignGallery.h"

#include "editor/CanvasVoiceRecordingSession.h"
#include "editor/EditorState.h"
#include "media/CanvasPerfMonitor.h"
#include "media/devices/AudioDeviceStore.h"
#include "media/recording/VoiceRecorderController.h"
#include "media/views/CanvasPerfHUD.h"
#include "media/views/CanvasRecorderDeck.h"
#include "media/views/CanvasRecorderPanel.h"
#include "media/views/CaptionLanguageChooserView.h"
#include "platform/DisplayLink.h"

#include <QCoreApplication>
#include <QSettings>
#include <QShowEvent>
#include <QVBoxLayout>

namespace vorn::DesignGallery {
namespace {

// A recording session on its own, owned by `owner`: with no editor it stays idle, which the panel draws as armed.
CanvasVoiceRecordingSession* recorderGallerySession(QObject* owner) {
  // The source factory returns a null pointer, so the recorder has no audio source to draw on. The
  // session takes over the recorder, and the owner passed in must live as long as the views that
  // use the session.
  auto recorder = std::make_unique<VoiceRecorderController>([] { return std::shared_ptr<RecordingAudioSource>(); },
                                                            MicrophoneAuthorization::live(),
                                                            VoiceRecorderController::Environment::standard());
  return new CanvasVoiceRecordingSession(std::move(recorder), owner);
}

// The frame takes ownership of the child through the layout. The size is only a starting size, not
// a fixed one, and the layout is not activated here, so do not read the child's geometry right
// after this call.
QWidget* recorderGalleryFrame(const QString& name, QWidget* child, QSize size) {
  auto* frame = new QWidget;
  frame->setObjectName(name);
  frame->resize(size);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(child);
  return frame;
}

CaptionLanguageChooserView::LocaleProvider recorderGalleryLocales(bool answers, QStringList supported,
                                                                  QStringList installed) {
  CaptionLanguageChooserView::LocaleProvider provider;
  // When `answers` is false the callback is dropped without being called, which leaves the chooser
  // waiting for good. Otherwise it is called inside load() itself, with no delay. The lists are
  // copied into the lambda because the provider outlives this function.
  provider.load = [answers, supported, installed](CaptionLanguageChooserView::LocaleProvider::Answer answer) {
    if (answers) answer(supported, installed);
  };
  provider.lastUsed = [] { return std::optional<QString>(); };
  // A fixed locale keeps the render independent of the language of the machine it runs on.
  provider.currentLocale = QStringLiteral("en-US");
  return provider;
}

void addRecorderViews(QList<Entry>& entries) {
  using Kind = CanvasRecorderHub::Kind;
  // The name points at a string literal, so copying the struct into a factory leaves no dangling
  // pointer.
  struct HubState {
    const char* state;
    Kind kind;
    bool enabled;
  };
  // `s` refers to an element of a temporary list that is gone after the loop, so the factories
  // below must capture it by value.
  for (const HubState& s : {HubState{"record", Kind::record, true}, HubState{"stop", Kind::stop, true},
                            HubState{"stop-disabled", Kind::stop, false}, HubState{"play", Kind::play, true},
                            HubState{"pause", Kind::pause, true}}) {
    entries.append({QStringLiteral("recorder-hub"),
                    QString::fromLatin1(s.state),
                    [s] {
                      // The frame of 80 less margins of 8 on each side leaves 64, the size passed
                      // here.
                      auto* hub = new CanvasRecorderHub(s.kind, s.enabled, 64, QStringLiteral("Hub"),
                                                        QStringLiteral("recorder-hub"));
                      return recorderGalleryFrame(QStringLiteral("recorder-hub"), hub, {80, 80});
                    },
                    {}});
  }
  entries.append({QStringLiteral("recorder-meter"),
                  QStringLiteral("silent"),
                  [] {
                    auto* box = new QWidget;
                    // The box owns both the session and the views that read it, so deleting the
                    // frame frees them together.
                    auto* session = recorderGallerySession(box);
                    auto* layout = new QVBoxLayout(box);
                    layout->setSpacing(4);
                    layout->addWidget(new CanvasRecorderTimecode(session, nullptr, false, false));
                    layout->addWidget(new CanvasRecorderSegmentMeter(session));
                    layout->addWidget(new CanvasRecorderTickStrip);
                    layout->addWidget(new CanvasRecorderTakeWaveform(QUrl(), 60, nullptr));
                    return recorderGalleryFrame(QStringLiteral("recorder-meter"), box, {300, 200});
                  },
                  {}});
  entries.append({QStringLiteral("recorder-panel"),
                  QStringLiteral("armed"),
                  [] {
                    // The host is a plain parent for the session and the device store, which are
                    // needed before the panel and so before the frame exists.
                    auto* host = new QWidget;
                    auto* session = recorderGallerySession(host);
                    // Reading /dev/null yields no keys, so the store starts without any settings
                    // saved on this machine.
                    auto settings = std::make_shared<QSettings>(QStringLiteral("/dev/null"), QSettings::IniFormat);
                    auto* devices = new AudioDeviceStore(settings, nullptr, host);
                    auto* panel = new CanvasRecorderPanel(session, devices, [] {});
                    auto* frame = recorderGalleryFrame(QStringLiteral("recorder-panel"), panel, {428, 720});
                    // Without this the host, and the session and store with it, would leak. It
                    // joins the frame after the panel, and Qt deletes children in that order, so
                    // the panel goes before the objects it points to.
                    host->setParent(frame);
                    return frame;
                  },
                  {}});
  entries.append({QStringLiteral("perf-hud"),
                  QStringLiteral("running"),
                  [] {
                    // The display link factory returns null, so no timer drives the monitor and
                    // the frames are recorded by hand below.
                    auto* monitor = new CanvasPerfMonitor(
                        [](std::function<void(double)>) { return std::unique_ptr<DisplayLink>(); });
                    monitor->setEnabled(true);
                    monitor->setCardCounts(12, 340);
                    monitor->setLastInteraction(QStringLiteral("pan"));
                    // One interval needs two timestamps: 10.0183 - 10.0 = 0.0183, which in seconds
                    // is 18.3 ms or about 55 frames a second. The card body counter is set between
                    // them, so it already holds 61 when the second frame is recorded.
                    monitor->recordFrame(10.0);
                    monitor->counters().cardBodies = 61;
                    monitor->recordFrame(10.0183);
                    // The statistics are flushed by hand before the HUD is built, so it has
                    // figures from the start.
                    monitor->flushStatistics(0.5);
                    auto* hud = new CanvasPerfHUD(monitor);
                    auto* frame = recorderGalleryFrame(QStringLiteral("perf-hud"), hud, {200, 330});
                    monitor->setParent(frame);
                    return frame;
                  },
                  {}});
  struct ChooserState {
    const char* state;
    bool answers;
    QStringList supported;
    QStringList installed;
  };
  // Loading never gets an answer, while empty gets one with no languages in it. In the loaded
  // state only en-US is installed; fr-FR and de-DE are supported but not installed.
  for (const ChooserState& s : {ChooserState{"loading", false, {}, {}}, ChooserState{"empty", true, {}, {}},
                                ChooserState{"loaded", true, {"fr-FR", "en-US", "de-DE"}, {"en-US"}}}) {
    entries.append({QStringLiteral("caption-language-chooser"), QString::fromLatin1(s.state),
                    [s] {
                      auto* chooser = new CaptionLanguageChooserView(
                          [](const QString&) {}, [] {}, recorderGalleryLocales(s.answers, s.supported, s.installed));
                      return recorderGalleryFrame(QStringLiteral("caption-language-chooser"), chooser, {284, 160});
                    },
                    [](QWidget* frame) {
                      // The gallery renders without showing: load as a shown panel would.
                      auto* chooser = frame->findChild<CaptionLanguageChooserView*>();
                      // sendEvent calls the handler directly and returns afterwards, so a local
                      // event is enough and the widget itself stays hidden.
                      QShowEvent show;
                      QCoreApplication::sendEvent(chooser, &show);
                    }});
  }
}

// Registration happens as a side effect of initializing this constant.
const bool recorderViewsRegistered = addSection(QStringLiteral("62-recorder-views"), &addRecorderViews);

}  // namespace
}  // namespace vorn::DesignGallery
