#include "mui/muimaster.h"

#include "mui/application.h"
#include "mui/configwindow.h"
#include "mui/eventloop.h"
#include "system/system.h"

#include <QCoreApplication>

#include <atomic>
#include <string_view>

void muiRegisterBuiltinClasses(); // mui/classes.cpp

namespace
{

std::atomic<ULONG> customClassOrdinal{0};
int openCount = 0;

bool isExternalName(std::string_view name)
{
    return name.size() > 4 && name.ends_with(".mcc");
}

} // namespace

IClass *muiFindClass(CONST_STRPTR className)
{
    if (!className)
        return nullptr;
    if (!isExternalName(className))
        return FindClass(className);
    // Using an external class loads its library, as the system does; it stays loaded
    // until someone removes it from memory.
    Library *lib = OpenLibrary(className, 0);
    if (!lib)
        return nullptr;
    IClass *cl = FindClass(className);
    if (cl)
        muiSetClassVersion(cl, lib->lib_Version, lib->lib_Revision);
    CloseLibrary(lib);
    return cl;
}

MUI_CustomClass *MUI_CreateCustomClass(Library *, CONST_STRPTR supername, MUI_CustomClass *supermcc,
                                       LONG datasize, ClassDispatcher dispatcher)
{
    const ULONG ordinal = ++customClassOrdinal;
    if (customClassRefused(ordinal) || datasize < 0 || !dispatcher)
        return nullptr;
    IClass *super = supermcc ? supermcc->mcc_Class : muiFindClass(supername);
    if (!super)
        return nullptr;
    IClass *cl = MakeClass(nullptr, nullptr, super, static_cast<ULONG>(datasize), 0);
    if (!cl)
        return nullptr;
    cl->cl_Dispatcher = dispatcher;
    auto *mcc = new MUI_CustomClass;
    mcc->mcc_Super = super;
    mcc->mcc_Class = cl;
    if (!supermcc && isExternalName(supername))
        mcc->mcc_Module = OpenLibrary(supername, 0); // kept open while the class lives
    return mcc;
}

BOOL MUI_DeleteCustomClass(MUI_CustomClass *mcc)
{
    if (!mcc)
        return FALSE;
    if (!FreeClass(mcc->mcc_Class))
        return FALSE;
    if (mcc->mcc_Module)
        CloseLibrary(mcc->mcc_Module);
    delete mcc;
    return TRUE;
}

Object *MUI_NewObjectA(CONST_STRPTR className, TagItem *tagList)
{
    IClass *cl = muiFindClass(className);
    return cl ? NewObjectA(cl, nullptr, tagList) : nullptr;
}

void MUI_DisposeObject(Object *obj)
{
    DisposeObject(obj);
}

bool muiOpen()
{
    if (openCount++ == 0) {
        NotifyClass();
        ApplicationClass();
        muiRegisterBuiltinClasses();
        muiConfigWindowInit();
        // Objects of these own widgets: calls from other tasks run on the GUI thread.
        muiAddGuiThreadClass(FindClass("Area.mui"));
        muiAddGuiThreadClass(FindClass("Window.mui"));
        // The program's own classes are counted from here, whatever the built-ins did.
        customClassOrdinal = 0;
    }
    return true;
}

void muiClose()
{
    if (openCount > 0)
        --openCount;
    // The last user is gone: the widgets of disposed objects go now, not at a turn of the
    // input loop that may never come.
    if (openCount == 0 && QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
