// The editor's support views: the work indicator and its list, the lease collision dialog and the read-only
// banner.
#include "DesignGallery.h"
#include "editor/support/LeaseCollisionDialog.h"
#include "editor/support/ReadOnlyBanner.h"
#include "editor/support/WorkIndicatorView.h"
#include "support/TestUuid.h"

#include <QHBoxLayout>
#include <QWidget>

#include <chrono>
#include <memory>

namespace vorn {
namespace {

using namespace std::chrono_literals;

// The fixed present of the lease views. Times are set relative to it, so remaining times come out
// the same on every run. Lambdas can use it without a capture because it lives for the whole
// program.
const QDateTime kGalleryNow(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC);

// A work indicator over its own registry, with the items begun a second before the gallery's instant.
QWidget* buildWorkIndicator(const QString& name, const QList<std::optional<double>>& fractions) {
  auto* host = new QWidget;
  host->setObjectName(name);
  // Shared between this function and the registry's clock function, so the time can be moved on
  // below and still be read after this function has returned.
  auto now = std::make_shared<WorkActivityRegistry::Instant>(std::chrono::seconds(100));
  auto* registry = new WorkActivityRegistry([now] { return *now; }, host);
  auto* tickets = new QObject(host);
  auto held = std::make_shared<std::vector<std::shared_ptr<WorkTicket>>>();
  for (int i = 0; i < fractions.size(); ++i) {
    // The first item is the preview and any later one the captions. For {0.6, nullopt} that gives
    // a preview at 60 percent and captions with no known fraction; an empty list begins nothing
    // and leaves the indicator idle.
    held->push_back(registry->begin(
        i == 0 ? QStringLiteral("Rendering preview") : QStringLiteral("Generating Captions"), fractions[i]));
  }
  // The slot does nothing; its capture is what matters. The connection keeps the list of tickets
  // alive until the `tickets` object is destroyed with the host. Without it the last reference to
  // the list would end when this function returns, and the hold on the work with it.
  QObject::connect(tickets, &QObject::destroyed, [held] {});
  *now += 1s;
  auto* layout = new QHBoxLayout(host);
  layout->setContentsMargins(8, 0, 8, 0);
  auto* view = new WorkIndicatorView(registry, host);
  // Comes after the clock has moved from 100 to 101 seconds, so the work is already a second old
  // when the view is asked to show what is due. Called before that step, it would find work of no
  // age at all.
  view->revealDueWork();
  layout->addWidget(view);
  return host;
}

QWidget* buildWorkList() {
  auto* list = new WorkIndicatorList;
  using test::uuid;
  // Covers a usual fraction, an unknown one and one just short of the end: 0.999 is not finished,
  // yet it rounds to 100 as a whole percentage.
  list->setItems({{uuid(1), QStringLiteral("Rendering preview"), 0.4, {}},
                  {uuid(2), QStringLiteral("Generating Captions"), std::nullopt, {}},
                  {uuid(3), QStringLiteral("Caching preview…"), 0.999, {}}});
  return list;
}

QWidget* buildLeaseDialog(bool takingOver, const QString& deviceName) {
  LeaseCollisionDialog::Options options;
  options.projectName = QStringLiteral("Demo");
  // The holder's time lies 60 seconds after the instant that options.now returns, so the dialog
  // sees the same distance whenever it asks.
  options.holder = LeaseHolder{QStringLiteral("device-1"), deviceName, kGalleryNow.addSecs(60)};
  options.isTakingOver = takingOver;
  options.now = [] { return kGalleryNow; };
  auto* dialog = new LeaseCollisionDialog(options);
  // The dialog is not shown here, so it gets its size by hand: the greatest width, and the height
  // its content needs at that width.
  dialog->resize(LeaseCollisionDialog::kMaxWidth, dialog->heightForWidth(LeaseCollisionDialog::kMaxWidth));
  return dialog;
}

// The holder's name and time are the same in both entries. Only the width and the taking-back
// state vary; the height is the banner's own size hint.
QWidget* buildBanner(bool takingBack, int width) {
  ReadOnlyBanner::Options options;
  options.holder = LeaseHolder{QStringLiteral("device-1"), QStringLiteral("Studio iMac"), kGalleryNow};
  options.isTakingBack = takingBack;
  auto* banner = new ReadOnlyBanner(std::move(options));
  banner->resize(width, banner->sizeHint().height());
  return banner;
}

// Another account's cloud project: no holder, and "Save a Copy" in place of the take-back.
// With `ownerUnknown`, a project the signed-in account's cloud does not hold under a link that names no account; with
// `ownerUnanswered` too, one the cloud gave no answer for before the account's list came.
QWidget* buildAnotherAccountsBanner(bool savingCopy, bool ownerUnknown = false, bool ownerUnanswered = false) {
  // The holder is left unset on purpose of the case shown: these banners are about an account and
  // not about another device.
  ReadOnlyBanner::Options options;
  options.anotherAccounts = true;
  options.ownerUnknown = ownerUnknown;
  options.ownerUnanswered = ownerUnanswered;
  options.isSavingCopy = savingCopy;
  auto* banner = new ReadOnlyBanner(std::move(options));
  banner->resize(900, banner->sizeHint().height());
  return banner;
}

void addEditorSupport(QList<DesignGallery::Entry>& entries) {
  entries.append({QStringLiteral("work-indicator"),
                  QStringLiteral("idle"),
                  [] { return buildWorkIndicator(QStringLiteral("timeline-work-indicator-idle"), {}); },
                  {}});
  entries.append({QStringLiteral("work-indicator"),
                  QStringLiteral("determinate-two-tasks"),
                  [] {
                    return buildWorkIndicator(QStringLiteral("timeline-work-indicator-busy"), {0.6, std::nullopt});
                  },
                  {}});
  entries.append({QStringLiteral("work-indicator-list"), QStringLiteral("three-tasks"), &buildWorkList, {}});
  entries.append({QStringLiteral("lease-collision"),
                  QStringLiteral("named"),
                  [] { return buildLeaseDialog(false, QStringLiteral("Studio iMac")); },
                  {}});
  // The device name is two spaces: not empty, but with nothing to read, so the dialog has to treat
  // blank text as no name.
  entries.append({QStringLiteral("lease-collision"),
                  QStringLiteral("taking-over-unnamed"),
                  [] { return buildLeaseDialog(true, QStringLiteral("  ")); },
                  {}});
  entries.append(
      {QStringLiteral("read-only-banner"), QStringLiteral("wide"), [] { return buildBanner(false, 900); }, {}});
  entries.append({QStringLiteral("read-only-banner"),
                  QStringLiteral("narrow-taking-back"),
                  [] { return buildBanner(true, 420); },
                  {}});
  entries.append({QStringLiteral("read-only-banner"),
                  QStringLiteral("another-account"),
                  [] { return buildAnotherAccountsBanner(false); },
                  {}});
  entries.append({QStringLiteral("read-only-banner"),
                  QStringLiteral("another-account-saving-copy"),
                  [] { return buildAnotherAccountsBanner(true); },
                  {}});
  entries.append({QStringLiteral("read-only-banner"),
                  QStringLiteral("owner-unknown"),
                  [] { return buildAnotherAccountsBanner(false, true); },
                  {}});
  // Sets ownerUnknown as well, since the unanswered case is a variant of the unknown one and not a
  // replacement for it.
  entries.append({QStringLiteral("read-only-banner"),
                  QStringLiteral("owner-unanswered"),
                  [] { return buildAnotherAccountsBanner(false, true, true); },
                  {}});
}

// The flag's value is not read here; it exists so that its initialiser adds the section at
// start-up.
const bool editorSupportRegistered = DesignGallery::addSection(QStringLiteral("47-editor-support"), &addEditorSupport);

}  // namespace
}  // namespace vorn
