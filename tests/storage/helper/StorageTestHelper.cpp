// Runs one storage operation in a process of its own for the storage tests:
//   lock <bundle>                         takes the bundle lock, prints "locked", holds it until stdin closes
//   save <bundle> <document file> <step>  saves the document bytes and kills itself at save step <step>
//                                         (0 temp created ... 5 folder synced, 6 listing written; -1 never)
#include "storage/BundleFiles.h"
#include "storage/BundleLock.h"

#include <QFile>
#include <QDateTime>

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
  return static_cast<int>(progress.documentStep);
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
    BundleFiles::writeDocument(bundle, document, listing, [&](const BundleFiles::SaveProgress& progress) {
      if (stepIndex(progress) == killStep) ::kill(::getpid(), SIGKILL);
    });
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "lock") return holdLock(QString::fromLocal8Bit(argv[2]));
  if (argc >= 5 && std::string(argv[1]) == "save") {
    return save(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]));
  }
  std::cerr << "usage: lock <bundle> | save <bundle> <document file> <step>" << std::endl;
  return 64;
}
