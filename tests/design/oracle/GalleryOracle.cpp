#include "oracle/GalleryOracle.h"

#include "design/tokens/Palette.h"
#include "media/HardwareProfile.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace vorn::DesignGallery {
namespace {

// entries.txt: a line with the file name, then the entry's properties each indented by two spaces.
QHash<QString, QStringList> readProperties(const QString& path) {
  QHash<QString, QStringList> properties;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return properties;
  QString current;
  for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
    if (line.startsWith(QStringLiteral("  "))) {
      properties[current].append(line.mid(2));
    } else {
      current = line;
      properties.insert(current, {});
    }
  }
  return properties;
}

void writeProperties(const QString& path, const QList<Rendering>& renderings) {
  QString text;
  for (const Rendering& rendering : renderings) {
    text += rendering.fileName + u'\n';
    for (const QString& line : rendering.properties) text += QStringLiteral("  ") + line + u'\n';
  }
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(text.toUtf8());
}

// How a picture differs from its reference, with room for how another machine may rasterise glyphs and edges but
// not for a recoloured, missing, added or different part: the picture is cut into 8-by-8 cells and fails when the
// mean of a channel over any cell moves by more than 24 (of 255). Glyphs drawn without hinting instead of with it
// move a cell by up to 18 (the project list's titles); one added letter of body text moves its cell by 28, and a
// recoloured tile by 38.
struct PictureDifference {
  static constexpr int kCell = 8;
  static constexpr double kMostCellChange = 24;
  bool sameSize = true;
  double worstCellChange = 0;
  QPoint worstCell;
  bool acceptable() const { return sameSize && worstCellChange <= kMostCellChange; }
};

PictureDifference compare(const QImage& picture, const QImage& reference, QImage* marked) {
  PictureDifference difference;
  if (picture.size() != reference.size()) {
    difference.sameSize = false;
    return difference;
  }
  const QImage a = picture.convertToFormat(QImage::Format_ARGB32);
  const QImage b = reference.convertToFormat(QImage::Format_ARGB32);
  *marked = a;
  constexpr int kCell = PictureDifference::kCell;
  const int columns = (a.width() + kCell - 1) / kCell;
  const int rows = (a.height() + kCell - 1) / kCell;
  // Per cell, the summed change of each channel, and how many pixels the cell has (fewer at the right and bottom).
  QList<std::array<int, 4>> sums(columns * rows, {0, 0, 0, 0});
  QList<int> counts(columns * rows, 0);
  for (int y = 0; y < a.height(); ++y) {
    const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      const int index = (y / kCell) * columns + x / kCell;
      std::array<int, 4>& sum = sums[index];
      sum[0] += qRed(p[x]) - qRed(q[x]);
      sum[1] += qGreen(p[x]) - qGreen(q[x]);
      sum[2] += qBlue(p[x]) - qBlue(q[x]);
      sum[3] += qAlpha(p[x]) - qAlpha(q[x]);
      ++counts[index];
      if (p[x] != q[x]) marked->setPixel(x, y, qRgb(255, 0, 255));
    }
  }
  for (int index = 0; index < sums.size(); ++index) {
    for (int channel : sums[index]) {
      const double change = std::abs(channel) / double(counts[index]);
      if (change <= difference.worstCellChange) continue;
      difference.worstCellChange = change;
      difference.worstCell = QPoint((index % columns) * kCell, (index / columns) * kCell);
    }
  }
  return difference;
}

// The folder for the pictures of this run's failures, made at the first: a folder of the run's own, so two runs at
// once (two clones on one machine) do not write over each other's pictures. It stays after the run, to be looked at.
QString differencesFolder() {
  static const QString folder = [] {
    QTemporaryDir made(QDir::temp().filePath(QStringLiteral("vorn-gallery-differences-XXXXXX")));
    made.setAutoRemove(false);
    return made.isValid() ? made.path() : QString();
  }();
  return folder;
}

