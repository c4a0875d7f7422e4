#pragma once

#include "app/AppNotification.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorn {

class OutlivingExport;

// The exports that run on after their editors closed (Close Project, a sign-out, a link that leaves the editor): the
// window says of each that it goes on and how far it has got, and then how it ended, with a way to stop it. The quit
// asks before it stops them, and the sign-out says they go on (both from `running`). When the process's work ends they
// stop, and one handed on after that stops at once. The root state owns it and hands it to every editor it makes; the
// application gives it the window's notices. Main thread.
class OutlivingExports : public QObject {
  Q_OBJECT
 public:
  // A running export as the questions name it.
  struct Running {
    QString projectName;
    QUrl destination;
    friend bool operator==(const Running&, const Running&) = default;
  };
  struct Notices {
    std::function<void(const AppNotification&)> post;
    std::function<void(const QString& id)> withdraw;
  };
  static constexpr char kNoticeIDPrefix[] = "export.goesOn.";

  explicit OutlivingExports(QObject* parent = nullptr);
  ~OutlivingExports() override;

  void setNotices(Notices notices) { m_notices = std::move(notices); }
  // Takes on an export whose editor closed: it runs on, told in the window.
  void receive(std::shared_ptr<OutlivingExport> run);
  QList<Running> running() const;
  // The process's work ends: every export still running stops, and so does every one handed on from now.
  void endWork();

  // The paragraph of the quit's question that names the exports a quit would stop; empty for none.
  static QString quitParagraph(const QList<Running>& exports);
  // The sentence that tells a person signing out that the exports go on; none for none.
  static std::optional<QString> signOutNote(const QList<Running>& exports);

 Q_SIGNALS:
  // An export came, or ended.
  void runningChanged();

 private:
  struct Kept {
    std::shared_ptr<OutlivingExport> run;
    QString noticeID;
    // The person put its progress away: its end is still told.
    bool progressDismissed = false;
    // The person stopped it: its progress is not told again, and its end (cancelled) takes its notice away.
    bool stoppedByThePerson = false;
  };
  Kept* kept(const QString& noticeID);
  void tellProgress(const QString& noticeID);
  void tellEnd(const QString& noticeID, const std::optional<QUrl>& file, std::exception_ptr error);

  Notices m_notices;
  std::vector<Kept> m_kept;
  std::uint64_t m_nextNotice = 0;
  bool m_workEnded = false;
};

}  // namespace vorn
