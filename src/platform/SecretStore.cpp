#include "platform/SecretStore.h"

#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/ProcessKeeps.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <QHash>
#include <QPair>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

namespace vorn {

struct KeychainSecretStore::Outcome {
  QKeychain::Error error = QKeychain::NoError;
  QString errorText;
  QByteArray data;
};

struct KeychainSecretStore::Pending {
  std::mutex mutex;
  std::condition_variable ended;
  // Jobs started and not yet ended, the deletions of late writes included.
  int running = 0;
  // The end of the work has given up on the keyring: calls waiting for it answer as failures, and new ones at once.
  bool givingUp = false;
  // Keychain thread only: the number of the latest write made to each item, so that a late write's deletion spares
  // an item written again since.
  QHash<QPair<QString, QString>, std::uint64_t> latestWrite;
  std::uint64_t writes = 0;

  void begin() {
    std::lock_guard lock(mutex);
    ++running;
  }
  void end() {
    {
      std::lock_guard lock(mutex);
      // A job whose thread ended under it (the end of the work gave up on it) was counted out already.
      running = std::max(running - 1, 0);
    }
    ended.notify_all();
  }
};

namespace {

// Who settles a job's answer first: its end, which hands it to the caller, or the caller giving up on it.
enum class KeychainJobFate { waiting, answered, givenUp };

}  // namespace

KeychainSecretStore::KeychainSecretStore(std::chrono::milliseconds timeout)
    : m_timeout(timeout), m_thread(new QThread), m_context(new QObject), m_pending(std::make_shared<Pending>()) {
  m_thread->setObjectName(QLatin1String(kThreadName));
  m_context->moveToThread(m_thread);
  std::lock_guard lock(m_threadLock);
  startThreadIfEnded();
}

void KeychainSecretStore::startThreadIfEnded() {
  if (m_thread->isRunning()) return;
  m_threadTask = 0;
  m_thread->start();
  QMetaObject::invokeMethod(
      m_context, [this] { m_threadTask = processkeeps::currentThreadTask(); }, Qt::QueuedConnection);
}

bool KeychainSecretStore::endThread(std::chrono::steady_clock::time_point deadline) {
  std::lock_guard lock(m_threadLock);
  const auto left = [deadline] {
    return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()),
                    std::chrono::milliseconds(1));
  };
  // A keyring that does not answer (a hung Secret Service, an unlock prompt nobody answers) holds the end of the
  // process only briefly: its jobs are given up, and the thread's event loop, where they wait for their replies
  // (qtkeychain's calls are asynchronous), ends under them.
  const bool jobsEnded = waitForJobs(std::min(left(), kEndJobsBound));
  if (!jobsEnded) m_gaveUpJobs = true;
  if (!jobsEnded) {
    qCWarning(logRuntime).noquote() << QStringLiteral("The keyring did not answer by the end of the work");
    abandonWaits();
  }
  if (m_thread->isRunning()) {
    m_thread->quit();
    if (!m_thread->wait(QDeadlineTimer(left().count()))) return false;
  }
  {
    std::lock_guard pendingLock(m_pending->mutex);
    // The next job starts the thread again and is answered.
    m_pending->givingUp = false;
    // The jobs given up never finish now: their loop is gone.
    if (!jobsEnded) m_pending->running = 0;
  }
  // A thread that told Qt it ended still runs the clean-ups of its thread-local state for a moment (its D-Bus
  // connection's among them): it has ended once it has left the process.
  const long task = m_threadTask.exchange(0);
  const bool threadLeft = task == 0 || processkeeps::waitForThreadToLeave(task, deadline);
  // Jobs given up once are still out in the keyring library: the process's work has not ended cleanly, whatever
  // later ends of the work find.
  return !m_gaveUpJobs && threadLeft;
}

KeychainSecretStore::~KeychainSecretStore() {
  // The context, and the jobs still under it, go with the thread's deferred deletions when it finishes.
  m_context->deleteLater();
  m_thread->quit();
  // A thread stuck past the bound is left running rather than destroyed under its own feet.
  if (m_thread->wait(m_timeout)) delete m_thread;
}

const std::shared_ptr<KeychainSecretStore>& KeychainSecretStore::shared() {
  // Never destroyed: the thread must not be stopped by static destruction after the application object is gone.
  // Its thread ends with the end of the process's work instead, before the libraries (D-Bus's among them) clean up.
  static const auto* const store = [] {
    auto* made = new std::shared_ptr<KeychainSecretStore>(new KeychainSecretStore(), [](KeychainSecretStore*) {});
    processkeeps::addWorkEnd(
        [kept = made->get()](processkeeps::Deadline deadline) { return kept->endThread(deadline); });
    return made;
  }();
  return *store;
}