// Renders `entry` at one device pixel per logical pixel, as `design_gallery` does by default, and compares it
// with its reference picture, or writes the picture when the references are being updated.
void checkReferencePicture(const Entry& entry, const QString& folder, const QString& file) {
  const Rendering rendering = render(entry, 1.0);
  const QString referencePath = folder + u'/' + file;
  if (updatingReferences()) {
    // The smallest file: the pictures are kept in the repository.
    EXPECT_TRUE(rendering.image.save(referencePath, "PNG", 0)) << referencePath.toStdString();
    return;
  }
  const QImage reference(referencePath);
  ASSERT_FALSE(reference.isNull()) << referencePath.toStdString();
  QImage marked;
  const PictureDifference difference = compare(rendering.image, reference, &marked);
  if (difference.acceptable()) return;
  const QString failures = differencesFolder();
  if (!failures.isEmpty()) {
    rendering.image.save(failures + u'/' + file);
    if (!marked.isNull()) marked.save(failures + QStringLiteral("/marked-") + file);
  }
  const QString how = !difference.sameSize ? QStringLiteral("another size")
                                           : QStringLiteral("the cell at %1, %2 changed by %3")
                                                 .arg(difference.worstCell.x())
                                                 .arg(difference.worstCell.y())
                                                 .arg(difference.worstCellChange, 0, 'f', 1);
  ADD_FAILURE() << file.toStdString() << " differs from its reference: " << how.toStdString()
                << "; the picture and its differing pixels (magenta) are in " << failures.toStdString();
}

}  // namespace

bool updatingReferences() { return qEnvironmentVariableIsSet("VORN_UPDATE_REFERENCE_IMAGES"); }

void checkEntries(const QList<Entry>& entries, const References& references, QSet<QString>& names) {
  const QString propertiesFile = references.folder + QStringLiteral("/entries.txt");
  const QRgb ground = Palette::panel().rgba();
  const QHash<QString, QStringList> expected =
      updatingReferences() ? QHash<QString, QStringList>() : readProperties(propertiesFile);
  ASSERT_TRUE(updatingReferences() || !expected.isEmpty()) << "no entries in " << propertiesFile.toStdString();
  const QStringList pictures = QDir(references.folder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
  EXPECT_GE(pictures.size(), references.leastPictures) << "reference pictures in " << references.folder.toStdString();
  QList<Rendering> renderings;
  for (const Entry& entry : entries) {
    Rendering rendering = render(entry, 2.0);
    const std::string label = (entry.control + u' ' + entry.state).toStdString();
    EXPECT_TRUE(rendering.fileName.endsWith(QStringLiteral("--") + entry.state + QStringLiteral(".png"))) << label;
    EXPECT_FALSE(rendering.fileName.startsWith(QStringLiteral("--"))) << label << ": unnamed control";
    EXPECT_FALSE(names.contains(rendering.fileName)) << rendering.fileName.toStdString();
    names.insert(rendering.fileName);
    ASSERT_GE(rendering.image.width(), 20) << label;
    ASSERT_GE(rendering.image.height(), 20) << label;
    EXPECT_EQ(rendering.image.width() % 2, 0) << label << ": drawn at twice the logical size";
    int differing = 0;
    for (int y = 0; y < rendering.image.height(); y += 2) {
      for (int x = 0; x < rendering.image.width(); x += 2) differing += rendering.image.pixel(x, y) != ground;
    }
    EXPECT_GT(differing, 10) << label << " is blank";
    if (!updatingReferences() && !references.passingPhaseEntries.contains(rendering.fileName)) {
      const auto found = expected.constFind(rendering.fileName);
      if (found == expected.constEnd()) {
        ADD_FAILURE() << rendering.fileName.toStdString() << " is not in " << propertiesFile.toStdString();
      } else {
        EXPECT_EQ(rendering.properties.join(u'\n').toStdString(), found->join(u'\n').toStdString())
            << rendering.fileName.toStdString() << " shows something else than " << propertiesFile.toStdString()
            << " says";
      }
    }
    if (pictures.contains(rendering.fileName)) checkReferencePicture(entry, references.folder, rendering.fileName);
    rendering.image = QImage();
    renderings.append(rendering);
  }
  for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
    EXPECT_TRUE(names.contains(it.key())) << it.key().toStdString() << " is no longer an entry of the gallery";
  }
  for (const QString& picture : pictures) {
    EXPECT_TRUE(names.contains(picture)) << picture.toStdString() << " is a reference of no entry of the gallery";
  }
  if (updatingReferences()) writeProperties(propertiesFile, renderings);
}

SettledEffects::SettledEffects() { HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::critical); }

SettledEffects::~SettledEffects() { HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal); }

}  // namespace vorn::DesignGallery
