#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace vorn {

// A drawing's CSS (a <style> sheet, a style attribute) as SvgDrawing hands it to Qt: read token by token as CSS reads
// it (comments, strings, escapes, identifiers, functions, url()), with what would reach outside the document taken
// out, however it is spelled: every @import rule, and every url() but one of an element of the document (`#id`) made
// `none`, as are the functions that take a picture's address as a string (image-set(), src()). The rest is kept, with
// its escapes written out as the characters they stand for: Qt's own CSS reader reads an escape otherwise than CSS
// does (it keeps the space that ends a hex escape, and it reads escapes inside comments), so a name such as
// '\5FAE\8F6F\96C5\9ED1' reaches it as the characters a browser reads. Comments become the space Qt reads them as.
// Linear in the text's length, which the drawing's own bound caps.
class ContainedCss {
 public:
  // `css` so made, or none when what is made still spells url( or @import where Qt could read one.
  static std::optional<QString> of(QStringView css);
};

}  // namespace vorn
