/*
 * Shows a picture file in a label of exactly the picture's size, as the content of an area object.
 * The file is read once, while the object is made; the name is then kept for OM_GET and the pixmap
 * for muiDtpicSize.
 */
#include "mui/dtpic.h"

#include "datatypes/picture.h"

#include <QLabel>
#include <QPixmap>

#include <string>

namespace
{

struct DtpicData {
    std::string *name;
    QLabel *label;
};

IClass *dtpicClass = nullptr;

// The name as given goes first, then with ".png" added: "logo" falls back to "logo.png".
QImage readPicture(const std::string &name)
{
    QImage img = readPictureFile(name);
    return img.isNull() ? readPictureFile(name + ".png") : img;
}

IPTR dtpicDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!obj)
            return 0;
        TagItem *list = reinterpret_cast<opSet *>(msg)->ops_AttrList;
        const char *name = reinterpret_cast<const char *>(GetTagData(MUIA_Dtpic_Name, 0, list));
        auto &d = *INST<DtpicData>(cl, obj);
        d.name = new std::string(name ? name : "");
        d.label = new QLabel;
        d.label->setAlignment(Qt::AlignCenter);
        const QImage img = d.name->empty() ? QImage() : readPicture(*d.name);
        if (!img.isNull()) {
            d.label->setPixmap(QPixmap::fromImage(img));
            d.label->setFixedSize(img.size());
        } else {
            // An unreadable picture does not fail OM_NEW: the object exists and takes no room.
            d.label->setFixedSize(0, 0);
        }
        muiAreaSetContent(obj, d.label);
        return toIPTR(obj);
    }
    case OM_DISPOSE:
        // Freed before the superclass runs, since the instance data goes with the object. A string
        // got through OM_GET ends here too.
        delete INST<DtpicData>(cl, obj)->name;
        return DoSuperMethodA(cl, obj, msg);
    case OM_GET: {
        auto *m = reinterpret_cast<opGet *>(msg);
        if (m->opg_AttrID == MUIA_Dtpic_Name) {
            *m->opg_Storage = toIPTR(INST<DtpicData>(cl, obj)->name->c_str());
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

IClass *DtpicClass()
{
    return makePublicClass(dtpicClass, MUIC_Dtpic, AreaClass(), sizeof(DtpicData), dtpicDispatcher);
}

std::pair<int, int> muiDtpicSize(Object *obj)
{
    // dtpicClass is null until DtpicClass has run. An object of another class gives 0 by 0, as
    // does a picture that was not read.
    if (!obj || !dtpicClass || !IsInstanceOf(obj, dtpicClass))
        return {0, 0};
    const QPixmap p = INST<DtpicData>(dtpicClass, obj)->label->pixmap();
    return {p.width(), p.height()};
}
