/*
 * Checks the cloud storage panel from outside: a probe builds and shows a real panel from a
 * project list, the account's used bytes and an optional limit, and the tests then find its
 * children by object name. Rows and remove buttons carry the project's id in their names, which
 * ties a project to its widgets. A click on a remove button comes back through a callback that the
 * probe records. The last test paints a panel inside a window and saves the picture to disk.
 */
#include "cloud/views/CloudStoragePanel.h"
#include "cloud/views/QuotaMeterBar.h"
#include "design/controls/ActionButton.h"
#include "design/controls/GlyphButton.h"
#include "design/tokens/Palette.h"

#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

using VornFoundation::ActionButton;
using VornFoundation::ActionButtonRole;
using VornFoundation::GlyphButton;
using VornFoundation::GlyphButtonRole;

// Decimal gigabyte, because the panel's texts count in powers of ten: 3 * kGB must read as 3 GB.
constexpr qint64 kGB = 1000LL * 1000 * 1000;

// n is written into the id as one digit, so it must stay within 0 to 9: with 10 the first group
// would have nine characters and QUuid::fromString would return a null id. Two projects in one
// panel need different n, as rows are looked up by id.
CloudProjectDTO cloudProject(int n, qint64 bytes, bool uploaded = true, QString name = {}) {
  CloudProjectDTO dto;
  dto.id = QUuid::fromString(QStringLiteral("0000000%1-aaaa-4aaa-8aaa-aaaaaaaaaaaa").arg(n));
  dto.name = name.isEmpty() ? QStringLiteral("Project %1").arg(n) : name;
  dto.bytesUsed = bytes;
  // A project without a head revision is how these tests describe space that was reserved but
  // never received its upload.
  if (uploaded) dto.headRevisionId = QUuid::fromString(QStringLiteral("0000000%1-bbbb-4bbb-8bbb-bbbbbbbbbbbb").arg(n));
  return dto;
}

// Object names carry the id in upper case without braces, whereas QUuid prints lower case. Name
// lookup is case-sensitive, so without toUpper the rows and buttons would not be found.
QString idText(const CloudProjectDTO& dto) { return dto.id.toString(QUuid::WithoutBraces).toUpper(); }

// Owns a shown panel and records what its callbacks report. The callbacks capture this, so a probe
// has to stay at the address where it was built.
struct PanelProbe {
  std::unique_ptr<CloudStoragePanel> panel;
  QList<CloudProjectDTO> removed;
  int plans = 0;

  PanelProbe(QList<CloudProjectDTO> projects, qint64 used, std::optional<std::int64_t> limit) {
    CloudStoragePanelOptions options;
    options.remoteProjects = std::move(projects);
    options.accountBytesUsed = used;
    options.storageLimitBytes = limit;
    options.onDeleteFromCloud = [this](const CloudProjectDTO& dto) { removed.append(dto); };
    options.onViewPlans = [this] { ++plans; };
    panel = std::make_unique<CloudStoragePanel>(std::move(options));
    panel->show();
  }
  QLabel* label(const char* name) const { return panel->findChild<QLabel*>(QString::fromLatin1(name)); }
  // A missing label and one without text both give an empty string, so a table case can expect
  // nothing with an empty entry.
  QString text(const char* name) const { return label(name) ? label(name)->text() : QString(); }
  QColor color(const char* name) const { return label(name)->palette().color(QPalette::WindowText); }
  ActionButton* plansButton() const {
    return panel->findChild<ActionButton*>(QStringLiteral("cloud-storage-panel-view-plans-button"));
  }
  // Lists the rows' project names in child order, which the tests take as top to bottom. Parts of
  // a row, such as its name and size labels, share the row prefix; asking for a GlyphButton below
  // them leaves just the rows. The name comes from accessibleName, as the visible text may be cut.
  QStringList rowNames() const {
    QStringList names;
    for (QWidget* row : panel->findChildren<QWidget*>()) {
      if (row->objectName().startsWith(QStringLiteral("cloud-storage-panel-row-")) &&
          row->findChild<GlyphButton*>())
        names.append(row->findChild<QWidget*>(QStringLiteral("cloud-storage-panel-row-name"))->accessibleName());
    }
    return names;
  }
  GlyphButton* removeButton(const CloudProjectDTO& dto) const {
    return panel->findChild<GlyphButton*>(QStringLiteral("cloud-storage-panel-delete-from-cloud-") + idText(dto));
  }
};

