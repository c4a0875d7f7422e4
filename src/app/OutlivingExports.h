#pragma once

#include "app/AppNotification.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSettings;

namespace vorn {

class AppState;
class OutlivingExport;

// The exports that run on without their editors showing them: their progress put away (Escape on the progress
// dialog), or their editors closed (Close Project, a sign-out, a link that leaves the editor). The window says of each
// that it goes on and how far it has got, and then how it ended, with a way to stop it. The quit asks before it stops
// them, and the sign-out says they go on (both from `running`). When the process's work ends they stop, and one handed
// on after that stops at once.
//
// Each export belongs to the account signed in as it started (one started with nobody signed in belongs to this
// computer, and everyone here sees it). Its notices show only while that account is signed in, or while the editor
// it was put away in is still open; another account neither sees its names nor can stop it, and the quit's question
// counts it without naming it. What ends while its account is away is kept in the settings and told at that account's
// next sign-in, in this launch or a later one; a quit that stops it is told the same way. The agent follows the last
// export it started here (`agentsExport`) under the same rule.
//
// The root state owns it and hands it to every editor it makes; the application gives it the window's notices and
// the settings, and has it follow the root state's account and open project. Main thread.
class OutlivingExports : public QObject {
  Q_OBJECT
 public:
  // A running export as the questions name it.
  struct Running {
    QString projectName;
    QUrl destination;
    // Another account's, not signed in now: the questions count it without naming it.
    bool anotherAccounts = false;
    friend bool operator==(const Running&, const Running&) = default;
  };
  struct Notices {
    std::function<void(const AppNotification&)> post;
    std::function<void(const QString& id)> withdraw;
  };
  static constexpr char kNoticeIDPrefix[] = "export.goesOn.";
  // The exports that ended while their accounts were away, until each account's next sign-in tells them.
  static constexpr char kEndedWhileAwayKey[] = "exportsEndedWhileAway";
  // At most this many are kept, the oldest going first.
  static constexpr int kMostEndedWhileAway = 20;

  explicit OutlivingExports(QObject* parent = nullptr);
  ~OutlivingExports() override;

  void setNotices(Notices notices) { m_notices = std::move(notices); }
  // Where what ends while its account is away is kept for that account's next sign-in; none keeps nothing.
  void setStore(QSettings* settings) { m_store = settings; }
  // Follows the account `state` has signed in and the project it has open from now on.
  void follow(AppState& state);
  // The account signed in now (none: nobody), and the project open now.
  void setSignedInAccount(const std::optional<QString>& account);
  void setOpenProject(const std::optional<QUuid>& projectID);

  // Takes on an export its editor no longer shows: it runs on, told in the window.
  void receive(std::shared_ptr<OutlivingExport> run);
  QList<Running> running() const;
  // The last export the agent started and the editor let go of, while the account signed in may see it; null
  // otherwise. Kept after its end until the agent starts another.
  std::shared_ptr<const OutlivingExport> agentsExport() const;
  void forgetAgentsExport() { m_agentsLast.reset(); }
  // The process's work ends: every export still running stops, and so does every one handed on from now. Those of an
  // account not signed in are kept as stopped for its next sign-in.
  void endWork();

  // What the quit's question says of the exports a quit would stop: its title, the paragraph that names (or, for
  // another account's, counts) them, and the choice that keeps them; empty for none.
  static QString quitTitle(const QList<Running>& exports);
  static QString quitParagraph(const QList<Running>& exports);
  static QString quitChoice(const QList<Running>& exports);
  // The sentences that tell a person signing out that the exports they started go on; none for none.
  static std::optional<QString> signOutNote(const QList<Running>& exports);

 Q_SIGNALS:
  // An export came or ended, or whose exports are named here changed.
  void runningChanged();

 private:
  struct Kept {
    std::shared_ptr<OutlivingExport> run;
    QString noticeID;
    // The person put its progress away: its end is still told.
    bool progressDismissed = false;
    // The person stopped it: its progress is not told again, and its end (cancelled) takes its notice away.
    bool stoppedByThePerson = false;
    // A notice of it is up.
    bool shown = false;
  };
  struct EndedWhileAway;
  Kept* kept(const QString& noticeID);
  // Whether the account signed in now may see an export of this origin.
  bool isShownHere(const OutlivingExport& run) const;
  bool isShownHere(const std::optional<QString>& account) const;
  void tellProgress(const QString& noticeID);
  void tellEnd(const QString& noticeID, const std::optional<QUrl>& file, std::exception_ptr error);
  void post(const AppNotification& notice, const std::optional<QString>& account);
  void withdraw(const QString& noticeID);
  // Keeps an end for the account's next sign-in, and tells what was kept for the account signed in now.
  void keepForLater(const EndedWhileAway& ended);
  void tellWhatEndedWhileAway();

  Notices m_notices;
  QSettings* m_store = nullptr;
  std::vector<Kept> m_kept;
  // The account each end notice still up was told to (none: to everyone here).
  QHash<QString, std::optional<QString>> m_endNotices;
  std::shared_ptr<OutlivingExport> m_agentsLast;
  std::optional<QString> m_signedIn;
  std::optional<QUuid> m_openProject;
  QMetaObject::Connection m_followedEditor;
  std::uint64_t m_nextNotice = 0;
  bool m_workEnded = false;
};

}  // namespace vorn