std::optional<KeychainSecretStore::Outcome> KeychainSecretStore::perform(Operation operation, const QString& service,
                                                                       const QString& account,
                                                                       const QByteArray& secret) {
  Q_ASSERT_X(QThread::currentThread() != m_thread, "KeychainSecretStore", "called from the keychain thread");
  auto promise = std::make_shared<std::promise<Outcome>>();
  std::future<Outcome> future = promise->get_future();
  auto fate = std::make_shared<std::atomic<KeychainJobFate>>(KeychainJobFate::waiting);
  QObject* context = m_context;
  const std::shared_ptr<Pending> pending = m_pending;
  {
    std::lock_guard lock(pending->mutex);
    if (pending->givingUp) return std::nullopt;
  }
  std::unique_lock threadLock(m_threadLock);
  startThreadIfEnded();
  pending->begin();
  QMetaObject::invokeMethod(
      m_context,
      [context, operation, service, account, secret, promise, fate, pending] {
        // Given up on before it started: it is never made.
        if (fate->load() == KeychainJobFate::givenUp) {
          pending->end();
          return;
        }
        const QPair<QString, QString> item(service, account);
        std::uint64_t writeNumber = 0;
        if (operation == Operation::write) {
          writeNumber = ++pending->writes;
          pending->latestWrite.insert(item, writeNumber);
        }
        QKeychain::Job* job = nullptr;
        switch (operation) {
          case Operation::read:
            job = new QKeychain::ReadPasswordJob(service, context);
            break;
          case Operation::write: {
            auto* write = new QKeychain::WritePasswordJob(service, context);
            write->setBinaryData(secret);
            job = write;
            break;
          }
          case Operation::remove:
            job = new QKeychain::DeletePasswordJob(service, context);
            break;
        }
        job->setKey(account);
        job->setAutoDelete(true);
        // Never a plain settings file in place of the keyring.
        job->setInsecureFallback(false);
        QObject::connect(
            job, &QKeychain::Job::finished, context,
            [promise, operation, fate, pending, context, item, writeNumber](QKeychain::Job* finished) {
              Outcome outcome;
              outcome.error = finished->error();
              outcome.errorText = finished->errorString();
              if (operation == Operation::read && outcome.error == QKeychain::NoError)
                outcome.data = static_cast<QKeychain::ReadPasswordJob*>(finished)->binaryData();
              KeychainJobFate expected = KeychainJobFate::waiting;
              if (fate->compare_exchange_strong(expected, KeychainJobFate::answered)) {
                promise->set_value(std::move(outcome));
              } else if (operation == Operation::write && outcome.error == QKeychain::NoError &&
                         pending->latestWrite.value(item) == writeNumber) {
                // The caller was told this write failed: the item it made goes again.
                pending->begin();
                auto* removal = new QKeychain::DeletePasswordJob(item.first, context);
                removal->setKey(item.second);
                removal->setAutoDelete(true);
                removal->setInsecureFallback(false);
                QObject::connect(removal, &QKeychain::Job::finished, context, [pending](QKeychain::Job* removed) {
                  if (removed->error() == QKeychain::NoError) {
                    qCInfo(logRuntime) << "A keyring write given up on landed later; its item was deleted again";
                  } else {
                    logNonFatal(logRuntime(), QStringLiteral("Deleting a keyring write given up on failed"),
                                removed->errorString());
                  }
                  pending->end();
                });
                removal->start();
              }
              pending->end();
            });
        job->start();
      },
      Qt::QueuedConnection);
  threadLock.unlock();
  const std::chrono::milliseconds bound = isMainThread() ? m_timeout : std::max(m_timeout, kBackgroundTimeout);
  const auto answered = [&future] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
  {
    // The job's end notifies `ended` once its answer is set; the end of the work does when it gives up on the keyring.
    std::unique_lock lock(pending->mutex);
    pending->ended.wait_for(lock, bound, [&] { return answered() || pending->givingUp; });
  }
  if (!answered()) {
    KeychainJobFate expected = KeychainJobFate::waiting;
    // An answer that came at the last moment stands.
    if (!fate->compare_exchange_strong(expected, KeychainJobFate::givenUp)) return future.get();
    qCWarning(logRuntime).noquote() << QStringLiteral("The keyring did not answer within %1 s")
                                           .arg(std::chrono::duration<double>(bound).count());
    return std::nullopt;
  }
  return future.get();
}

