// Runs one storage operation in a process of its own for the storage tests:
//   lock <bundle>                         takes the bundle lock, prints "locked", holds it until stdin closes
//   save <bundle> <document file> <step>  saves the document bytes and kills itself at save step <step>
//                                         (0 temp created ... 5 folder synced, 6 listing written,
//                                         10 ... 15 the same steps of the listing; -1 never)
//   saveproject <bundle> <revision> <step>  as an editor saves: takes the lock and writes the sample
//                                         project named "r<revision>", killed at <step> as above
//   libraryadd <count> <prefix>           adds <count> text items named "<prefix><n>" to the media
//                                         library ($VORN_LIBRARY_ROOT_FOR_TESTS), one update each
#include "storage/BundleFiles.h"
#include "storage/BundleLock.h"
#include "storage/LibrarySnapshot.h"
#include "storage/ProjectDocumentIO.h"

#include <QDateTime>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <unistd.h>

using namespace vorn;

namespace {

int stepIndex(const BundleFiles::SaveProgress& progress) {
  if (progress.step == BundleFiles::Step::listingWritten) return 6;
  if (progress.step == BundleFiles::Step::listingStep) return 10 + static_cast<int>(progress.documentStep);
  return static_cast<int>(progress.documentStep);
}

BundleFiles::SaveObserver killingAt(int killStep) {
  return [killStep](const BundleFiles::SaveProgress& progress) {
    if (stepIndex(progress) == killStep) ::kill(::getpid(), SIGKILL);
  };
}

int holdLock(const QString& bundle) {
  try {
    auto lock = BundleLock::acquire(bundle);
    std::cout << "locked " << ::getpid() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    lock->release();
    return 0;
  } catch (const std::exception& e) {
    std::cout << "failed " << e.what() << std::endl;
    return 1;
  }
}

int save(const QString& bundle, const QString& documentFile, int killStep) {
  QFile file(documentFile);
  if (!file.open(QIODevice::ReadOnly)) return 2;
  const QByteArray document = file.readAll();
  ProjectListingMetadata listing;
  listing.id = QUuid::fromString(QStringLiteral("6E1F2A43-1B8C-4D2E-9F00-0A1B2C3D4E5F"));
  listing.name = QStringLiteral("Crash");
  listing.shortID = QStringLiteral("C-0001");
  listing.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
  listing.modifiedAt = listing.createdAt;
  listing.tone = Project::ProjectTone::vorn;
  listing.resolution = ProjectResolution{1920, 1080};
  try {
    BundleFiles::writeDocument(bundle, document, listing, killingAt(killStep));
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
  return 0;
}

int saveProject(const QString& bundle, int revision, int killStep) {
  Project project;
  project.id = QUuid::fromString(QStringLiteral("6E1F2A43-1B8C-4D2E-9F00-0A1B2C3D4E5F"));
  project.name = QStringLiteral("r%1").arg(revision);
  project.shortID = QStringLiteral("K-0001");
  project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
  project.modifiedAt = project.createdAt.addSecs(revision);
  try {
    auto lock = BundleLock::acquire(bundle);
    ProjectDocumentIO::write(project, bundle, killingAt(killStep));
    lock->release();
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
  return 0;
}

}  // namespace

int addLibraryItems(int count, const QString& prefix) {
  for (int n = 0; n < count; ++n) {
    LibrarySnapshot::update(QString(), [&](LibrarySnapshot& snapshot) {
      LibraryItem item;
      item.id = QUuid::createUuid();
      item.kind = LibraryItem::Kind::text;
      item.name = prefix + QString::number(n);
      item.addedAt = QDateTime::currentDateTimeUtc();
      snapshot.items.append(item);
    });
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "lock") return holdLock(QString::fromLocal8Bit(argv[2]));
  if (argc >= 5 && std::string(argv[1]) == "save") {
    return save(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]));
  }
  if (argc >= 4 && std::string(argv[1]) == "libraryadd") {
    return addLibraryItems(std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]));
  }
  if (argc >= 5 && std::string(argv[1]) == "saveproject") {
    return saveProject(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
  }
  std::cerr << "usage: lock <bundle> | save <bundle> <document file> <step> | saveproject <bundle> <revision> <step>"
            << std::endl;
  return 64;
}
