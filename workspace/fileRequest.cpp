/*
 * Builds ASL file requesters from one set of shared tags and turns the user's choice into a single
 * path. askSavePath fills in the question for askPath, which makes the requester through
 * allocFileRequest, runs it, joins drawer and name in the caller's buffer and frees the requester.
 * The buffer holds a complete path only when the result is Chosen.
 */
#include "workspace/fileRequest.h"

#include "asl/asl.h"
#include "core/loc.h"
#include "dos/dos.h"
#include "intuition/intuition.h"
#include "mui/application.h"
#include "mui/area.h"
#include "system/system.h"

#include <cstring>
#include <vector>

namespace
{

// While a requester is up the sleeping windows still redraw.
IPTR aslRefreshFunc(Hook *, APTR requester, APTR message)
{
    const auto *msg = static_cast<const IntuiMessage *>(message);
    auto *fr = static_cast<FileRequester *>(requester);
    // fr_UserData is the application object that allocFileRequest passed in; when it is NULL the
    // refresh is skipped.
    if (msg && fr && msg->Class == IDCMP_REFRESHWINDOW && fr->fr_UserData)
        DoMethod(static_cast<Object *>(fr->fr_UserData), MUIM_Application_CheckRefresh);
    return 0;
}

Hook aslRefreshHook{aslRefreshFunc};

// The AROS requester hands back "" and "." style names for nothing chosen.
bool isName(CONST_STRPTR name)
{
    const std::size_t shortest = system() == System::AROS ? 3 : 1;
    return name && std::strlen(name) >= shortest;
}

} // namespace

APTR allocFileRequest(Object *obj)
{
    auto *app = reinterpret_cast<Object *>(xget(obj, MUIA_ApplicationObject));
    return MUI_AllocAslRequestTags(ASL_FileRequest, ASLFR_DoPatterns, TRUE, ASLFR_RejectIcons, TRUE,
                                   ASLFR_UserData, app, ASLFR_IntuiMsgFunc, &aslRefreshHook, ASLFR_Window,
                                   xget(obj, MUIA_Window));
}

SavePath askPath(Object *obj, const PathQuestion &question, char (&path)[SAVE_PATH_SIZE])
{
    APTR req = allocFileRequest(obj);
    if (!req)
        return SavePath::NoRequest;
    std::vector<TagItem> tags = {{ASLFR_TitleText, toIPTR(question.title)},
                                 {ASLFR_DoSaveMode, static_cast<IPTR>(question.saveMode)}};
    if (question.initialDrawer && *question.initialDrawer)
        tags.push_back({ASLFR_InitialDrawer, toIPTR(question.initialDrawer)});
    if (question.pattern)
        tags.push_back({ASLFR_InitialPattern, toIPTR(question.pattern)});
    tags.push_back({TAG_DONE, 0});
    const BOOL ok = MUI_AslRequest(req, tags.data());
    const auto *fr = static_cast<FileRequester *>(req);
    SavePath result = SavePath::Cancelled;
    // A drawer of 2047 characters still fits with its NUL, so the strcpy below cannot overrun; a
    // longer one ends as Cancelled with path untouched.
    if (ok && isName(fr->fr_File) && fr->fr_Drawer && *fr->fr_Drawer &&
        std::strlen(fr->fr_Drawer) < SAVE_PATH_SIZE) {
        std::memset(path, 0, SAVE_PATH_SIZE);
        std::strcpy(path, fr->fr_Drawer);
        // AddPart fails when drawer and name together outgrow the buffer; the result then stays
        // Cancelled although path already holds the drawer.
        if (AddPart(path, fr->fr_File, SAVE_PATH_SIZE))
            result = SavePath::Chosen;
    }
    // fr_File and fr_Drawer belong to the requester, so they are copied before this call.
    MUI_FreeAslRequest(req);
    return result;
}

SavePath askSavePath(Object *obj, CONST_STRPTR initialDrawer, char (&path)[SAVE_PATH_SIZE])
{
    return askPath(obj, {_(MSG_SAVE_TEXT), initialDrawer, nullptr, TRUE}, path);
}
