#pragma once

#include "backend/APIClient.h"
#include "model/JsonCoding.h"
#include "platform/CancellationToken.h"
#include "platform/ContinuousClock.h"
#include "platform/network/LineStream.h"
#include "platform/network/URLRequest.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

// One event of the account event stream: {"type": …, "tierKey"?: …, "at"?: …} ("at" is kept as text).
struct EntitlementsAccountEvent {
  QString type;
  std::optional<QString> tierKey;
  std::optional<QString> at;

  static EntitlementsAccountEvent fromJson(const JsonObjectReader& reader);
};

// The account's server-sent event stream, GET "/v1/me/events", held open while someone is signed in so that a change
// of the account's entitlements made elsewhere arrives within moments. Each "entitlements.changed" event runs the
// caller's action (the application refreshes the tier and credits). When the connection ends or fails, the stream
// reconnects after a pause that doubles with each consecutive failure — 1, 2, 4 … 32 s, then 60 s — and a connection
// that lasted 5 s or more resets the count and is reopened at once. The loop ends when stopped or when nobody is
// signed in (the client provider or the connection throws `notAuthenticated`); start() begins it again.
//
// Every line is read on the main thread; "data:" lines stand alone (no multi-line data), everything else is ignored,
// and a payload that does not decode never ends the connection. The stream does not renew the token itself: each
// connection asks the client provider for a client with the token stored at that moment.
//
// Main thread. The line source, the client provider, the sleeper and the clock are injected (tests script them).
class EntitlementsEventStream {
 public:
  // Opens the request; the answer's head and its body as lines.
  using LineSource = std::function<QCoro::Task<OpenedLineStream>(URLRequest request, CancellationToken cancel)>;
  // A client for the signed-in account; throws VornError::notAuthenticated when nobody is signed in.
  using ClientProvider = std::function<APIClient()>;
  using Sleeper = APIClient::RetrySleeper;
  using Clock = std::function<ContinuousClock::time_point()>;
  using OnEvent = std::function<QCoro::Task<void>()>;

  static constexpr char kPath[] = "/v1/me/events";
  static constexpr char kEntitlementsChanged[] = "entitlements.changed";
  static constexpr std::chrono::seconds kIdleTimeout{60};
  static constexpr std::chrono::seconds kShortLivedConnection{5};
  static constexpr std::chrono::seconds kLongestPause{60};

  EntitlementsEventStream(LineSource lineSource, ClientProvider clientProvider,
                          Sleeper sleeper = &APIClient::retrySleep, Clock clock = &ContinuousClock::now);
  // Stops the loop.
  ~EntitlementsEventStream();
  EntitlementsEventStream(const EntitlementsEventStream&) = delete;
  EntitlementsEventStream& operator=(const EntitlementsEventStream&) = delete;

  // Starts the reconnect loop unless it runs already.
  void start(OnEvent onEvent);
  // Ends the loop: the open connection, a pause or a pending connection attempt.
  void stop();
  bool isRunning() const;

  // The pause after `failures` consecutive failures: 0 for none, else min(2^(min(n, 7) − 1), 60) seconds.
  static std::chrono::seconds pauseAfter(qint64 failures);

  // The application's line source: the URL session's line stream; an answer that is not HTTP is
  // VornError::network with badServerResponse.
  static QCoro::Task<OpenedLineStream> defaultLineSource(URLRequest request, CancellationToken cancel);

 private:
  struct State;
  static QCoro::Task<void> run(std::shared_ptr<State> state, CancellationToken cancel, OnEvent onEvent);
  static QCoro::Task<void> connect(std::shared_ptr<State> state, CancellationToken cancel, APIClient client,
                                   OnEvent onEvent);

  std::shared_ptr<State> m_state;
};

}  // namespace vorn
