// Picture files for the picture objects and the button bars: IFF ILBM, or any format Qt reads.
#pragma once

#include <QImage>

#include <string>

// The picture in the file of that DOS name, or a null image. Only a plain file is read (a FIFO
// or a device would hold the window), and none larger than a picture we show. A file is decoded
// once: a later read finding the same bytes shares that image (the tool-bar settings window
// shows the same three strips on every bar it builds).
QImage readPictureFile(const std::string &dosName);
