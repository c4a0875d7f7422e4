#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class QWidget;

namespace vorn::test {

// A desktop session of its own for a test that reads the application the way a screen reader does: a virtual X
// display, a private session bus and the accessibility bus on it (at-spi2-core's launcher, whose registry the bus
// starts on demand). Qt publishes its widgets to that bus only on a real windowing platform with accessibility on,
// and the test programs run offscreen, so the test case runs again in a child copy of its executable inside the
// session:
//
//   TEST(Suite, Case) {
//     if (!test::AccessibilityBusSession::isInside()) return test::AccessibilityBusSession::runCurrentTestInside();
//     ... the body, which reads itself through test::AtSpiReader ...
//   }
//
// The child gets its own home, runtime folder and display, so sessions of tests running side by side never meet.
class AccessibilityBusSession {
 public:
  // True in the child the session runs the test in.
  static bool isInside();
  // Starts the session, runs the current test case in it and fails the test when the child does; skips it when a
  // program the session needs is not installed (Debian: xvfb, dbus-daemon, at-spi2-core).
  static void runCurrentTestInside(const QSize& screen = QSize(1280, 800));
};

// One object on the accessibility bus: the bus name of its application and its object path.
struct AtSpiNode {
  QString service;
  QString path;
  bool operator==(const AtSpiNode& other) const { return service == other.service && path == other.path; }
};

// Collects what an application sends over the bus about its objects' states, for AtSpiReader: the focus changes
// (an object's "focused" state turning on) and each object's "selected" state as it was last told.
class AtSpiStateEvents final : public QObject {
  Q_OBJECT

 public:
  std::optional<AtSpiNode> lastFocused() const { return m_lastFocused; }
  QList<AtSpiNode> selected() const { return m_selected; }

 public Q_SLOTS:
  void stateChanged(const QDBusMessage& message);

 private:
  std::optional<AtSpiNode> m_lastFocused;
  QList<AtSpiNode> m_selected;
};

// One event the application sent, as a screen reader's handler met it: the event's kind as a screen reader names it
// ("object:state-changed:focused", "object:children-changed:add", "focus:"), its first number (a state turned on or
// off, a child's index) and its source, with what the source answered when asked in the handler itself, before the
// next event was looked at. A screen reader reads the name, role and states of what it is told about at once; an
// element the application has let go of by then answers nothing.
struct AtSpiHeardEvent {
  QString kind;
  int detail = 0;
  AtSpiNode source;
  // Whether the source was asked (a log asks about a bounded number of events) and answered.
  bool asked = false;
  bool answered = false;
  QString name;
  QString role;
  QList<unsigned> states;

  // "kind role 'name'", or "kind <no answer from PATH>" when the source answered nothing.
  QString spoken() const;
  bool isFocus() const;
};

// Collects the events of AtSpiReader::listenAsScreenReader(), asking each one's source about itself through `ask`
// in the event's own handler.
class AtSpiEventLog final : public QObject {
  Q_OBJECT

 public:
  explicit AtSpiEventLog(std::function<void(AtSpiHeardEvent&)> ask) : m_ask(std::move(ask)) {}
  QList<AtSpiHeardEvent> events() const { return m_events; }
  void clear() {
    m_events.clear();
    m_nextToAsk = 0;
  }
  // Whether the events are asked about only when askHeld() is called, rather than in their own handlers.
  void holdQuestions(bool hold) { m_holding = hold; }
  // Asks about every event heard and not asked about yet, in the order they came.
  void askHeld();

 public Q_SLOTS:
  void objectEvent(const QDBusMessage& message);
  void focusEvent(const QDBusMessage& message);

 private:
  void heard(QString kind, const QDBusMessage& message);

