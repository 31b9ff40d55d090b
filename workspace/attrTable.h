// Settings and states kept in an instance field: a table of {attribute, field} and one step of
// OM_SET/OM_GET over it.
#pragma once

#include "mui/muimaster.h"

#include <span>

// Whether a set to the stored value is dropped (its tag turned into TAG_IGNORE, so no
// notification follows) or passed on.
enum class Equal { Drop, Keep };

template <class Data> struct AttrField {
    IPTR attr;
    bool (*store)(Data &, IPTR); // true when the field took a new value
    IPTR (*load)(const Data &);
    Equal equal;
};

namespace attr_detail
{
template <class> struct MemberOf;
template <class D, class T> struct MemberOf<T D::*> {
    using Data = D;
    using Type = T;
};

template <auto M> bool store(typename MemberOf<decltype(M)>::Data &d, IPTR v)
{
    using T = typename MemberOf<decltype(M)>::Type;
    const auto value = static_cast<T>(v);
    const bool changed = d.*M != value;
    d.*M = value;
    return changed;
}

template <auto M> IPTR load(const typename MemberOf<decltype(M)>::Data &d)
{
    return static_cast<IPTR>(d.*M);
}
} // namespace attr_detail

// A table entry for the instance field M.
template <auto M>
constexpr AttrField<typename attr_detail::MemberOf<decltype(M)>::Data> attrField(IPTR attr, Equal equal)
{
    return {attr, &attr_detail::store<M>, &attr_detail::load<M>, equal};
}

template <class Data> const AttrField<Data> *findAttr(std::span<const AttrField<Data>> table, IPTR attr)
{
    for (const AttrField<Data> &f : table)
        if (f.attr == attr)
            return &f;
    return nullptr;
}

// Answers a get of a field of the table; false when the attribute is not one of them.
template <class Data>
bool loadAttr(std::span<const AttrField<Data>> table, const Data &d, IPTR attr, IPTR *store)
{
    const AttrField<Data> *f = findAttr(table, attr);
    if (!f)
        return false;
    *store = f->load(d);
    return true;
}

// Stores the tag's value in its field; an equal set of a dropping field becomes TAG_IGNORE.
// True when the field changed.
template <class Data> bool storeAttr(const AttrField<Data> &f, Data &d, TagItem *t)
{
    const bool changed = f.store(d, t->ti_Data);
    if (!changed && f.equal == Equal::Drop)
        t->ti_Tag = TAG_IGNORE;
    return changed;
}

// A set to the stored value of a field outside any table is dropped, so no notification follows.
template <class T> bool storeDropEqual(T &field, TagItem *t)
{
    const auto v = static_cast<T>(t->ti_Data);
    if (v == field) {
        t->ti_Tag = TAG_IGNORE;
        return false;
    }
    field = v;
    return true;
}
