#include "mediasupport/OpenedFiles.h"
#include "mediasupport/TestDrawing.h"
#include "mediasupport/TestPicture.h"
#include "platform/image/PictureReader.h"
#include "platform/image/SvgDrawing.h"
#include "platform/media/MediaReadability.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QFileInfo>
#include <QIODevice>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace vorn {
namespace {

// The picture a drawing of `size` shows is the drawing's own alone: its grey field, its green data: picture where it
// lies, and nowhere the colour of the picture it names outside itself.
void expectOnlyWhatTheDrawingHolds(const QImage& picture, QSize size) {
  ASSERT_FALSE(picture.isNull());
  ASSERT_EQ(picture.size(), size);
  EXPECT_EQ(test::pixelsOfTheOutsideColour(picture), 0);
  const QRect held = test::heldPictureRect(size);
  EXPECT_EQ(picture.pixel(held.center()) | 0xFF000000u, test::kHeldGreen) << "the drawing's own data: picture";
  EXPECT_EQ(picture.pixel(size.width() * 3 / 4, size.height() * 3 / 4) | 0xFF000000u, test::kDrawingGrey);
}

// A drawing that names a picture, another drawing or a style sheet outside itself, in every way SVG, CSS and XML have
// (an <image> by its path, absolute or relative, or its file: address; a <use>; an xml-stylesheet instruction, an
// @import, a url(); an external entity; a data: drawing that names the picture; a default the DTD gives; an .svgz),
// is a picture the import's check passes and every reader reads, at its own size and smaller, as it holds itself:
// its field and its green data: picture, nowhere the outside picture's colour, and not one of the outside files
// opened by anything. Qt's reader drew the picture an <image> names by its path over the whole field, read the style
// sheet an instruction names, and a data: drawing's picture in turn.
TEST(SvgDrawing, ADrawingReadsNothingItNamesOutsideItself) {
  test::TempDir dir;
  const QSize size(160, 120);
  const test::OutsideFiles outside = test::writeOutsideFiles(dir.path(QStringLiteral("outside")));
  const QString drawings = dir.path(QStringLiteral("drawings"));
  test::OpenedFiles opens({outside.folder});
  ASSERT_TRUE(opens.watching());
  for (const test::NamedFile& drawing : test::drawingsNamingOutside(outside, drawings, size)) {
    SCOPED_TRACE(drawing.name);
    const QString path = dir.write(QStringLiteral("drawings/") + drawing.fileName, drawing.bytes);
    EXPECT_EQ(MediaReadability::problem(path, MediaReadability::Expected::picture), std::nullopt);
    PictureReader reader(path);
    EXPECT_TRUE(reader.isPicture());
    EXPECT_EQ(reader.size(), size);
    EXPECT_TRUE(reader.holdsWholePicture()) << reader.errorString().toStdString();
    expectOnlyWhatTheDrawingHolds(reader.read(), size);
    PictureReader smaller(path);
    smaller.setScaledSize(size / 2);
    expectOnlyWhatTheDrawingHolds(smaller.read(), size / 2);
    EXPECT_EQ(opens.opened(), QStringList());
  }
}

// A drawing of a grey field with a rect of class "mark" over its left half, `style` after the field and `markStyle`
// as the mark's style attribute.
QByteArray drawingWithMark(const QString& style, const QString& markStyle = {}) {
  return (QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"48\">"
                         "<rect width=\"64\" height=\"48\" fill=\"#808080\"/>%1"
                         "<rect class=\"mark\" width=\"32\" height=\"48\"%2/></svg>")
              .arg(style,
                   markStyle.isEmpty() ? QString() : QStringLiteral(" style=\"%1\"").arg(markStyle.toHtmlEscaped())))
      .toUtf8();
}

QString styleElement(const QString& css) {
  return QStringLiteral("<style>") + css.toHtmlEscaped() + QStringLiteral("</style>");
}

// The mark's colour in the drawing read from `path`, at its own size.
QRgb markColour(const QString& path) {
  PictureReader reader(path);
  const QImage picture = reader.read();
  if (picture.isNull()) return 0;
  return picture.pixel(16, 24) | 0xFF000000u;
}

