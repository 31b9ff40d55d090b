// Inside the platform: what one file request asks for, how answered paths become choices, and
// the file dialog that shows it.
#pragma once

#include "asl/asl.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QFileDialog;
class QWidget;
struct IntuiMessage;

// The settings of one request.
struct AslSettings {
    std::string title{};
    std::string initialDrawer{};
    std::string initialFile{};
    std::string pattern{};   // the pattern filter, "#?" when empty
    bool doPatterns = false; // filter by the pattern (also when a pattern is given)
    bool multiSelect = false;
    bool saveMode = false;
    bool drawersOnly = false;
    bool rejectIcons = false;
    APTR userData = nullptr;
    Hook *intuiMsgFunc = nullptr;
    Window *window = nullptr;
};
// The settings with the tags applied over them, strings copied: an allocation's over none, a
// request's over its allocation's.
AslSettings aslSettings(AslSettings base, const TagItem *tags);

// A chosen path as a drawer and a name.
struct AslChoice {
    std::string drawer; // absolute, as NameFromLock gives it
    std::string name;   // empty when the path names a drawer
};
// nullopt, with the reason in *why, when the path cannot be a choice.
std::optional<AslChoice> aslChoiceFor(std::string_view path, std::string *why);

// The shell patterns a DOS pattern stands for as file-dialog name filters: alternatives are
// spelled out, and what a shell pattern cannot say ("#x", "~") widens to '*', so the dialog
// never hides a file the pattern would show.
std::vector<std::string> aslShellPatterns(std::string_view dosPattern);

// The dialog the default responder shows for these settings (not yet shown).
std::unique_ptr<QFileDialog> aslMakeFileDialog(const AslSettings &settings, QWidget *parent);
// Shows it modally; the chosen paths as bytes, empty when cancelled. While it is up, a paint of
// another window of the application calls the settings' message hook with the requester.
std::vector<std::string> aslShowFileDialog(const AslSettings &settings, APTR requester);

// Font requesters, beside the file requesters behind the same calls.
bool aslIsFontRequester(APTR requester);
APTR aslAllocFontRequest(const TagItem *tags);
BOOL aslFontRequest(APTR requester, const TagItem *tags);
void aslFreeFontRequest(APTR requester);
