// Dtpic: a picture read from a file by name (the exact name, then the name with ".png"); IFF
// ILBM pictures are decoded by our own reader, anything else by Qt.
#include "mui/dtpic.h"

#include "datatypes/ilbm.h"
#include "dos/dos.h"
#include "mui/area.h"

#include <QLabel>
#include <QPixmap>

#include <cstring>
#include <string>

namespace
{

constexpr std::size_t maxPictureFile = 32 << 20;
IClass *dtpicClass = nullptr;

struct DtpicData {
    std::string *name;
};

QImage readNamed(const std::string &dosName)
{
    const std::optional<std::string> file = ReadRegularFile(dosName.c_str(), maxPictureFile);
    if (!file)
        return {};
    const auto *bytes = reinterpret_cast<const unsigned char *>(file->data());
    if (file->size() >= 12 && std::memcmp(bytes, "FORM", 4) == 0)
        return decodeIlbm(std::span(bytes, file->size()));
    QImage img;
    img.loadFromData(bytes, static_cast<int>(file->size()));
    return img;
}

IPTR dtpicDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!obj)
            return 0;
        TagItem *list = reinterpret_cast<opSet *>(msg)->ops_AttrList;
        const auto *name = reinterpret_cast<const char *>(GetTagData(MUIA_Dtpic_Name, 0, list));
        auto *d = INST<DtpicData>(cl, obj);
        d->name = new std::string(name ? name : "");
        QImage img = name ? readNamed(name) : QImage();
        if (img.isNull() && name)
            img = readNamed(std::string(name) + ".png");
        auto *label = new QLabel;
        label->setAlignment(Qt::AlignCenter);
        if (!img.isNull())
            label->setPixmap(QPixmap::fromImage(img));
        muiAreaSetContent(obj, label);
        return toIPTR(obj);
    }
    case OM_DISPOSE:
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

bool muiDtpicLoaded(Object *obj)
{
    auto *label = dynamic_cast<QLabel *>(muiAreaContent(obj));
    return label && !label->pixmap().isNull();
}
