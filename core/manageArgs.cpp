/*
 * Turns a program start into a StartArgs record, and builds changed copies of a tool-type array.
 * Both readers only ever set a switch to 1 and leave absent things untouched, so the caller must
 * hand in a cleared record; the file names they store are copies that outlive the Workbench
 * message or the parsed command line, until freeArguments. The tool-type writer tells its three
 * outcomes by pointer: a new array for freeToolTypes, NULL for nothing to change, or the address
 * from toolTypesNoMemory. It allocates through one replaceable function but releases with free, so
 * a replacement must return memory that free accepts.
 */
#include "core/manageArgs.h"

#include "core/loc.h"
#include "core/quillax.h"
#include "dos/dos.h"
#include "dos/rdargs.h"
#include "icon/icon.h"
#include "startup/startup.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <strings.h>

namespace
{

void *defaultAlloc(std::size_t size)
{
    return std::calloc(1, size);
}
ToolTypeAlloc allocate = defaultAlloc;

// room must count the NUL. putNewToolType passes more than the text needs, so that an entry can
// later be rewritten in place.
STRPTR copyString(CONST_STRPTR s, std::size_t room)
{
    auto *p = static_cast<STRPTR>(allocate(room));
    if (p)
        std::strcpy(p, s);
    return p;
}

// Stops at the first NULL, so a calloc'ed array that was filled only in part is released correctly
// too.
void freeFiles(STRPTR *files)
{
    if (!files)
        return;
    for (STRPTR *f = files; *f; ++f)
        std::free(*f);
    std::free(files);
}

LONG readWorkbench(StartArgs *args)
{
    WBArg *wa = _WBenchMsg->sm_ArgList;
    // The program's own icon is later looked up by bare name, so its drawer is made current; every
    // return below has to restore the old one.
    BPTR oldDir = CurrentDir(wa[0].wa_Lock);
    LONG result = 0;
    if (_WBenchMsg->sm_NumArgs > 1) {
        // One pointer per icon and the NULL end.
        auto *files = static_cast<STRPTR *>(std::calloc(_WBenchMsg->sm_NumArgs + 1, sizeof(STRPTR)));
        if (!files) {
            CurrentDir(oldDir);
            return 10;
        }
        std::size_t n = 0;
        for (LONG i = 1; i < _WBenchMsg->sm_NumArgs; ++i) {
            if (!wa[i].wa_Name || !*wa[i].wa_Name)
                continue; // a drawer or a volume
            std::size_t size = std::strlen(wa[i].wa_Name) + 2048;
            auto *path = static_cast<STRPTR>(std::calloc(1, size));
            if (!path) {
                result = 10;
                break;
            }
            // A path too long for its buffer is not opened rather than opened cut short.
            if (!NameFromLock(wa[i].wa_Lock, path, static_cast<LONG>(size)) ||
                !AddPart(path, wa[i].wa_Name, static_cast<ULONG>(size))) {
                std::free(path);
                continue;
            }
            files[n++] = path;
        }
        if (result == 10)
            freeFiles(files);
        else
            args->files = files;
    }
    if (result == 0) {
        if (DiskObject *icon = GetDiskObject(wa[0].wa_Name)) {
            LONG *fields[6] = {&args->noFixedFont, &args->hideList,   &args->hideToolBar,
                               &args->hideInfoBar, &args->createIcon, &args->convertTabs};
            // Pairs by index with fields above, in another order than switchNames; the two arrays
            // must be changed together.
            CONST_STRPTR order[6] = {"NOFXFONT", "HLIST", "HTBAR", "HINFOBAR", "CREATEICON", "CONVERTTABS"};
            for (int s = 0; s < 6; ++s)
                if (FindToolType(icon->do_ToolTypes, order[s]))
                    *fields[s] = 1;
            FreeDiskObject(icon);
        }
    }
    CurrentDir(oldDir);
    return result;
}

LONG readShell(StartArgs *args)
{
    auto *rda = static_cast<RDArgs *>(AllocDosObject(DOS_RDARGS, nullptr));
    if (!rda)
        return 5;
    rda->RDA_ExtHelp = const_cast<STRPTR>(_(MSG_SHELL_HELP));
    // Slot 0 takes the file list, slots 1 to 6 the switches. Zeroed because ReadArgs leaves the
    // slot of an absent argument alone.
    IPTR array[7] = {};
    if (!ReadArgs(ARGS_TEMPLATE, array, rda)) {
        PrintFault(IoErr(), nullptr);
        FreeDosObject(DOS_RDARGS, rda);
        return 10;
    }
    LONG result = 0;
    if (auto *names = reinterpret_cast<STRPTR *>(array[0])) {
        std::size_t count = 0;
        while (names[count])
            ++count;
        auto *files = static_cast<STRPTR *>(std::calloc(count + 1, sizeof(STRPTR)));
        if (!files)
            result = 10;
        // Made absolute at once, so the names mean the same to a first instance elsewhere.
        for (std::size_t i = 0; files && i < count; ++i) {
            std::optional<std::string> full = dosPathToPosix(names[i]);
            const std::string &name = full ? *full : std::string(names[i]);
            files[i] = static_cast<STRPTR>(std::malloc(name.size() + 1));
            // The slots not yet filled are NULL from calloc, so freeFiles ends at this one;
            // args->files then becomes NULL below.
            if (!files[i]) {
                freeFiles(files);
                files = nullptr;
                result = 10;
                break;
            }
            std::memcpy(files[i], name.c_str(), name.size() + 1);
        }
        args->files = files;
    }
    LONG *fields[6] = {&args->noFixedFont, &args->createIcon,  &args->hideList,
                       &args->hideToolBar, &args->hideInfoBar, &args->convertTabs};
    for (int s = 0; s < 6; ++s)
        if (static_cast<LONG>(array[s + 1]) == DOSTRUE)
            *fields[s] = 1;
    // The names in array[0] belong to rda until here, which is why they were copied; FreeArgs must
    // come before the structure itself goes.
    FreeArgs(rda);
    FreeDosObject(DOS_RDARGS, rda);
    return result;
}

} // namespace

