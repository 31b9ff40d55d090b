// What the menus and the tool bar send the window, the workspace and the application: the
// commands recorded in order, with their words and the strings they point to.
#pragma once

#include "mui/application.h"
#include "workspace/mgroup.h"
#include "workspace/win.h"

#include <algorithm>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace
{

// What reached the window and the workspace stand-ins, in order: a method with its words (and
// the strings they point to), or a set of one of their own attributes.
struct Call {
    Object *target = nullptr;
    IPTR id = 0; // method or attribute
    std::vector<IPTR> words;
    std::vector<std::string> strings;
    bool operator==(const Call &) const = default;
};
inline std::vector<Call> calls;

inline void PrintTo(const Call &c, std::ostream *os)
{
    *os << std::hex << "0x" << c.id << std::dec << " (";
    for (IPTR w : c.words)
        *os << w << " ";
    for (const std::string &s : c.strings)
        *os << '"' << s << "\" ";
    *os << ")";
}

inline bool isOwnAttr(IPTR tag)
{
    return (tag >= MUIA_Win_About && tag <= MUIA_Win_ConvertTabs) ||
           (tag >= MUIA_MGroup_Sleep && tag <= MUIA_MGroup_ConvertTabs);
}

// The words each method takes, and which of them are strings or a path list.
struct MethodShape {
    IPTR id;
    int words;
    int stringWord = -1; // a STRPTR
    int listWord = -1;   // a NULL-ended STRPTR array
};
constexpr MethodShape shapes[] = {
    {MUIM_Application_OpenConfigWindow, 1},
    {MUIM_Application_InputBuffered, 0},
    {MUIM_Win_NewPage, 0},
    {MUIM_MGroup_AskMeNewPage, 0},
    {MUIM_Win_OpenOneFile, 2, 0},
    {MUIM_MGroup_AskMeOpenOneOrMoreFiles, 3},
    {MUIM_MGroup_AskMeSaveFile, 0},
    {MUIM_MGroup_AskMeSaveAsFile, 0},
    {MUIM_MGroup_AskMeSaveAllPages, 0},
    {MUIM_MGroup_AskMeCloseCurrentPage, 0},
    {MUIM_MGroup_AskMeCloseAllPages, 0},
    {MUIM_MGroup_AskMeCloseOtherPages, 0},
    {MUIM_MGroup_AskMeQuit, 0},
    {MUIM_MGroup_AskMeClip, 1, 0},
    {MUIM_MGroup_AskMeWrapMarkedToN, 1},
    {MUIM_MGroup_AskMeUnwrapMarkedT, 0},
    {MUIM_MGroup_AskMeChangeAlignText, 1},
    {MUIM_MGroup_AskMeHSFind, 1},
    {MUIM_MGroup_AskMeFindMarked, 0},
    {MUIM_MGroup_AskMeHSFindFiles, 0},
    {MUIM_MGroup_AskMeReplaceAllInCurrPage, 0},
    {MUIM_MGroup_AskMeHSGoToLine, 0},
    {MUIM_MGroup_AskMeHSToolBar, 1},
    {MUIM_MGroup_AskMeHSInfoBar, 1},
    {MUIM_MGroup_AskMeHSList, 1},
    {MUIM_MGroup_AskMeOpenGivenFiles, 2, -1, 0},
    {MUIM_MGroup_AskMeUpdateRecentsLabels, 1},
};

// Records the call when it is one of ours; false otherwise.
inline bool recordMethod(Object *obj, Msg msg)
{
    const auto *w = reinterpret_cast<const IPTR *>(msg);
    for (const MethodShape &s : shapes) {
        if (s.id != msg->MethodID)
            continue;
        Call c{obj, s.id, {}, {}};
        for (int i = 0; i < s.words; ++i) {
            const IPTR word = w[1 + i];
            if (i == s.stringWord) {
                c.strings.emplace_back(word ? reinterpret_cast<const char *>(word) : "<null>");
            } else if (i == s.listWord) {
                for (auto *p = reinterpret_cast<const char *const *>(word); p && *p; ++p)
                    c.strings.emplace_back(*p);
                c.words.push_back(word != 0);
            } else {
                c.words.push_back(word);
            }
        }
        calls.push_back(std::move(c));
        return true;
    }
    return false;
}

// The commands given to the workspace as attributes set to TRUE: recorded and left out of the
// set, so they are not carried out.
inline void recordCommandAttrs(Object *obj, Msg msg)
{
    static constexpr IPTR commandAttrs[] = {MUIA_MGroup_FindNext, MUIA_MGroup_FindPrevious,
                                            MUIA_MGroup_ReplaceNext};
    if (msg->MethodID != OM_SET)
        return;
    TagItem *walk = reinterpret_cast<opSet *>(msg)->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk))
        if (std::find(std::begin(commandAttrs), std::end(commandAttrs), t->ti_Tag) !=
            std::end(commandAttrs)) {
            calls.push_back({obj, t->ti_Tag, {t->ti_Data}, {}});
            t->ti_Tag = TAG_IGNORE;
        }
}

} // namespace
