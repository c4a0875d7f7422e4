#pragma once

#include <QString>

class QWidget;

namespace vorn {

// A panel-coloured frame of a fixed width around one view of the generation panel, as high as the view needs.
QWidget* generationGalleryFrame(const QString& name, int width, QWidget* content);

}  // namespace vorn