// Walks through what limit and usage decide. No limit gives the unavailable note and no plans
// button, a limit of 0 or -1 drops the meter, and a positive limit shows it.
TEST(CloudStoragePanel, EachSituationShowsItsSummaryBodyAndFooter) {
  struct Case {
    const char* name;
    QList<CloudProjectDTO> projects;
    qint64 used;
    std::optional<std::int64_t> limit;
    QString usage;  // empty: none
    bool meter;
    bool over;
    QString heading;  // empty: the empty-state text
    QString empty;
    std::optional<ActionButtonRole> plans;
    QString footerNote;
    QString freeSpace;
  };
  const QString noProjects = QStringLiteral(
      "No projects are in the cloud yet. Open a project's card menu and choose \u201CMove to Cloud\u201D to keep a "
      "copy on the server.");
  const QString noStorage = QStringLiteral(
      "Your plan reports no cloud storage. Plans that include it keep a copy of your projects on the server, so they "
      "survive this computer.");
  const QString unavailable = QStringLiteral("Storage limit unavailable from the server");
  // The two projects add up to 3 GB, yet some cases below pass 12 GB or 10 GB as the account's
  // usage. The over state therefore has to come from the account figure and not from the sum of
  // the rows.
  const QList<CloudProjectDTO> two = {cloudProject(1, 2 * kGB), cloudProject(2, 1 * kGB)};
  // The boundary belongs to the over side: 10 GB of 10 GB is already over. Free space is limit
  // minus usage but not below zero, so 10 - 3 gives 7 GB free and 10 - 12 gives 0 KB free.
  const QList<Case> cases = {
      {"no limit, nothing used", {}, 0, std::nullopt, {}, false, false, {}, noProjects, {}, unavailable, {}},
      {"no limit, projects", two, 3 * kGB, std::nullopt, QStringLiteral("3 GB used"), false, false,
       QStringLiteral("Projects in the cloud"), {}, {}, unavailable, {}},
      {"no storage, nothing left", {}, 0, 0, {}, false, false, {}, noStorage, ActionButtonRole::primary, {}, {}},
      {"no storage, projects left", two, 3 * kGB, -1, QStringLiteral("3 GB used"), false, false,
       QStringLiteral("Projects in the cloud"), {}, ActionButtonRole::primary, {}, {}},
      {"under the limit", two, 3 * kGB, 10 * kGB, QStringLiteral("3 GB of 10 GB"), true, false,
       QStringLiteral("Projects in the cloud"), {}, ActionButtonRole::secondary, {}, QStringLiteral("7 GB free")},
      {"under the limit, nothing used", {}, 0, 10 * kGB, QStringLiteral("0 KB of 10 GB"), true, false, {}, noProjects,
       ActionButtonRole::secondary, {}, QStringLiteral("10 GB free")},
      {"over the limit", two, 12 * kGB, 10 * kGB, QStringLiteral("12 GB of 10 GB"), true, true,
       QStringLiteral("Delete a project to free space"), {}, ActionButtonRole::primary, {}, QStringLiteral("0 KB free")},
      {"exactly at the limit", two, 10 * kGB, 10 * kGB, QStringLiteral("10 GB of 10 GB"), true, true,
       QStringLiteral("Delete a project to free space"), {}, ActionButtonRole::primary, {}, QStringLiteral("0 KB free")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanelProbe probe(c.projects, c.used, c.limit);
    EXPECT_EQ(probe.panel->width(), CloudStoragePanel::kWidth);
    EXPECT_EQ(probe.panel->objectName(), QStringLiteral("cloud-storage-panel-content"));
    EXPECT_EQ(probe.text("cloud-storage-panel-usage"), c.usage);
    if (!c.usage.isEmpty()) {
      EXPECT_EQ(probe.color("cloud-storage-panel-usage"), c.over ? Palette::warning() : Palette::textSecondary());
    }
    auto* meter = probe.panel->findChild<QuotaMeterBar*>();
    ASSERT_EQ(meter != nullptr, c.meter);
    if (meter) {
      EXPECT_EQ(meter->options().isOver, c.over);
      // The fraction is passed on uncut: 12 GB of 10 GB must arrive as 1.2.
      EXPECT_DOUBLE_EQ(meter->options().usedFraction, double(c.used) / double(*c.limit));
      EXPECT_EQ(meter->options().incomingFraction, 0.0);
    }
    EXPECT_EQ(probe.panel->findChild<QWidget*>(QStringLiteral("cloud-storage-panel-sync-paused")) != nullptr, c.over);
    EXPECT_EQ(probe.text("cloud-storage-panel-heading"), c.heading);
    EXPECT_EQ(probe.text("cloud-storage-panel-empty"), c.empty);
    ASSERT_EQ(probe.plansButton() != nullptr, c.plans.has_value());
    if (c.plans) {
      EXPECT_EQ(probe.plansButton()->options().role, *c.plans);
    }
    EXPECT_EQ(probe.text("cloud-storage-panel-limit-unavailable"), c.footerNote);
    EXPECT_EQ(probe.text("cloud-storage-panel-free-space"), c.freeSpace);
    if (!c.freeSpace.isEmpty()) {
      EXPECT_EQ(probe.color("cloud-storage-panel-free-space"), c.over ? Palette::warning() : Palette::textSecondary());
    }
    // Every row's icon is amber exactly when the account is over (all of these rows finished uploading).
    for (const CloudProjectDTO& dto : c.projects) {
      QWidget* row = probe.panel->findChild<QWidget*>(QStringLiteral("cloud-storage-panel-row-") + idText(dto));
      ASSERT_NE(row, nullptr);
      const QWidget* icon = row->findChild<QWidget*>(QStringLiteral("cloud-storage-panel-row-icon"));
      // The icon is painted alone onto a transparent image. DrawChildren without
      // DrawWindowBackground keeps the window's background out, so opaque pixels belong to the
      // icon.
      QImage picture(icon->size(), QImage::Format_ARGB32_Premultiplied);
      picture.fill(Qt::transparent);
      const_cast<QWidget*>(icon)->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
      // Searches the most opaque pixel, because the softened edges of the symbol carry a weaker
      // colour. Amber has far more red than blue, while a grey has them nearly equal, so the
      // difference tells the two apart without fixing an exact shade.
      QColor strongest(Qt::transparent);
      for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
          if (picture.pixelColor(x, y).alpha() > strongest.alpha()) strongest = picture.pixelColor(x, y);
      EXPECT_EQ(strongest.red() - strongest.blue() > 60, c.over) << dto.name.toStdString();
    }
  }
}

// Sizes 5, 40, 900, 40 and -12 must come out as projects 3, 2, 4, 1, 5. Projects 2 and 4 tie at 40
// and keep the order in which they were passed, so the sort has to be stable.
TEST(CloudStoragePanel, RowsAreLargestFirstKeepingTheServiceOrderForTies) {
  const CloudProjectDTO small = cloudProject(1, 5);
  const CloudProjectDTO tieA = cloudProject(2, 40);
  const CloudProjectDTO big = cloudProject(3, 900);
  const CloudProjectDTO tieB = cloudProject(4, 40);
  const CloudProjectDTO negative = cloudProject(5, -12);
  PanelProbe probe({small, tieA, big, tieB, negative}, 0, std::nullopt);
  EXPECT_EQ(probe.rowNames(), (QStringList{QStringLiteral("Project 3"), QStringLiteral("Project 2"),
                                           QStringLiteral("Project 4"), QStringLiteral("Project 1"),
                                           QStringLiteral("Project 5")}));
  QWidget* row = probe.panel->findChild<QWidget*>(QStringLiteral("cloud-storage-panel-row-") + idText(negative));
  EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("cloud-storage-panel-row-size"))->text(), QStringLiteral("0 KB"));
  // Only the rows themselves count towards the usage summary: no limit and nothing used shows none.
  EXPECT_EQ(probe.label("cloud-storage-panel-usage"), nullptr);
}