  std::function<void(AtSpiHeardEvent&)> m_ask;
  QList<AtSpiHeardEvent> m_events;
  qsizetype m_nextToAsk = 0;
  bool m_asking = false;
  bool m_holding = false;
};

// Reads this process's own widgets over the accessibility bus, as a screen reader reads them: names, roles, states
// and the interfaces the bridge carries. Every call goes through the bus and waits (running the event loop, since
// the answer comes from this process's main thread) up to a few seconds; a failed call reads as empty.
class AtSpiReader {
 public:
  // AT-SPI state numbers a test asks about.
  enum State { checked = 4, focusable = 11, focused = 12, selected = 23, showing = 25, visible = 30 };

  AtSpiReader();
  ~AtSpiReader();
  AtSpiReader(const AtSpiReader&) = delete;
  AtSpiReader& operator=(const AtSpiReader&) = delete;

  // The application's root once the registry lists it; empty (with error()) when it never appears.
  std::optional<AtSpiNode> application();
  // Where the bridge publishes a widget of this process (after application()). A test then reads the widget over
  // the bus without walking the whole window to it, and checks with isReachable() that a screen reader can.
  std::optional<AtSpiNode> nodeOf(QWidget* widget);
  // True when the parents lead from the object to `root` and each parent lists the child among its children: a
  // screen reader walking down from the application meets the object.
  bool isReachable(const AtSpiNode& node, const AtSpiNode& root, int maxDepth = 60);
  QString error() const { return m_error; }

  // Listens, as a screen reader does, to what the application says takes the focus: the registry tells the
  // application that a listener wants the focus changes (it sends none otherwise). False when the bus refuses. From
  // then on the application's bridge also holds each key the platform delivers until the bus says no reader took
  // it, and hands it on after that: a test waits for its keys to arrive.
  bool listenForFocus();
  // The object the application said last took the focus, once what it sent so far has arrived; none when it said
  // nothing since listenForFocus().
  std::optional<AtSpiNode> lastFocused();
  // The objects the application last said are selected (each told "selected" on and not off since), once what it
  // sent so far has arrived, in the order it told them; the application tells these whether or not a listener
  // asked for them, so they are heard from listenForFocus() on.
  QList<AtSpiNode> heardSelected();
  // Listens as Orca does: what listenForFocus() does, and the registry told that a listener wants the focus, every
  // state change, the children's changes, the property changes and the selection changes, so the application's
  // bridge sends them all (children-changed has it count and list an object's children at each reorder). Each
  // event's source is asked its name, role and states in the event's own handler. False when the bus refuses.
  bool listenAsScreenReader();
  // The events heard since listenAsScreenReader() or forgetHeardEvents(), in the order they came, once what the
  // application sent so far has arrived.
  QList<AtSpiHeardEvent> heardEvents();
  void forgetHeardEvents();
  // From now on asks about each event heard only when heardEvents() is next called, as a screen reader that is
  // behind the application does on a loaded machine, whose questions reach the application once what it was doing
  // has gone on: whatever was let go of meanwhile answers nothing.
  void askOnlyWhenRead() { m_eventLog.holdQuestions(true); }

  QString name(const AtSpiNode& node);
  QString description(const AtSpiNode& node);
  QString roleName(const AtSpiNode& node);
  QList<AtSpiNode> children(const AtSpiNode& node);
  std::optional<AtSpiNode> parent(const AtSpiNode& node);
  QList<unsigned> states(const AtSpiNode& node);
  // The states a GetState reply lists; none for an error.
  static QList<unsigned> statesIn(const QDBusMessage& reply);
  bool hasState(const AtSpiNode& node, State state);
  // The interfaces the object answers to (org.a11y.atspi.Value and so on), from its introspection.
  QStringList interfaces(const AtSpiNode& node);
  QStringList actionNames(const AtSpiNode& node);
  bool doAction(const AtSpiNode& node, const QString& actionName);
  // The Value interface's numbers; empty when the object has none.
  std::optional<double> currentValue(const AtSpiNode& node);
  std::optional<double> minimumValue(const AtSpiNode& node);
  std::optional<double> maximumValue(const AtSpiNode& node);
  bool setCurrentValue(const AtSpiNode& node, double value);