LONG readArguments(StartArgs *args)
{
    return _WBenchMsg ? readWorkbench(args) : readShell(args);
}

bool shellHelpWanted(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (argv[i] && std::strcmp(argv[i], "--help") == 0)
            return true;
    return false;
}

void printShellHelp()
{
    PutStr(ARGS_TEMPLATE);
    PutStr("\n\n");
    PutStr(_(MSG_SHELL_HELP));
    Flush(Output());
}

void freeArguments(StartArgs *args)
{
    freeFiles(args->files);
    args->files = nullptr;
}

// Only the address counts: NULL already means that nothing needs changing. It is static, so
// freeToolTypes must pass it over.
STRPTR *toolTypesNoMemory()
{
    static STRPTR mark[1] = {nullptr};
    return mark;
}

void setToolTypeAlloc(ToolTypeAlloc alloc)
{
    allocate = alloc ? alloc : defaultAlloc;
}

void freeToolTypes(STRPTR *toolTypes)
{
    if (!toolTypes || toolTypes == toolTypesNoMemory())
        return;
    for (STRPTR *t = toolTypes; *t; ++t)
        std::free(*t);
    std::free(toolTypes);
}

STRPTR *putNewToolType(STRPTR *toolTypes, CONST_STRPTR name, BOOL on)
{
    // Two parentheses and the NUL need 3 of the 5 extra bytes: "HLIST" gets 10, and "(HLIST)"
    // takes 8.
    std::size_t room = std::strlen(name) + 5;
    STRPTR bare = static_cast<STRPTR>(allocate(room));
    STRPTR parenthesised = static_cast<STRPTR>(allocate(room));
    STRPTR *result = toolTypesNoMemory();
    if (bare && parenthesised) {
        std::strcpy(bare, name);
        std::strcpy(parenthesised, "(");
        std::strcat(parenthesised, name);
        std::strcat(parenthesised, ")");
        CONST_STRPTR wanted = on ? bare : parenthesised;
        CONST_STRPTR old = on ? parenthesised : bare;
        std::size_t count = 0;
        while (toolTypes && toolTypes[count])
            ++count;
        // The entry that names the form, alone or with a value.
        auto find = [&](CONST_STRPTR form) -> std::size_t {
            // The character after the match decides: for "HLIST", "hlist=1" is found but "HLISTX"
            // is not.
            std::size_t len = std::strlen(form);
            for (std::size_t i = 0; i < count; ++i)
                if (strncasecmp(toolTypes[i], form, len) == 0 &&
                    (toolTypes[i][len] == 0 || toolTypes[i][len] == '='))
                    return i;
            return count;
        };
        if (find(wanted) < count) {
            result = nullptr;
        } else if (auto *copy = static_cast<STRPTR *>(allocate((count + 3) * sizeof(STRPTR)))) {
            // Cleared here as the allocator may not do it; freeToolTypes relies on the NULL after
            // the last copied entry.
            std::memset(copy, 0, (count + 3) * sizeof(STRPTR));
            bool ok = true;
            for (std::size_t i = 0; i < count && ok; ++i)
                ok = (copy[i] = copyString(toolTypes[i], std::strlen(toolTypes[i]) + 5)) != nullptr;
            if (ok) {
                // copy has the same order as toolTypes, so the index fits both. A value goes with
                // the old form: "HLIST=1" becomes "(HLIST)".
                std::size_t at = find(old);
                if (at < count)
                    std::strcpy(copy[at], wanted); // the entry has room for the parentheses
                else
                    ok = (copy[count] = copyString(wanted, room)) != nullptr;
            }
            if (ok) {
                result = copy;
            } else {
                freeToolTypes(copy);
            }
        }
    }
    std::free(bare);
    std::free(parenthesised);
    return result;
}
