// Classes and objects: a class has a superclass, a dispatcher and an instance-data size;
// an object holds one zeroed instance-data block per class level.
#pragma once

#include "exec/types.h"
#include "utility/tagitem.h"

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

struct IClass;
struct Object;

struct MsgHeader {
    IPTR MethodID;
};
using Msg = MsgHeader *;

using ClassDispatcher = IPTR (*)(IClass *cl, Object *obj, Msg msg);

namespace detail
{
template <class M, std::size_t... I> constexpr bool takesWords(std::index_sequence<I...>)
{
    return requires(IPTR w)
    {
        M{((void)I, w)...};
    };
}
} // namespace detail

// True when a method's message record is laid out as DoMethod packs its arguments: one IPTR
// word for the method and one per argument, nothing narrower and no padding. Braces from IPTR
// words refuse a LONG or pointer field (narrowing, no conversion), and the size refuses gaps.
template <class M>
inline constexpr bool
    isMethodMessage = std::is_standard_layout_v<M> && sizeof(M) % sizeof(IPTR) == 0 &&
                      detail::takesWords<M>(std::make_index_sequence<sizeof(M) / sizeof(IPTR)>{});

// A method's message read through its record.
template <class M> const M &messageAs(Msg msg)
{
    static_assert(isMethodMessage<M>, "a message record holds one IPTR word per argument");
    return *reinterpret_cast<const M *>(msg);
}

struct IClass {
    IClass *cl_Super = nullptr;
    ClassDispatcher cl_Dispatcher = nullptr;
    ULONG cl_InstSize = 0;
    ULONG cl_Depth = 0; // 0 for the root class
    std::string cl_ID;  // public name, empty for private classes
    APTR cl_UserData = nullptr;
    ULONG cl_ObjectCount = 0;
    ULONG cl_SubclassCount = 0;
};

// Root methods.
inline constexpr IPTR OM_NEW = 0x101;
inline constexpr IPTR OM_DISPOSE = 0x102;
inline constexpr IPTR OM_SET = 0x103;
inline constexpr IPTR OM_GET = 0x104;
inline constexpr IPTR OM_ADDTAIL = 0x105;
inline constexpr IPTR OM_REMOVE = 0x106;
inline constexpr IPTR OM_NOTIFY = 0x107;
inline constexpr IPTR OM_UPDATE = 0x108;
inline constexpr IPTR OM_ADDMEMBER = 0x109;
inline constexpr IPTR OM_REMMEMBER = 0x10A;

struct opSet {
    IPTR MethodID;
    TagItem *ops_AttrList;
    APTR ops_GInfo;
};
struct opGet {
    IPTR MethodID;
    IPTR opg_AttrID;
    IPTR *opg_Storage;
};
struct opMember {
    IPTR MethodID;
    Object *opam_Object;
};

inline constexpr const char *ROOTCLASS = "rootclass";

// The root class, present from the start.
IClass *RootClass();

IClass *MakeClass(CONST_STRPTR classID, CONST_STRPTR superClassID, IClass *superClassPtr, ULONG instSize,
                  ULONG flags);
// Fails (FALSE) while objects or subclasses of the class exist.
BOOL FreeClass(IClass *cl);
void AddClass(IClass *cl); // makes a class findable by its name
// Makes a public class once, with its dispatcher, and keeps it in the slot.
IClass *makePublicClass(IClass *&slot, CONST_STRPTR name, IClass *super, ULONG instanceSize,
                        ClassDispatcher dispatcher);
void RemoveClass(IClass *cl);
IClass *FindClass(CONST_STRPTR classID);

Object *NewObjectA(IClass *cl, CONST_STRPTR classID, TagItem *tags);
template <class... A> Object *NewObject(IClass *cl, CONST_STRPTR classID, A... a)
{
    auto t = tags(a...);
    return NewObjectA(cl, classID, t);
}
void DisposeObject(Object *obj);

IPTR DoMethodA(Object *obj, Msg msg);
IPTR DoSuperMethodA(IClass *cl, Object *obj, Msg msg);
IPTR CoerceMethodA(IClass *cl, Object *obj, Msg msg);

template <class... A> IPTR DoMethod(Object *obj, IPTR methodID, A... args)
{
    IPTR msg[] = {methodID, toIPTR(args)..., 0};
    return DoMethodA(obj, reinterpret_cast<Msg>(msg));
}
template <class... A> IPTR DoSuperMethod(IClass *cl, Object *obj, IPTR methodID, A... args)
{
    IPTR msg[] = {methodID, toIPTR(args)..., 0};
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}
template <class... A> IPTR CoerceMethod(IClass *cl, Object *obj, IPTR methodID, A... args)
{
    IPTR msg[] = {methodID, toIPTR(args)..., 0};
    return CoerceMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

// OM_NEW to the superclass with the given tags followed by the caller's list.
template <class... A> Object *DoSuperNew(IClass *cl, Object *obj, TagItem *more, A... a)
{
    auto t = tags(a..., TAG_MORE, more);
    opSet m{OM_NEW, t, nullptr};
    return reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(&m)));
}

ULONG SetAttrsA(Object *obj, TagItem *tags);
template <class... A> ULONG SetAttrs(Object *obj, A... a)
{
    auto t = tags(a...);
    return SetAttrsA(obj, t);
}
ULONG GetAttr(IPTR attrID, Object *obj, IPTR *storage);

APTR INST_DATA(IClass *cl, Object *obj);
template <class T> T *INST(IClass *cl, Object *obj)
{
    return static_cast<T *>(INST_DATA(cl, obj));
}
IClass *OCLASS(Object *obj);
// True when obj is an instance of cl or of a subclass of it.
bool IsInstanceOf(Object *obj, IClass *cl);

// Liveness of an object, kept by whoever walks a list that a call may dispose.
using ObjectToken = std::shared_ptr<const bool>;
ObjectToken objectToken(Object *obj);
inline bool tokenAlive(const ObjectToken &t)
{
    return t && *t;
}
// Objects not yet disposed, for leak checks in tests.
ULONG LiveObjectCount();

// The GUI layer may take over a top-level method call made from another task
// (it runs it on the GUI thread). Returns true and sets *result when it did.
using CrossTaskCall = bool (*)(IClass *cl, Object *obj, Msg msg, IPTR *result);
void SetCrossTaskCall(CrossTaskCall fn);