TEST(CloudStoragePanel, AReservationSaysItsUploadNeverFinished) {
  const CloudProjectDTO reserved = cloudProject(1, 3 * kGB, false, QStringLiteral("Harbour"));
  const CloudProjectDTO uploaded = cloudProject(2, kGB, true, QStringLiteral("Dunes"));
  PanelProbe probe({reserved, uploaded}, 4 * kGB, 10 * kGB);
  QWidget* reservedRow = probe.panel->findChild<QWidget*>(QStringLiteral("cloud-storage-panel-row-") + idText(reserved));
  QWidget* uploadedRow = probe.panel->findChild<QWidget*>(QStringLiteral("cloud-storage-panel-row-") + idText(uploaded));
  ASSERT_NE(reservedRow->findChild<QLabel*>(QStringLiteral("cloud-storage-panel-row-unfinished")), nullptr);
  EXPECT_EQ(uploadedRow->findChild<QLabel*>(QStringLiteral("cloud-storage-panel-row-unfinished")), nullptr);
  EXPECT_EQ(reservedRow->findChild<QLabel*>(QStringLiteral("cloud-storage-panel-row-size"))->text(),
            QStringLiteral("3 GB"));
  GlyphButton* freeSpace = probe.removeButton(reserved);
  ASSERT_NE(freeSpace, nullptr);
  EXPECT_EQ(freeSpace->options().systemImage, QStringLiteral("xmark.icloud"));
  EXPECT_EQ(freeSpace->options().accessibilityLabel, QStringLiteral("Free the space reserved for Harbour"));
  EXPECT_EQ(freeSpace->toolTip(), QStringLiteral("Free the reserved space"));
  EXPECT_EQ(probe.removeButton(uploaded)->options().accessibilityLabel, QStringLiteral("Remove Dunes from cloud"));
  EXPECT_EQ(probe.removeButton(uploaded)->toolTip(), QStringLiteral("Remove from Cloud"));

  // A click reports that row's project once and changes nothing in the panel.
  QTest::mouseClick(freeSpace, Qt::LeftButton, {}, freeSpace->rect().center());
  ASSERT_EQ(probe.removed.size(), 1);
  EXPECT_EQ(probe.removed.first(), reserved);
  EXPECT_EQ(probe.rowNames().size(), 2);
}

