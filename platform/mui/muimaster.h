// muimaster.library: custom classes, objects by class name, and the set/get helpers.
#pragma once

#include "exec/exec.h"
#include "mui/notify.h"

struct MUI_CustomClass {
    APTR mcc_UserData = nullptr; // free for the class's maker
    IClass *mcc_Super = nullptr;
    IClass *mcc_Class = nullptr;
    Library *mcc_Module = nullptr; // the class library of an external superclass, else null
};

// Makes a private class whose superclass is a public class by name ("Group.mui",
// "TextEditor.mcc") or another custom class. Creations are counted in order for the run;
// the platform may refuse a given one (null). An external class (".mcc") needs its library
// in the library list.
MUI_CustomClass *MUI_CreateCustomClass(Library *base, CONST_STRPTR supername, MUI_CustomClass *supermcc,
                                       LONG datasize, ClassDispatcher dispatcher);
// False (and nothing freed) while objects or subclasses of it exist.
BOOL MUI_DeleteCustomClass(MUI_CustomClass *mcc);

// The public class of that name, or null; an external class only while its library is loaded,
// and then answering MUIA_Version/MUIA_Revision from the library.
IClass *muiFindClass(CONST_STRPTR className);

Object *MUI_NewObjectA(CONST_STRPTR className, TagItem *tagList);
template <class... A> Object *MUI_NewObject(CONST_STRPTR className, A... a)
{
    auto t = tags(a...);
    return MUI_NewObjectA(className, t);
}
void MUI_DisposeObject(Object *obj);

template <class T> ULONG set(Object *obj, IPTR attr, T value)
{
    return SetAttrs(obj, attr, value);
}
// A set that notifies nobody.
template <class T> ULONG nnset(Object *obj, IPTR attr, T value)
{
    return SetAttrs(obj, MUIA_NoNotify, TRUE, attr, value);
}
template <class T> ULONG get(Object *obj, IPTR attr, T *storage)
{
    IPTR v = 0;
    const ULONG r = GetAttr(attr, obj, &v);
    *storage = fromIPTR<T>(v);
    return r;
}
inline IPTR xget(Object *obj, IPTR attr)
{
    IPTR v = 0;
    GetAttr(attr, obj, &v);
    return v;
}

// Open/close hooks of muimaster.library: the first open makes the built-in classes and starts
// counting custom class creations anew.
bool muiOpen();
void muiClose();
