#pragma once

#include "platform/CrashReportEnvelope.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QNetworkAccessManager;

namespace vorn {

// Takes reports to the reporting service. Each report is first written to the outbox folder and leaves it once the
// service has taken it (or answered that it never will), so a report whose sending the end of the process or a
// failed connection cut off goes at the next launch; crash records the signal handler left there are turned into
// reports then too. Disk work runs on a thread of its own; sending is asynchronous, bounded in time and in what the
// answer may bring. The outbox keeps the newest kMaximumWaiting reports. Main thread.
class CrashReportDelivery : public QObject {
 public:
  // Builds the report of a crash the record tells of, written at `crashedAt`.
  using CrashReportMaker = std::function<QByteArray(const CrashReportEvent::Crash& crash, const QDateTime& crashedAt)>;

  CrashReportDelivery(CrashReportDestination destination, QString client, QString outboxFolder,
                      CrashReportMaker crashReport, QObject* parent = nullptr);
  ~CrashReportDelivery() override;

  static constexpr int kMaximumWaiting = 50;
  static constexpr int kTransferTimeoutMilliseconds = 15000;
  static constexpr qint64 kMaximumAnswerBytes = 64 * 1024;

  // Where the signal handler writes this process's crash record.
  QString crashRecordPath() const;

  // Writes the report to the outbox, then sends it.
  void deliver(const QString& eventID, const QByteArray& envelope);

  // Sends what earlier processes left in the outbox, their crash records made into reports first.
  void deliverWaiting();

  // Reports written and not yet taken by the service, or still being written; for tests.
  int pending() const { return m_pending; }

 private:
  void post(const QString& file, const QByteArray& envelope);

  CrashReportDestination m_destination;
  QString m_client;
  QString m_outbox;
  CrashReportMaker m_crashReport;
  QNetworkAccessManager* m_network = nullptr;
  int m_pending = 0;
};

}  // namespace vorn
