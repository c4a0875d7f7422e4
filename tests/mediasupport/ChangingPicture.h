#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace vorn::test {

// The kinds of file whose picture a person changes on disk while the editor shows it: a drawing exported again, a
// photo edited and saved, a camera's raw file developed anew, a movie rendered again.
enum class ChangingPictureKind { png, jpeg, svg, dng, movie };

struct NamedChangingPictureKind {
  const char* name;
  ChangingPictureKind kind;
};

inline constexpr NamedChangingPictureKind kChangingPictureKinds[] = {{"png", ChangingPictureKind::png},
                                                                     {"jpeg", ChangingPictureKind::jpeg},
                                                                     {"svg", ChangingPictureKind::svg},
                                                                     {"camera raw", ChangingPictureKind::dng},
                                                                     {"movie", ChangingPictureKind::movie}};

// The file name suffix of the kind ("png", "jpg", "svg", "dng", "mp4").
QString changingPictureSuffix(ChangingPictureKind kind);

// The bytes of `version` of a picture of `size` in `kind`: the quarters of quarteredPicture, turned half a turn for an
// odd version (in every frame of a movie of two seconds). Empty when it cannot be written.
QByteArray changingPictureBytes(ChangingPictureKind kind, QSize size, int version);

// Which version of such a picture `shown` is, by the colour in the middle of its top left quarter (red for an even
// version, the yellow of the bottom right turned into its place for an odd one); -1 when it is neither.
int shownPictureVersion(const QImage& shown);

}  // namespace vorn::test
