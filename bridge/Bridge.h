#pragma once

#include "DiscoveryFile.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

class QNetworkAccessManager;
class QThread;
class QTimer;

namespace vorn::bridge {

// The stdio MCP server that agent apps start. It answers the handshake itself and hands every
// other request to the running application's loopback endpoint, falling back to fixed answers
// while the application is away. The input loop (main thread) and the availability watch (its
// own thread) both write to standard output, one whole line at a time.
class Bridge {
 public:
  // What one POST to the application came to.
  struct PostOutcome {
    enum class Kind { response, failure, accepted, unauthorized };
    Kind kind = Kind::failure;
    QByteArray body;  // response: the answer as received, never empty
    QString reason;   // failure: a short text for the debug log
  };

  Bridge();
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Starts the availability watch; call once, before the first input line.
  void startWatch();
  // Stops the watch; false when it did not stop in time (it may be stuck writing to a full pipe).
  bool stopWatch();
  void checkAvailability();

  // Handles one incoming line (without its terminator); writes zero or one line.
  void handleLine(const QByteArray& line);

  // Sends one message to the endpoint on the loopback interface; blocks until the exchange ends.
  PostOutcome post(const QByteArray& body, std::uint16_t port, const QString& token);

  static QByteArray encodeResult(const QJsonValue& id, const QJsonValue& result);
  static QByteArray encodeError(const QJsonValue& id, int code, const QString& message);
  static QByteArray unavailableResponse(const QString& method, const QJsonValue& id);
  static QString serverVersion();
  static void debugLog(const QString& message);

  void writeLine(const QByteArray& bytes);

 private:
  void handleInitialize(const QJsonValue& id);
  void forward(const QByteArray& line, const QString& method, const QJsonValue& id);

  std::unique_ptr<QNetworkAccessManager> m_session;
  std::mutex m_outputLock;
  std::mutex m_stateLock;
  std::unique_ptr<QThread> m_watchQueue;
  bool m_didInitialize = false;
  bool m_appWasAvailable = false;
  QTimer* m_watchTimer = nullptr;  // lives on m_watchQueue, deleted there when it stops
};

}  // namespace vorn::bridge