// The pointer enters the row, not the button, and the button changes role with it. sendEvent
// delivers at once, so the role can be read directly afterwards and no real cursor is involved.
TEST(CloudStoragePanel, HoverTurnsTheRemoveButtonDestructive) {
  const CloudProjectDTO project = cloudProject(1, kGB);
  PanelProbe probe({project}, kGB, 10 * kGB);
  QWidget* row = probe.panel->findChild<QWidget*>(QStringLiteral("cloud-storage-panel-row-") + idText(project));
  GlyphButton* remove = probe.removeButton(project);
  EXPECT_EQ(remove->options().role, GlyphButtonRole::standard);
  QHoverEvent enter(QEvent::HoverEnter, QPointF(5, 5), QPointF(5, 5), QPointF(-1, -1));
  QCoreApplication::sendEvent(row, &enter);
  EXPECT_EQ(remove->options().role, GlyphButtonRole::destructive);
  QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), QPointF(5, 5));
  QCoreApplication::sendEvent(row, &leave);
  EXPECT_EQ(remove->options().role, GlyphButtonRole::standard);
}

TEST(CloudStoragePanel, TheListStopsGrowingAt260Points) {
  QList<CloudProjectDTO> many;
  // Nine is the largest count cloudProject can number with one digit. The 300-character names
  // force the cut that is checked further down.
  for (int n = 1; n <= 9; ++n) many.append(cloudProject(n, n * kGB, true, QString(300, QLatin1Char('x'))));
  PanelProbe crowded(many, 0, std::nullopt);
  auto* list = crowded.panel->findChild<QScrollArea*>(QStringLiteral("cloud-storage-panel-list"));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->height(), CloudStoragePanel::kListMaxHeight);
  // The content has to be taller than the cap; otherwise the height above could match without the
  // cap doing anything.
  EXPECT_GT(list->widget()->sizeHint().height(), CloudStoragePanel::kListMaxHeight);
  // A long name is cut and the size and button stay inside the card.
  GlyphButton* remove = crowded.removeButton(many.first());
  // Maps the button's right edge into panel coordinates. The first project is the smallest, so its
  // row comes last and may be scrolled out of view, but just x matters here.
  EXPECT_LE(remove->mapTo(crowded.panel.get(), QPoint(remove->width(), 0)).x(), CloudStoragePanel::kWidth);

  PanelProbe few({cloudProject(1, kGB)}, 0, std::nullopt);
  auto* shortList = few.panel->findChild<QScrollArea*>(QStringLiteral("cloud-storage-panel-list"));
  EXPECT_LT(shortList->height(), 60);
}

TEST(CloudStoragePanel, OverQuotaPicture) {
  QWidget window;
  window.resize(520, 420);
  CloudStoragePanelOptions options;
  options.remoteProjects = {cloudProject(1, 6 * kGB, true, QStringLiteral("Harbour at dusk")),
                            cloudProject(2, 3 * kGB, false, QStringLiteral("Interview selects")),
                            cloudProject(3, 2 * kGB, true, QStringLiteral("Dunes"))};
  // 6 + 3 + 2 GB, one more than the limit, so the picture shows the over state with a reserved row
  // in it.
  options.accountBytesUsed = 11 * kGB;
  options.storageLimitBytes = 10 * kGB;
  // The window is the parent and deletes the panel; no other owner may free it.
  auto* panel = new CloudStoragePanel(std::move(options), &window);
  panel->move(30, 20);
  window.show();
  const QImage picture = panel->grab().toImage();
  ASSERT_FALSE(picture.isNull());
  // The card is drawn: its corner pixel inside the border is the recessed surface, not a blank.
  EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() - 3).rgb(), Palette::surface().rgb());
  const QString folder = QDir::current().absoluteFilePath(QStringLiteral("artefacts"));
  // mkpath also succeeds when the folder exists, so repeated runs work and overwrite the earlier
  // picture. The folder lies below the directory the test is started from.
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_TRUE(picture.save(folder + QStringLiteral("/cloud-storage-panel-over-quota.png")));
}

}  // namespace
}  // namespace vorn
