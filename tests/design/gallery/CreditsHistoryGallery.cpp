// The credits history panel at the credits dialog's smallest size in each state of its list: loading, failed, empty,
// no matching activity, a list of days with more loading, and a list whose next page failed; its account column with
// a negative balance, without a plan, and for an account that cannot buy credits while the plans are being prepared.
#include "DesignGallery.h"
#include "backend/VornError.h"
#include "billing/CreditBalanceService.h"
#include "billing/views/CreditsHistoryView.h"
#include "platform/SharedFlight.h"

#include <QLocale>
#include <QWidget>

#include <memory>
#include <stdexcept>

namespace vorn {
namespace {

// What the gallery's service holds: the balance, the first page and what a next page does.
struct CreditsGalleryScript {
  // When this is empty, creditsHistory() skips refresh(), so nothing here asks for a balance. The
  // fetcher still answers with a default CreditBalance if a request reaches it some other way.
  std::optional<CreditBalance> balance;
  // None: the first page never arrives while the picture is taken.
  std::optional<CreditLedgerResponse> firstPage;
  // Checked before firstPage, so it wins when both are set.
  bool firstPageFails = false;
  // Any value but none makes creditsHistory() ask for one more page. The scripts that set it also
  // set a firstPage with a cursor.
  enum class NextPage { none, loading, fails } nextPage = NextPage::none;
  // Left empty for an account without a plan.
  std::optional<UserDTO> user;
  bool canPurchase = true;
  bool managePlanLoading = false;
  CreditActivityFilter filter = CreditActivityFilter::all;
};

// The id is read as Latin-1 and the reason as UTF-8, so only the reason may hold characters beyond
// Latin-1. Without a job the entry's jobId stays empty.
CreditLedgerEntry galleryEntry(const char* id, CreditLedgerType type, qint64 delta, const char* reason,
                               const QDateTime& at, std::optional<QString> job = std::nullopt) {
  CreditLedgerEntry entry;
  entry.id = QString::fromLatin1(id);
  entry.type = type;
  entry.delta = delta;
  entry.reason = QString::fromUtf8(reason);
  entry.createdAt = at;
  entry.jobId = std::move(job);
  return entry;
}

// The rows fall on four days: three today (11:50:00, 11:51:00 and 11:51:10), two yesterday (12:00
// and 11:00), and one each 40 and 41 days ago. The amounts cover negative, positive and zero. A
// cursor marks the page as having a successor; std::nullopt makes it the last one.
CreditLedgerResponse galleryLedger(std::optional<QString> cursor) {
  // Noon today: the list groups its rows by day, and rows minutes or an hour from midnight would change group with
  // the time of day the gallery runs at.
  const QDateTime now(QDate::currentDate(), QTime(12, 0));
  const QDateTime yesterday = now.addDays(-1);
  CreditLedgerResponse page;
  page.entries = {
      galleryEntry("r1", CreditLedgerType::reserve, -40, "Video generation", now.addSecs(-600),
                   QStringLiteral("7f3a9c21-5b8e-4d1f-9a2c-3e6b8d0f1a24")),
      galleryEntry("s1", CreditLedgerType::settle, -36, "Video generation", now.addSecs(-540),
                   QStringLiteral("7f3a9c21-5b8e-4d1f-9a2c-3e6b8d0f1a24")),
      galleryEntry("f1", CreditLedgerType::refund, 4, "Unused reservation returned", now.addSecs(-530)),
      galleryEntry("g1", CreditLedgerType::grant, 1500, "Monthly plan credits", yesterday),
      galleryEntry("x1", CreditLedgerType::expire, -120, "Credits from March expired", yesterday.addSecs(-3600)),
      galleryEntry("c1", CreditLedgerType::clawback, -250, "Payment reversed by the bank", now.addDays(-40)),
      galleryEntry("z1", CreditLedgerType::settle, 0, "Cancelled before it started", now.addDays(-41)),
  };
  page.nextCursor = std::move(cursor);
  return page;
}

UserDTO galleryCreditsUser() {
  UserDTO user;
  user.id = QStringLiteral("u-1");
  user.email = QStringLiteral("river@example.com");
  user.tier = UserTierDTO{QStringLiteral("pro_monthly"), QStringLiteral("Pro"), 2, 1500, std::nullopt};
  // Counted from the clock, so the next grant lies 12 days ahead whenever the gallery runs.
  user.nextGrantAt = QDateTime::currentDateTime().addDays(12);
  return user;
}

// Returns a builder and does no work yet. Name and script are captured by value because the
// builder runs after addCreditsHistory() and its local scripts are gone.
std::function<QWidget*()> creditsHistory(const QString& name, CreditsGalleryScript script) {
  return [name, script]() -> QWidget* {
    auto* host = new QWidget;
    host->setObjectName(name);
    host->setFixedSize(720, 560);
    // Waits that never end on their own: released with the picture, so no load outlives it.
    auto held = std::make_shared<SharedFlight>();
    auto nextPageCalls = std::make_shared<int>(0);
    CreditBalanceService::Dependencies deps;
    deps.fetcher = [script]() -> QCoro::Task<CreditBalance> { co_return script.balance.value_or(CreditBalance{}); };
    deps.ledgerFetcher = [script, held,
                          nextPageCalls](std::optional<QString> cursor) -> QCoro::Task<CreditLedgerResponse> {
      // A request without a cursor is for the first page; one with a cursor is for a later page.
      if (!cursor) {
        if (script.firstPageFails) throw VornError::network(std::make_exception_ptr(std::runtime_error("offline")));
        if (!script.firstPage) {
          SharedFlightAwaiter waiting{held};
          // The wait lasts until held is finished at teardown. Nothing after it reads the lambda's
          // captures, which live in the lambda object and not in the coroutine's frame; keep it so
          // when changing this body.
          co_await waiting;
          co_return CreditLedgerResponse{};
        }
        co_return *script.firstPage;
      }
      ++*nextPageCalls;
      if (script.nextPage == CreditsGalleryScript::NextPage::fails)
        throw VornError::network(std::make_exception_ptr(std::runtime_error("offline")));
      SharedFlightAwaiter waiting{held};
      co_await waiting;
      co_return CreditLedgerResponse{};
    };
    // Ends at once, so a delay the service takes through this dependency adds no time to the
    // picture.
    deps.sleep = [](std::chrono::milliseconds, CancellationToken) -> QCoro::Task<void> { co_return; };
    deps.now = [] { return QDateTime::currentDateTimeUtc(); };
    // The host owns both the service and the view, so deleting the host is the whole cleanup.
    auto* service = new CreditBalanceService(std::move(deps), host);
    if (script.balance) service->refresh();
    service->refreshLedger();
    // Comes after refreshLedger(), since a next page continues from the first. With a scripted
    // firstPage the fetcher returns that page without suspending.
    if (script.nextPage != CreditsGalleryScript::NextPage::none) service->loadMoreLedger();

    CreditsHistoryView::Options options;
    options.service = service;
    options.user = script.user;
    options.canPurchaseCreditPacks = script.canPurchase;
    options.isManagePlanLoading = script.managePlanLoading;
    auto* view = new CreditsHistoryView(std::move(options), host);
    // The host has no layout, so the view is given the full 720 by 560 by hand.
    view->setGeometry(host->rect());
    if (script.filter != CreditActivityFilter::all) view->setActivityFilter(script.filter);
    // Must stay below the service and the view: the release runs once the children made before
    // this call are deleted, and only then are the held loads let go.
    DesignGallery::afterChildren(host, [held] { held->finish(); });
    return host;
  };
}

void addCreditsHistory(QList<DesignGallery::Entry>& list) {
  const QString panel = QStringLiteral("CreditsHistoryView");
  // A seven-digit number gives the account column a long value to fit; its time is five minutes
  // before the list is built.
  const CreditBalance balance{1234567, QDateTime::currentDateTimeUtc().addSecs(-300)};

  // Nothing is set, so the first page waits on held and the list stays in its first load.
  CreditsGalleryScript loading;
  list.append(
      {panel, QStringLiteral("loading-first-opening"), creditsHistory(QStringLiteral("credits-history"), loading), {}});

  CreditsGalleryScript failed;
  failed.balance = balance;
  failed.user = galleryCreditsUser();
  failed.firstPageFails = true;
  list.append({panel, QStringLiteral("failed"), creditsHistory(QStringLiteral("credits-history"), failed), {}});

  CreditsGalleryScript empty;
  // A zero balance without a time, unlike the unset balance of the loading entry.
  empty.balance = CreditBalance{0, std::nullopt};
  empty.user = galleryCreditsUser();
  empty.firstPage = CreditLedgerResponse{};
  list.append({panel, QStringLiteral("empty"), creditsHistory(QStringLiteral("credits-history"), empty), {}});

  CreditsGalleryScript listed;
  listed.balance = balance;
  listed.user = galleryCreditsUser();
  listed.firstPage = galleryLedger(QStringLiteral("c7"));
  listed.nextPage = CreditsGalleryScript::NextPage::loading;
  list.append(
      {panel, QStringLiteral("list-loading-more"), creditsHistory(QStringLiteral("credits-history"), listed), {}});

  // Copies listed, page and cursor included, and changes only the balance and what the next page
  // does.
  CreditsGalleryScript pageFailed = listed;
  pageFailed.balance = CreditBalance{-40, QDateTime::currentDateTimeUtc().addDays(-1)};
  pageFailed.nextPage = CreditsGalleryScript::NextPage::fails;
  list.append({panel,
               QStringLiteral("negative-balance-page-failed"),
               creditsHistory(QStringLiteral("credits-history"), pageFailed),
               {}});

  CreditsGalleryScript used = listed;
  used.nextPage = CreditsGalleryScript::NextPage::none;
  // Without a cursor the list ends here, so the filtered picture shows no further loading.
  used.firstPage = galleryLedger(std::nullopt);
  used.filter = CreditActivityFilter::used;
  list.append({panel, QStringLiteral("used-filter"), creditsHistory(QStringLiteral("credits-history"), used), {}});

  CreditsGalleryScript noMatch;
  // The page holds one grant while the filter asks for used credits. The ledger therefore has a
  // row but the filtered list has none, which is a different state from the empty ledger above.
  noMatch.balance = balance;
  noMatch.firstPage = CreditLedgerResponse{
      {galleryEntry("g1", CreditLedgerType::grant, 1500, "Monthly plan credits", QDateTime::currentDateTime())},
      std::nullopt};
  noMatch.filter = CreditActivityFilter::used;
  noMatch.canPurchase = false;
  noMatch.managePlanLoading = true;
  list.append({panel,
               QStringLiteral("no-match-no-plan-plans-loading"),
               creditsHistory(QStringLiteral("credits-history"), noMatch),
               {}});
}

// The constant exists for its initializer, which registers the section at program start. The
// number at the front of the key sets the section's place in the gallery.
const bool creditsHistoryRegistered =
    DesignGallery::addSection(QStringLiteral("65-credits-history"), &addCreditsHistory);

}  // namespace
}  // namespace vorn
