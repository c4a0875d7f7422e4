#pragma once

#include "TrackRowTestSupport.h"
#include "design/keyboard/Hotkey.h"
#include "design/tokens/Palette.h"
#include "platform/WorkActivityRegistry.h"
#include "timeline/bars/TimelineBarServices.h"
#include "timeline/bars/TimelineCommands.h"
#include "timeline/bars/TimelineToolbar.h"
#include "timeline/panel/TimelineView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace vorn::test {

inline Track barTrack(Track::TrackType type, const QString& name, QList<Clip> clips = {}) {
  return trackOf(type).named(name).holding(std::move(clips));
}

// Collects every log line while it lives.
class BarsLogCapture {
 public:
  BarsLogCapture() {
    s_messages.clear();
    m_previous = qInstallMessageHandler(&BarsLogCapture::handle);
  }
  ~BarsLogCapture() { qInstallMessageHandler(m_previous); }
  const QStringList& messages() const { return s_messages; }
  bool contains(const QString& text) const { return s_messages.contains(text); }

 private:
  static void handle(QtMsgType, const QMessageLogContext&, const QString& message) { s_messages.append(message); }
  static inline QStringList s_messages;
  QtMessageHandler m_previous = nullptr;
};

// The bars' editor as the test wants it: running work, a caption command that ends when the test says, an
// optional player and play/pause through an editor or not.
class FakeBarServices final : public TimelineBarServices {
 public:
  TimelineVoiceOverSession* voiceOverSession() override { return session; }
  WorkActivityRegistry* workActivity() override { return &work; }
  PlayerController* player() override { return playerController; }
  bool hasEditorTransport() const override { return editorTransport; }
  bool isTransportPlaying() const override { return transportPlaying; }
  void toggleTransportPlayback() override { ++transportToggles; }
  void generateCaptions(const QString& locale, std::function<void()> finished) override {
    captionLocales.push_back(locale);
    captionEnds.push_back(std::move(finished));
  }
  // A stand-in for the language chooser whose choice the test makes.
  QWidget* makeCaptionLanguageChooser(LanguageChosen onGenerate, std::function<void()> onCancel) override {
    chooseLanguage = std::move(onGenerate);
    cancelChooser = std::move(onCancel);
    auto* chooser = new QWidget;
    chooser->setObjectName(QStringLiteral("captions.language.chooser"));
    chooser->setFixedSize(200, 80);
    return chooser;
  }

  TimelineVoiceOverSession* session = nullptr;
  WorkActivityRegistry work;
  PlayerController* playerController = nullptr;
  bool editorTransport = false;
  bool transportPlaying = false;
  int transportToggles = 0;
  std::vector<QString> captionLocales;
  std::vector<std::function<void()>> captionEnds;
  LanguageChosen chooseLanguage;
  std::function<void()> cancelChooser;
};

// Delayed jobs that run only when the test says so.
class ManualJobs {
 public:
  TimelineToolbar::Scheduler scheduler() {
    return [this](std::chrono::milliseconds delay, std::function<void()> job) {
      delays.push_back(delay);
      jobs.push_back(std::move(job));
    };
  }
  void runAll() {
    std::vector<std::function<void()>> due;
    due.swap(jobs);
    for (auto& job : due) job();
  }
  std::vector<std::chrono::milliseconds> delays;
  std::vector<std::function<void()>> jobs;
};

// Hands every key press of the application to a hotkey registry first, as the editor's key monitor does, and
// remembers which presses no shortcut took.
class KeyRouter final : public QObject {
 public:
  explicit KeyRouter(VornFoundation::HotkeyRegistry& registry) : m_registry(registry) {
    qApp->installEventFilter(this);
  }
  ~KeyRouter() override { qApp->removeEventFilter(this); }
  int passedOn = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    if (m_registry.handle(*static_cast<QKeyEvent*>(event))) return true;
    ++passedOn;
    return false;
  }

 private:
  VornFoundation::HotkeyRegistry& m_registry;
};

// A key press to the focused widget of `window` (or the window), as the keyboard delivers it.
inline void pressKey(QWidget* window, int key, Qt::KeyboardModifiers modifiers = {}) {
  QString text;
  if (key >= Qt::Key_A && key <= Qt::Key_Z && !(modifiers & Qt::ControlModifier))
    text = QChar(modifiers & Qt::ShiftModifier ? key : key + 32);
  else if (key == Qt::Key_Space)
    text = QStringLiteral(" ");
  QWidget* target = window->focusWidget() ? window->focusWidget() : window;
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(target, &release);
}

// A timeline panel with its top bar and keyboard commands in a window of its own, keys routed to its registry.
class BarsFixture {
 public:
  explicit BarsFixture(QList<Track> tracks, QSize size = {1288, 480}, bool show = true) {
    state = makeState(std::move(tracks));
    state->onWillMutate = [] { return true; };
    state->onRequestShuttlePlayback = [this](double rate) {
      shuttleRates.push_back(rate);
      return true;
    };
    state->onRequestSeek = [this](double time, PreviewSeekPrecision) { seeks.push_back(time); };
    window = std::make_unique<QWidget>();
    window->resize(size);
    VornFoundation::ViewEnvironment::set(window.get(), VornFoundation::Environment::hotkeyRegistry,
                                         QPointer<VornFoundation::HotkeyRegistry>(&registry));
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    view = new TimelineView(*state, rowServices, true, false, window.get());
    layout->addWidget(view);
    toolbar = new TimelineToolbar(*view, &services, jobs.scheduler());
    TimelineCommands::attach(*view, &services);
    if (show) this->show();
  }

  void show() {
    window->show();
    QApplication::setActiveWindow(window.get());
    [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(window.get());
  }

  void press(int key, Qt::KeyboardModifiers modifiers = {}) { pressKey(window.get(), key, modifiers); }

  static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

  FakeTrackRowServices rowServices;
  FakeBarServices services;
  ManualJobs jobs;
  VornFoundation::HotkeyRegistry registry;
  KeyRouter router{registry};
  std::unique_ptr<TimelineState> state;
  std::unique_ptr<QWidget> window;
  TimelineView* view = nullptr;
  TimelineToolbar* toolbar = nullptr;
  std::vector<double> shuttleRates;
  std::vector<double> seeks;
};

}  // namespace vorn::test
