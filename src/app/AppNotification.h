#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace vorn {

// One in-app notice shown as a toast at the bottom of the main window. Posting a notification with
// an id already in the centre replaces it; the id, actions, dismissibility and `onDismiss` are fixed
// when the record is made, the rest may be changed on a copy before posting it again.
class AppNotification {
 public:
  enum class Kind { info, success, warning, error };
  enum class Priority { low = 0, normal = 1, high = 2 };

  static std::optional<Priority> priorityFromInt(int value);

  struct Progress {
    bool isDeterminate = false;
    double fraction = 0;
    static Progress determinate(double fraction) { return {true, fraction}; }
    static Progress indeterminate() { return {false, 0}; }
    friend bool operator==(const Progress& a, const Progress& b) {
      return a.isDeterminate == b.isDeterminate && (!a.isDeterminate || a.fraction == b.fraction);
    }
  };

  struct Dismissal {
    bool isAutomatic = false;
    double after = 0;  // seconds
    static Dismissal automatic(double after) { return {true, after}; }
    static Dismissal persistent() { return {false, 0}; }
    friend bool operator==(const Dismissal& a, const Dismissal& b) {
      return a.isAutomatic == b.isAutomatic && (!a.isAutomatic || a.after == b.after);
    }
  };

  struct DismissReason {
    enum class Type { action, user, timedOut, programmatic };
    Type type = Type::programmatic;
    QString actionID;  // only for `action`
    static DismissReason action(const QString& id) { return {Type::action, id}; }
    static DismissReason user() { return {Type::user, {}}; }
    static DismissReason timedOut() { return {Type::timedOut, {}}; }
    static DismissReason programmatic() { return {Type::programmatic, {}}; }
    friend bool operator==(const DismissReason& a, const DismissReason& b) {
      return a.type == b.type && (a.type != Type::action || a.actionID == b.actionID);
    }
  };

  struct Action {
    enum class Role { primary, secondary };
    QString id;
    QString title;
    Role role = Role::secondary;
    bool dismissesNotification = false;
    std::function<void()> handler;
  };

  // When a notice counts as read without the person dismissing it: once it has stood among the visible ones for
  // `after` seconds on end, on the centre's clock, the centre runs `told`, once while the notice is stored. A poster
  // that keeps what it tells until the person has had it in sight (an export's end kept for a later launch) forgets
  // it then, and a notice that waited beyond the visible ones all along is still to be told.
  struct Seen {
    double after = 0;
    std::function<void()> told;
  };

  using DismissCallback = std::function<void(const DismissReason&)>;

  AppNotification(QString id, QList<Action> actions = {}, bool isUserDismissible = true,
                  DismissCallback onDismiss = {});

  const QString& id() const { return m_id; }
  const QList<Action>& actions() const { return m_actions; }
  bool isUserDismissible() const { return m_isUserDismissible; }
  const DismissCallback& onDismiss() const { return m_onDismiss; }

  Kind kind = Kind::info;
  std::optional<QString> title;
  QString message;
  std::optional<Progress> progress;
  Priority priority = Priority::normal;
  Dismissal dismissal = Dismissal::persistent();
  // None: nobody asks whether it was read.
  std::optional<Seen> seen;

 private:
  QString m_id;
  QList<Action> m_actions;
  bool m_isUserDismissible = true;
  DismissCallback m_onDismiss;
};

}  // namespace vorn
