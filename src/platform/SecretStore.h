#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class QThread;
class QObject;

namespace vorn {

// Where small secrets (the session's tokens) are kept: items of bytes named by a service and an account. Calls are
// synchronous for the caller and never throw: a store that cannot be reached reads nothing, writes nothing and
// deletes nothing, and says so through the result.
class SecretStore {
 public:
  // What became of a write: stored, refused (no keyring, or it failed), or refused by a keyring that is there but
  // locked (its unlock prompt was cancelled).
  enum class Write { stored, refused, locked };
  // What became of a removal: the item went; the keyring found none; or the keyring refused (there is none, or it
  // failed) or stayed locked (its unlock prompt was cancelled), the item perhaps still there.
  enum class Removal { removed, absent, refused, locked };
  // What a read found: the item's bytes; no such item; a keyring that could not be read (there is none, or it
  // failed); or one that stayed locked over the item (its unlock prompt was cancelled).
  struct Lookup {
    enum class Status { found, absent, refused, locked };
    Status status = Status::absent;
    QByteArray secret;
    static Lookup found(QByteArray secret) { return {Status::found, std::move(secret)}; }
    static Lookup of(Status status) { return {status, {}}; }
  };

  virtual ~SecretStore() = default;
  // The item's bytes; none when there is no such item or the store could not be read.
  virtual std::optional<QByteArray> read(const QString& service, const QString& account) = 0;
  // The read, telling a locked keyring from a missing item; a store that cannot tell answers as read() does.
  virtual Lookup lookup(const QString& service, const QString& account) {
    std::optional<QByteArray> secret = read(service, account);
    return secret ? Lookup::found(std::move(*secret)) : Lookup::of(Lookup::Status::absent);
  }
  // Creates the item or replaces its bytes.
  virtual Write write(const QString& service, const QString& account, const QByteArray& secret) = 0;
  virtual Removal remove(const QString& service, const QString& account) = 0;
};

// The user's keyring through qtkeychain: the Secret Service (gnome-keyring, KeePassXC…) or KWallet on Linux.
// qtkeychain's insecure fallback stays off, so a secret is never written to a settings file: with no keyring every
// write fails and every read finds nothing.
//
// A locked collection whose unlock prompt was cancelled answers a read as if the item were missing and a deletion as
// if it had gone, so after either the store asks the Secret Service (without a prompt) whether a locked item of
// that name is still there: a removal then answers `locked`, and never prompts a second time for the deletion.
//
// qtkeychain's jobs are asynchronous and need an event loop; they run on a thread of this store's own,
// "studio.vorn.keychain", while the caller blocks on the result without spinning a nested event loop (which would
// let other main-thread work run in the middle of a token read). The wait is bounded — long enough for the user to
// answer a keyring unlock prompt — and a job that outlasts it counts as a failure; its late result is dropped. Off
// the main thread, where nothing waits on the person, the bound is ten minutes, so a prompt that is answered late
// still gives the job's real outcome. A write given up on cannot be taken back from the keyring daemon, so when it
// lands after all its item is deleted again (unless a later write to the item has been made meanwhile): what the
// keyring keeps is what the caller was told. Callable from any thread but the store's own.
class KeychainSecretStore final : public SecretStore {
 public:
  static constexpr std::chrono::milliseconds kDefaultTimeout{30'000};
  static constexpr std::chrono::milliseconds kBackgroundTimeout{600'000};
  static constexpr char kThreadName[] = "studio.vorn.keychain";
  // How long the end of the work waits for the keyring's jobs before it gives them up.
  static constexpr std::chrono::milliseconds kEndJobsBound{2'000};

  explicit KeychainSecretStore(std::chrono::milliseconds timeout = kDefaultTimeout);
  ~KeychainSecretStore() override;
  KeychainSecretStore(const KeychainSecretStore&) = delete;
  KeychainSecretStore& operator=(const KeychainSecretStore&) = delete;

  // The process's store, made on first use and kept for the life of the process.
  static const std::shared_ptr<KeychainSecretStore>& shared();

  std::optional<QByteArray> read(const QString& service, const QString& account) override;
  Lookup lookup(const QString& service, const QString& account) override;
  Write write(const QString& service, const QString& account, const QByteArray& secret) override;
  Removal remove(const QString& service, const QString& account) override;

  // Blocks until every job started so far, and the deletion of a given-up write that landed, has ended; true when
  // they did within `bound`. For tests and the end of the process.
  bool waitForJobs(std::chrono::milliseconds bound);

  // Gives up on the keyring until the end of the thread: every call waiting for its answer returns now as a failure
  // (a read finds nothing, a write and a removal are refused), and calls made meanwhile answer so at once. For the
  // end of the work, which must not wait on a keyring that never answers.
  void abandonWaits();

  // The end of the store's work (the end of the process's work, for the process's store): the jobs started so far
  // end (those that have not within kEndJobsBound are given up, as abandonWaits() does), then the keychain thread's
  // event loop, and the thread leaves the process, all by `deadline`; false when one of them had not by then, or jobs
  // were given up (by this call or an earlier one). Until it has, no job starts; the next one starts the thread again
  // (after jobs were given up the keyring library may still wait on the ended loop for them, so later calls may find no
  // keyring: that is for the end of the process).
  bool endThread(std::chrono::steady_clock::time_point deadline);

 private:
  struct Outcome;
  struct Pending;
  enum class Operation { read, write, remove };
  // Runs one job on the keychain thread; none when it did not finish within the bound.
  std::optional<Outcome> perform(Operation operation, const QString& service, const QString& account,
                                 const QByteArray& secret = {});

  // Starts the keychain thread when it is not running (it ended with the end of the work, or was never started).
  void startThreadIfEnded();

  const std::chrono::milliseconds m_timeout;
  // Held while the thread starts or ends, and while a job is handed to it.
  std::mutex m_threadLock;
  QThread* m_thread;
  // The keychain thread's system id, once it has run.
  std::atomic<long> m_threadTask{0};
  // Lives on m_thread; the jobs' parent.
  QObject* m_context;
  // Whether an end of the work gave up on jobs that were still out.
  std::atomic<bool> m_gaveUpJobs{false};
  // Shared with the jobs, which may outlive the store.
  std::shared_ptr<Pending> m_pending;
};

}  // namespace vorn