  // The first object under `root` (depth first, the root included) with the role and name; an empty role or name
  // matches any. Subtrees that are not showing are passed over when `showingOnly`.
  std::optional<AtSpiNode> find(const AtSpiNode& root, const QString& role, const QString& name,
                                bool showingOnly = true, int maxDepth = 40);
  std::optional<AtSpiNode> findWhere(const AtSpiNode& root, const std::function<bool(const AtSpiNode&)>& matches,
                                     bool showingOnly = true, int maxDepth = 40);
  // Every object under `root` with the role (and name, when given).
  QList<AtSpiNode> findAll(const AtSpiNode& root, const QString& role, const QString& name = {},
                           bool showingOnly = true, int maxDepth = 40);
  // Waits, running the event loop, until `find` finds the object.
  std::optional<AtSpiNode> waitFor(const AtSpiNode& root, const QString& role, const QString& name,
                                   int timeoutMilliseconds = 10000);
  // "role 'name' [description]" of every object under root, one a line, for a failure's message.
  QString dump(const AtSpiNode& root, int maxDepth = 12);

 private:
  QDBusMessage call(const QString& service, const QString& path, const QString& interface, const QString& method,
                    const QVariantList& arguments = {});
  QVariant property(const AtSpiNode& node, const QString& interface, const QString& name);
  void walk(const AtSpiNode& node, int depth, int maxDepth, bool showingOnly,
            const std::function<bool(const AtSpiNode&, int)>& visit, bool& stop);
  bool registerEvent(const QString& event);
  void askAbout(AtSpiHeardEvent& event);
  // A question the application answers after everything it sent before it.
  void roundTrip();

  QString m_connectionName;
  QString m_service;
  QDBusConnection m_bus{QString()};
  QString m_error;
  AtSpiStateEvents m_stateEvents;
  AtSpiEventLog m_eventLog{[this](AtSpiHeardEvent& event) { askAbout(event); }};
};

// A screen reader reading the application over and over from a thread of its own, as one does while the person
// works: from the application's root down, every object's name, description, role, states, relations, attributes,
// actions, parent and children, hidden ones included. Its calls reach the application's bridge whenever the main
// thread's event loop runs, so a screen the main thread tears down is read in whatever state the loop finds it.
// Made inside an AccessibilityBusSession, after AtSpiReader::application().
class AtSpiBackgroundReader {
 public:
  explicit AtSpiBackgroundReader(AtSpiNode application, int maxDepth = 40);
  // Stops after the call under way, running the event loop until it is answered.
  ~AtSpiBackgroundReader();
  AtSpiBackgroundReader(const AtSpiBackgroundReader&) = delete;
  AtSpiBackgroundReader& operator=(const AtSpiBackgroundReader&) = delete;

  // Where the next walks start: a screen reader mostly reads the window in front. The application's root at first.
  void readFrom(const AtSpiNode& root);
  // Whole walks of the tree so far.
  int rounds() const { return m_rounds.load(); }
  // Runs the event loop until `count` more walks have ended; false when they did not within the time.
  bool waitForRounds(int count, int timeoutMilliseconds = 60'000);
  // Runs the event loop until a walk reaches `node` (its details read, its children not yet): a test then changes
  // the screen while the reader is inside it, with the counts of the objects above it as they were.
  bool waitForReaching(const AtSpiNode& node, int timeoutMilliseconds = 60'000);
  QString error() const;

 private:
  void run(const QString& address);
  void read(const QDBusConnection& bus, const AtSpiNode& node, int depth, int& budget);

  AtSpiNode root() const;
  bool waitUntil(const std::function<bool()>& done, int timeoutMilliseconds);

  mutable std::mutex m_rootLock;
  AtSpiNode m_root;
  QString m_watchedPath;
  bool m_reachedWatched = false;
  int m_maxDepth;
  std::atomic<bool> m_stop = false;
  std::atomic<bool> m_finished = false;
  std::atomic<int> m_rounds = 0;
  QString m_error;
  std::thread m_thread;
};

}  // namespace vorn::test
