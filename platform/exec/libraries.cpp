// The library list. Platform services register what they offer; OpenLibrary brings an
// installed library or a copy at a given path into the list, as the system loads a library
// from disk the first time it is asked for.
#include "exec/exec.h"

#include <atomic>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace
{

// A template only: load copies it into a LibImpl, so replacing a registration leaves a library
// that is already loaded unchanged.
struct Source {
    std::string name;
    UWORD version = 0;
    UWORD revision = 0;
    LibOpenHook open = nullptr;
    LibCloseHook close = nullptr;
};

struct LibImpl : Library {
    std::string name;
    std::string path; // the copy it was loaded from; empty for an installed library
    LibOpenHook open = nullptr;
    LibCloseHook close = nullptr;
};

struct LibState {
    std::recursive_mutex m; // hooks may open or close other libraries
    std::map<std::string, Source> installed;
    std::map<std::string, Source> copies; // by path
    std::vector<LibImpl *> list;          // the loaded libraries, in load order
};

LibState &libState()
{
    static LibState *s = new LibState;
    return *s;
}

LibImpl *load(LibState &s, const Source &src, const std::string &path)
{
    auto *lib = new LibImpl;
    lib->name = src.name;
    lib->path = path;
    lib->open = src.open;
    lib->close = src.close;
    // Points into the object's own string, so it is valid only while the library stays loaded and
    // its name is not changed.
    lib->lib_Node.ln_Name = lib->name.data();
    lib->lib_Node.ln_Type = NT_LIBRARY;
    lib->lib_Version = src.version;
    lib->lib_Revision = src.revision;
    s.list.push_back(lib);
    return lib;
}

void unload(LibState &s, LibImpl *lib)
{
    std::erase(s.list, lib);
    delete lib;
}

// Only addresses are compared, so a pointer that is not in the list gives null without being read.
LibImpl *inList(LibState &s, Library *lib)
{
    auto it = std::find(s.list.begin(), s.list.end(), lib);
    return it == s.list.end() ? nullptr : *it;
}

template <class Pred> LibImpl *firstInList(LibState &s, Pred pred)
{
    auto it = std::find_if(s.list.begin(), s.list.end(), pred);
    return it == s.list.end() ? nullptr : *it;
}

} // namespace

void AddLibraryEntry(CONST_STRPTR name, UWORD version, UWORD revision, LibOpenHook open, LibCloseHook close)
{
    if (!name || !*name)
        return;
    auto &s = libState();
    std::lock_guard lk(s.m);
    s.installed[name] = Source{name, version, revision, open, close};
}

void AddLibraryCopy(CONST_STRPTR path, CONST_STRPTR name, UWORD version, UWORD revision, LibOpenHook open,
                    LibCloseHook close)
{
    if (!path || !*path || !name || !*name)
        return;
    auto &s = libState();
    std::lock_guard lk(s.m);
    s.copies[path] = Source{name, version, revision, open, close};
}

Library *OpenLibrary(CONST_STRPTR nameOrPath, ULONG version)
{
    if (!nameOrPath)
        return nullptr;
    auto &s = libState();
    std::lock_guard lk(s.m);
    std::string key = nameOrPath;
    // A ':' or '/' anywhere makes it a path: "a.library" is a name, "dir/a.library" a path.
    bool byPath = key.find_first_of(":/") != std::string::npos;

    // A loaded library wins over the tables. A plain name also matches a copy loaded by path,
    // since only the names are compared.
    LibImpl *lib = byPath ? firstInList(s, [&](LibImpl *l) { return l->path == key; })
                          : firstInList(s, [&](LibImpl *l) { return l->name == key; });
    bool fresh = false;
    if (!lib) {
        auto &table = byPath ? s.copies : s.installed;
        auto it = table.find(key);
        // Checked before loading, so a source that is too old leaves no entry in the list.
        if (it == table.end() || it->second.version < version)
            return nullptr;
        lib = load(s, it->second, byPath ? key : std::string());
        fresh = true;
    }
    // Needed for a library that was already loaded: at version 39 a request for 40 fails.
    if (lib->lib_Version < version)
        return nullptr;
    // The hook runs only when the count is about to leave 0, and it may refuse. A library loaded
    // by this very call is then taken out again; one already in the list stays, with count 0.
    if (lib->lib_OpenCnt == 0 && lib->open && !lib->open(lib)) {
        if (fresh)
            unload(s, lib);
        return nullptr;
    }
    ++lib->lib_OpenCnt;
    // Opening again cancels a removal that RemLibrary had put off.
    lib->lib_Flags &= ~LIBF_DELEXP;
    return lib;
}

void CloseLibrary(Library *library)
{
    if (!library)
        return;
    auto &s = libState();
    std::lock_guard lk(s.m);
    LibImpl *lib = inList(s, library);
    if (!lib || lib->lib_OpenCnt == 0)
        return;
    if (--lib->lib_OpenCnt > 0)
        return;
    // Reached only when the last opener leaves. Without LIBF_DELEXP the library stays listed at
    // count 0, and the next OpenLibrary runs the open hook again.
    if (lib->close)
        lib->close(lib);
    if (lib->lib_Flags & LIBF_DELEXP)
        unload(s, lib);
}

void RemLibrary(Library *library)
{
    if (!library)
        return;
    auto &s = libState();
    std::lock_guard lk(s.m);
    LibImpl *lib = inList(s, library);
    if (!lib)
        return;
    // A library still open is only marked; the last CloseLibrary then unloads it.
    if (lib->lib_OpenCnt == 0)
        unload(s, lib);
    else
        lib->lib_Flags |= LIBF_DELEXP;
}

Library *FindLibrary(CONST_STRPTR name)
{
    if (!name)
        return nullptr;
    auto &s = libState();
    std::lock_guard lk(s.m);
    return firstInList(s, [&](LibImpl *l) { return l->name == name; });
}

ULONG OpenLibraryCount()
{
    auto &s = libState();
    std::lock_guard lk(s.m);
    ULONG n = 0;
    for (auto *l : s.list)
        n += l->lib_OpenCnt;
    return n;
}

// Drops loaded libraries whatever their count and without running close hooks; pointers to them
// are dead afterwards.
void ResetLibraries()
{
    auto &s = libState();
    std::lock_guard lk(s.m);
    for (auto *l : s.list)
        delete l;
    s.list.clear();
    s.installed.clear();
    s.copies.clear();
}

namespace
{
std::atomic<ULONG> interfacesOut{0};
}

// Accepts versions 0 and 1. The library's open count is not raised, so the interface does not keep
// the library loaded.
Interface *GetInterface(Library *lib, CONST_STRPTR name, ULONG version, TagItem *)
{
    if (!lib || !name || version > 1)
        return nullptr;
    ++interfacesOut;
    return new Interface{lib, name, version};
}

void DropInterface(Interface *iface)
{
    if (!iface)
        return;
    --interfacesOut;
    delete iface;
}

ULONG OpenInterfaceCount()
{
    return interfacesOut.load();
}