// CSS that holds a backslash draws as a browser draws it: a font's name escaped as design tools write a name in
// another script, a comment naming a Windows path, a value, a class name and a gradient's url() spelled through
// escapes, in the style sheet and in the style attribute, each paints the mark red; the escaped name reaches Qt as the
// characters it stands for, which its own reader would read with a space after each. The whole sheet or attribute was
// left out wherever it held a backslash, and the mark was drawn black.
TEST(SvgDrawing, CssHoldingEscapesIsDrawnAsWritten) {
  test::TempDir dir;
  const QString font = QStringLiteral("'\\5FAE \\8F6F\\96C5\\9ED1'");
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"a font named through escapes, in the sheet",
       drawingWithMark(styleElement(QStringLiteral(".mark { font-family: %1; fill: red }").arg(font)))},
      {"a Windows path in a comment, in the sheet",
       drawingWithMark(styleElement(QStringLiteral("/* exported from C:\\art\\logo.ai */ .mark { fill: red }")))},
      {"a class named through an escape", drawingWithMark(styleElement(QStringLiteral(".m\\61rk { fill: #f00 }")))},
      {"a gradient of the drawing named through an escape",
       drawingWithMark(QStringLiteral("<defs><linearGradient id=\"red\"><stop offset=\"0\" stop-color=\"red\"/>"
                                      "<stop offset=\"1\" stop-color=\"red\"/></linearGradient></defs>") +
                       styleElement(QStringLiteral(".mark { fill: url(#r\\65 d) }")))},
      {"a font named through escapes, in the attribute",
       drawingWithMark({}, QStringLiteral("font-family:%1;fill:red").arg(font))},
      {"a Windows path in a comment, in the attribute",
       drawingWithMark({}, QStringLiteral("/* C:\\art\\logo.ai */ fill: red"))},
      {"a value spelled through an escape", drawingWithMark({}, QStringLiteral("fill: \\72 ed"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.write(QStringLiteral("styled.svg"), c.bytes);
    EXPECT_EQ(MediaReadability::problem(path, MediaReadability::Expected::picture), std::nullopt);
    EXPECT_EQ(markColour(path), 0xFFFF0000u);
    QString error;
    const std::optional<QByteArray> contained = SvgDrawing::contained(c.bytes, error);
    ASSERT_TRUE(contained) << error.toStdString();
    if (c.bytes.contains("5FAE")) {
      EXPECT_TRUE(QString::fromUtf8(*contained).contains(QStringLiteral("'\u5FAE\u8F6F\u96C5\u9ED1'")))
          << contained->toStdString();
    }
  }
}

// However CSS spells an address or an import (through escapes, in capitals, as a string, inside image-set() or src(),
// in the sheet or the attribute), the drawing Qt is given names none of the outside files, none is opened, and the
// rest of the sheet is kept: the mark is red. A sheet or attribute with a backslash in it was left out whole.
TEST(SvgDrawing, CssNamesNothingOutsideHoweverItIsSpelled) {
  test::TempDir dir;
  const test::OutsideFiles outside = test::writeOutsideFiles(dir.path(QStringLiteral("outside")));
  const QString mark = QStringLiteral(".mark { fill: red }");
  const QString escapes[] = {
      QStringLiteral("@\\69mport url(\"%1\");").arg(outside.styleSheet),
      QStringLiteral("@\\49 MPORT '%1';").arg(outside.styleSheet),
      QStringLiteral("@import \"%1\" screen;").arg(outside.styleSheet),
      QStringLiteral("@import url(%1) { .mark { fill: blue } }").arg(outside.styleSheet),
      QStringLiteral("@import \"%1\" ( ] ; ) ;").arg(outside.styleSheet),
      QStringLiteral(".field { stroke: u\\72l(%1) }").arg(outside.picture),
      QStringLiteral(".field { stroke: \\75 rl(%1) }").arg(outside.picture),
      QStringLiteral(".field { stroke: \\55 \\52 \\4c (%1) }").arg(outside.picture),
      QStringLiteral(".field { stroke: u\\rl( \"%1\" ) }").arg(outside.picture),
      QStringLiteral(".field { stroke: url(%1\\)) }").arg(outside.picture),
      QStringLiteral(".field { stroke: image-set(\"%1\" 1x) }").arg(outside.picture),
      QStringLiteral(".field { stroke: \\73 rc(\"%1\") }").arg(outside.picture),
  };
  test::OpenedFiles opens({outside.folder});
  ASSERT_TRUE(opens.watching());
  for (const QString& hostile : escapes) {
    SCOPED_TRACE(hostile.toStdString());
    const QString attribute = hostile.startsWith(QLatin1Char('.'))
                                  ? hostile.section(QLatin1Char('{'), 1).chopped(1) + QStringLiteral("; fill: red")
                                  : QString();
    for (const QByteArray& bytes : {drawingWithMark(styleElement(hostile + QLatin1Char(' ') + mark)),
                                    drawingWithMark(styleElement(mark + QLatin1Char(' ') + hostile)),
                                    attribute.isEmpty() ? QByteArray() : drawingWithMark({}, attribute)}) {
      if (bytes.isEmpty()) continue;
      QString error;
      const std::optional<QByteArray> contained = SvgDrawing::contained(bytes, error);
      ASSERT_TRUE(contained) << error.toStdString();
      EXPECT_FALSE(contained->contains(QFileInfo(outside.styleSheet).fileName().toUtf8())) << contained->toStdString();
      EXPECT_FALSE(contained->contains(QFileInfo(outside.picture).fileName().toUtf8())) << contained->toStdString();
      const QString path = dir.write(QStringLiteral("hostile.svg"), bytes);
      EXPECT_EQ(markColour(path), 0xFFFF0000u) << contained->toStdString();
      EXPECT_EQ(opens.opened(), QStringList());
    }
  }
}

// A drawing that is not whole, or that has no bound, is refused by the import's check and by every reader: cut short,
// not well-formed, not an SVG, with more after its end, nested past the depth Qt draws by recursion, entities that
// expand without end or past the bound in all, a compressed drawing cut short. Qt's reader drew the drawing with more
// after its end, the one nested six hundred deep and the forty megabytes of text its entities made.
TEST(SvgDrawing, ADrawingThatIsBrokenOrUnboundedIsRefused) {
  test::TempDir dir;
  const QByteArray root = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"48\">";
  QByteArray nested = root;
  for (int i = 0; i < 600; ++i) nested += "<g>";
  nested += "<rect width=\"64\" height=\"48\" fill=\"#808080\"/>";
  for (int i = 0; i < 600; ++i) nested += "</g>";
  nested += "</svg>";
  QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"aaaaaaaaaa\">";
  for (char entity = 'b'; entity <= 'j'; ++entity) {
    laughs += QByteArray("<!ENTITY ") + entity + " \"" + QByteArray("&") + char(entity - 1) + ";";
    for (int i = 1; i < 10; ++i) laughs += QByteArray("&") + char(entity - 1) + ";";
    laughs += "\">";
  }
  laughs += "]>" + root + "<text>&j;</text></svg>";
  QByteArray widening =
      "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY w \"" + QByteArray(4000, 'w') + "\">]>" + root + "<text>";
  for (int i = 0; i < 10000; ++i) widening += "&w;";
  widening += "</text></svg>";
  const QByteArray whole = test::svgOfManyElements({64, 48}, 200);
  const struct {
    const char* name;
    QString fileName;
    QByteArray bytes;
  } cases[] = {
      {"cut short", QStringLiteral("short.svg"), test::svgOfManyElements({64, 48}, 200, false)},
      {"not well-formed", QStringLiteral("unclosed.svg"), root + "<rect width=\"64\" height=\"48\"></g></svg>"},
      {"an XML document of another kind", QStringLiteral("page.svg"),
       "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body/></html>"},
      {"text after the drawing", QStringLiteral("after.svg"), whole + "<rect/>"},
      {"nested six hundred deep", QStringLiteral("nested.svg"), nested},
      {"an entity that expands without end", QStringLiteral("laughs.svg"), laughs},
      {"entities that expand past the bound in all", QStringLiteral("widening.svg"), widening},
      {"a compressed drawing cut short", QStringLiteral("short.svgz"), test::gzipped(whole).chopped(40)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.write(c.fileName, c.bytes);
    EXPECT_NE(MediaReadability::problem(path, MediaReadability::Expected::picture), std::nullopt);
    PictureReader reader(path);
    EXPECT_FALSE(reader.holdsWholePicture());
    PictureReader drawing(path);
    EXPECT_TRUE(drawing.read().isNull());
  }
}

// The bytes a reader takes from a document held in memory, counted; not a QBuffer, whose bytes Qt's SVG reader would
// take without reading them.
class CountedDocument : public QIODevice {
 public:
  explicit CountedDocument(QByteArray bytes) : m_bytes(std::move(bytes)) { open(QIODevice::ReadOnly); }
  qint64 size() const override { return m_bytes.size(); }
  qint64 taken() const { return m_taken; }

 protected:
  qint64 readData(char* data, qint64 most) override {
    const qint64 count = std::min(most, qint64(m_bytes.size()) - pos());
    if (count <= 0) return 0;
    std::memcpy(data, m_bytes.constData() + pos(), std::size_t(count));
    m_taken += count;
    return count;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray m_bytes;
  qint64 m_taken = 0;
};

// A drawing's size is what Qt draws it at, read from its root element alone: width and height in every unit,
// a viewBox alone or with percentages; a root that leaves it to what the drawing holds is measured as Qt measures it.
// A large drawing's size takes the first of its bytes only, and a drawing cut short past its root has the size its
// root declares though it is not whole. Qt's reader parsed the whole document for its size: all of a large one, and
// a drawing cut short had none.
TEST(SvgDrawing, ADrawingsSizeIsReadFromItsRootElementAlone) {
  test::TempDir dir;
  const char* roots[] = {
      "width=\"100\" height=\"50\"",
      "viewBox=\"0 0 300 200\"",
      "width=\"100%\" height=\"100%\" viewBox=\"0 0 300 200\"",
      "width=\"50%\" height=\"25%\" viewBox=\"0 0 300 200\"",
      "width=\"10cm\" height=\"5in\"",
      "width=\"10mm\" height=\"20pt\" viewBox=\"0 0 10 10\"",
      "width=\"12.5\" height=\"7.4\"",
      "height=\"640\" viewBox=\"0 0 100 50\"",
      "width=\"0\" height=\"0\" viewBox=\"0 0 30 20\"",
      "width=\"10em\" height=\"5ex\"",
      "width=\"640\"",
      "",
  };
  for (const char* root : roots) {
    SCOPED_TRACE(root);
    const QByteArray drawing = QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" ") + root +
                               "><rect x=\"10\" y=\"20\" width=\"400\" height=\"300\" fill=\"#808080\"/></svg>";
    QBuffer qtsOwn;
    qtsOwn.setData(drawing);
    qtsOwn.open(QIODevice::ReadOnly);
    const QSize drawn = QImageReader(&qtsOwn, "svg").size();
    ASSERT_FALSE(drawn.isEmpty());
    PictureReader reader(dir.write(QStringLiteral("root.svg"), drawing));
    EXPECT_EQ(reader.size(), drawn);
    EXPECT_EQ(reader.read().size(), drawn);
  }

  const QSize declared(1280, 720);
  const QByteArray large = test::svgOfManyElements(declared, 200'000);
  ASSERT_GT(large.size(), 8 << 20);
  CountedDocument counted(large);
  PictureReader reader(&counted);
  EXPECT_EQ(reader.size(), declared);
  EXPECT_TRUE(reader.fitsAllocationLimit());
  EXPECT_LE(counted.taken(), 1 << 20) << "of " << large.size() << " bytes";

  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "plain");
    const QByteArray cutShort = test::svgOfManyElements(declared, 20'000, false);
    PictureReader shortReader(dir.write(compressed ? QStringLiteral("short.svgz") : QStringLiteral("short.svg"),
                                        compressed ? test::gzipped(cutShort) : cutShort));
    EXPECT_EQ(shortReader.size(), declared);
    EXPECT_FALSE(shortReader.holdsWholePicture());
    EXPECT_TRUE(shortReader.read().isNull());
  }
}

}  // namespace
}  // namespace vorn