void KeychainSecretStore::abandonWaits() {
  {
    std::lock_guard lock(m_pending->mutex);
    m_pending->givingUp = true;
  }
  m_pending->ended.notify_all();
}

bool KeychainSecretStore::waitForJobs(std::chrono::milliseconds bound) {
  std::unique_lock lock(m_pending->mutex);
  return m_pending->ended.wait_for(lock, bound, [this] { return m_pending->running == 0; });
}

namespace {

// Whether the Secret Service holds a locked item that qtkeychain would read as this service's account: its search
// names locked items without unlocking them, so no prompt is shown. False when it cannot tell (no Secret Service on
// the bus, a wallet of another kind).
bool hasLockedSecretServiceItem(const QString& service, const QString& account) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  static const bool registered = [] {
    qDBusRegisterMetaType<QMap<QString, QString>>();
    return true;
  }();
  static_cast<void>(registered);
  QDBusMessage search = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
      QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
  // The attributes qtkeychain gives the items it writes.
  const QMap<QString, QString> attributes{{QStringLiteral("server"), service}, {QStringLiteral("user"), account}};
  search << QVariant::fromValue(attributes);
  // Never starts a Secret Service of its own; the one qtkeychain just spoke to answers at once.
  search.setAutoStartService(false);
  const QDBusMessage reply = bus.call(search, QDBus::Block, 5000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) return false;
  const auto locked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1));
  return !locked.isEmpty();
}

bool isDenial(QKeychain::Error error) {
  // The Secret Service answers a write to a locked collection (its unlock prompt dismissed) with a denial.
  return error == QKeychain::AccessDenied || error == QKeychain::AccessDeniedByUser;
}

}  // namespace

std::optional<QByteArray> KeychainSecretStore::read(const QString& service, const QString& account) {
  Lookup found = lookup(service, account);
  if (found.status != Lookup::Status::found) return std::nullopt;
  return std::move(found.secret);
}

SecretStore::Lookup KeychainSecretStore::lookup(const QString& service, const QString& account) {
  const std::optional<Outcome> outcome = perform(Operation::read, service, account);
  if (!outcome) return Lookup::of(Lookup::Status::refused);
  if (outcome->error == QKeychain::NoError) return Lookup::found(outcome->data);
  if (outcome->error == QKeychain::EntryNotFound) {
    // Not found, or kept behind a lock the person did not open.
    return Lookup::of(hasLockedSecretServiceItem(service, account) ? Lookup::Status::locked : Lookup::Status::absent);
  }
  logNonFatal(logRuntime(), QStringLiteral("Reading from the keyring failed"), outcome->errorText);
  return Lookup::of(isDenial(outcome->error) ? Lookup::Status::locked : Lookup::Status::refused);
}

SecretStore::Write KeychainSecretStore::write(const QString& service, const QString& account,
                                              const QByteArray& secret) {
  const std::optional<Outcome> outcome = perform(Operation::write, service, account, secret);
  if (!outcome) return Write::refused;
  if (outcome->error != QKeychain::NoError) {
    logNonFatal(logRuntime(), QStringLiteral("Writing to the keyring failed"), outcome->errorText);
    return isDenial(outcome->error) ? Write::locked : Write::refused;
  }
  return Write::stored;
}

SecretStore::Removal KeychainSecretStore::remove(const QString& service, const QString& account) {
  // The Secret Service deletes nothing without complaint, so whether there is an item is asked first. That read is
  // what asks the person to unlock a locked keyring; one they kept locked is not asked again for the deletion.
  const Lookup existing = lookup(service, account);
  if (existing.status == Lookup::Status::locked) return Removal::locked;
  if (existing.status == Lookup::Status::absent) return Removal::absent;
  // Found, or a read that failed on an item that may be there: the deletion is made all the same.
  const std::optional<Outcome> outcome = perform(Operation::remove, service, account);
  if (!outcome) return Removal::refused;
  if (outcome->error == QKeychain::EntryNotFound) return Removal::absent;
  if (outcome->error != QKeychain::NoError) {
    logNonFatal(logRuntime(), QStringLiteral("Deleting from the keyring failed"), outcome->errorText);
    return isDenial(outcome->error) ? Removal::locked : Removal::refused;
  }
  if (existing.status != Lookup::Status::found) return Removal::absent;
  // A locked collection answers the deletion of an item it keeps as done.
  return hasLockedSecretServiceItem(service, account) ? Removal::locked : Removal::removed;
}

}  // namespace vorn
