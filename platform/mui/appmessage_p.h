// Inside the platform: turning a drag of desktop files into an AppMessage and finding who gets it.
#pragma once

#include "mui/appmessage.h"

#include "intuition/classes.h"

#include <QPoint>

#include <string>
#include <string_view>
#include <vector>

class QMimeData;

// The local paths a text/uri-list names, as the bytes on disk: file: URLs of this host only,
// percent escapes decoded. Comments, other schemes, other hosts and malformed entries are skipped.
std::vector<std::string> muiParseFileUriList(std::string_view uriList);
// The local paths a drag from outside carries (none for our own object drags).
std::vector<std::string> muiDraggedFiles(const QMimeData *mime);

// Takes a file drag or drop as a copy (or a link): never as a move, which would let the source
// delete the files. False (and ignored) when the source offers neither.
bool muiAcceptFileDrop(class QDropEvent *e);

// An AppMessage with the locks and names it points to; unlocks and frees them when it goes.
class AppMessageHolder
{
  public:
    // Entries that cannot be reached or read are left out.
    AppMessageHolder(const std::vector<std::string> &paths, ULONG type, QPoint at);
    ~AppMessageHolder();
    AppMessageHolder(const AppMessageHolder &) = delete;
    AppMessageHolder &operator=(const AppMessageHolder &) = delete;

    AppMessage *message() { return &msg_; }
    bool empty() const { return args_.empty(); }

  private:
    AppMessage msg_;
    std::vector<std::string> names_;
    std::vector<WBArg> args_;
};

// Sets MUIA_AppMessage on target through its own OM_SET, as user input of its application. The
// message lives until that set returns. False (and nothing set) when no path is usable.
bool muiDeliverAppMessage(Object *target, const std::vector<std::string> &paths, ULONG type, QPoint at);

// Who gets desktop files dropped at pos (window coordinates) in a window: the deepest object
// there with a notification on MUIA_AppMessage, else the nearest such parent up to the window
// itself; null when nobody listens.
Object *muiAppWindowDropTarget(Object *win, QPoint pos);
