// Icons in text sidecars and tool types.
#include "icon/icon.h"

#include "dos/dostest.h"

#include <vector>

using namespace dostest;

// The fixture adds nothing to DosTest; it only gives the icon tests a suite name of their own.
class IconTest : public DosTest
{
};

TEST_F(IconTest, PutThenGetKeepsTypeToolAndToolTypesInOrder)
{
    DiskObject *icon = GetDefDiskObject(WBTOOL);
    ASSERT_NE(icon, nullptr);
    char tool[] = "Quillax";
    // Writable arrays, because the icon's fields take STRPTR and not const text. The empty t4 is
    // there to show that an empty tool type is an entry of its own and does not end the list; only
    // the null pointer after it does.
    char t1[] = "NOFXFONT", t2[] = "(HLIST)", t3[] = "DONOTWAIT=yes", t4[] = "";
    STRPTR types[] = {t1, t2, t3, t4, nullptr};
    STRPTR *own = icon->do_ToolTypes;
    icon->do_DefaultTool = tool;
    icon->do_ToolTypes = types;
    std::string prog = path("prog/Quillax_MOS");
    ASSERT_EQ(PutDiskObject(prog.c_str(), icon), TRUE);
    icon->do_ToolTypes = own; // the icon's own array goes back before it is freed
    FreeDiskObject(icon);

    // The whole file is compared, so order and spacing count. The empty tool type becomes a bare
    // TT with no space after it.
    EXPECT_EQ(readFile(prog + ".info"),
              "QUILLAX-ICON 1\nTYPE WBTOOL\nTOOL Quillax\nTT NOFXFONT\nTT (HLIST)\nTT DONOTWAIT=yes\nTT\n");
    // The icon was written by its host path and is read by its PROGDIR: name, so both ways of
    // naming the file have to reach the same sidecar.
    DiskObject *back = GetDiskObject("PROGDIR:Quillax_MOS");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->do_Type, WBTOOL);
    EXPECT_STREQ(back->do_DefaultTool, "Quillax");
    std::vector<std::string> got;
    for (STRPTR *p = back->do_ToolTypes; *p; ++p)
        got.emplace_back(*p);
    EXPECT_EQ(got, (std::vector<std::string>{"NOFXFONT", "(HLIST)", "DONOTWAIT=yes", ""}));

    DiskObject *dup = DupDiskObjectA(back, tags(ICONDUPA_DuplicateToolTypes, TRUE));
    // The source goes first, so the lookup below succeeds only if the duplicate holds its own copy
    // of the strings. The lookup also ignores case: "donotwait" finds DONOTWAIT=yes and gives
    // "yes".
    FreeDiskObject(back);
    ASSERT_NE(dup, nullptr);
    EXPECT_STREQ(FindToolType(dup->do_ToolTypes, "donotwait"), "yes");
    FreeDiskObject(dup);
}

TEST_F(IconTest, MissingForeignOrDamagedSidecarsGiveNull)
{
    // Cleared first, so that the code read afterwards must have been set by this call.
    SetIoErr(0);
    EXPECT_EQ(GetDiskObject(path("none").c_str()), nullptr);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_NOT_FOUND);

    // Each text breaks one rule: foreign bytes, another format number, an unknown type, no TOOL
    // line, a line without TT, a zero byte inside a tool type, and an empty file. The first
    // literal needs its length of 4 spelled out, since it contains a zero byte that would
    // otherwise end it.
    const std::string bad[] = {
        std::string("\xe3\x10\x00\x01", 4) + "binary icon from elsewhere",
        "QUILLAX-ICON 2\nTYPE WBTOOL\nTOOL\n",
        "QUILLAX-ICON 1\nTYPE WBSOMETHING\nTOOL\n",
        "QUILLAX-ICON 1\nTYPE WBTOOL\n",
        "QUILLAX-ICON 1\nTYPE WBTOOL\nTOOL x\nNOT A TOOL TYPE\n",
        std::string("QUILLAX-ICON 1\nTYPE WBTOOL\nTOOL x\nTT a") + '\0' + "b\n",
        "",
    };
    for (const auto &content : bad) {
        writeFile(path("x.info"), content);
        SetIoErr(0);
        EXPECT_EQ(GetDiskObject(path("x").c_str()), nullptr) << content;
        EXPECT_EQ(IoErr(), ERROR_OBJECT_WRONG_TYPE) << content;
    }

    // CR LF line ends and a missing last line end are read.
    writeFile(path("y.info"), "QUILLAX-ICON 1\r\nTYPE WBPROJECT\r\nTOOL\r\nTT A=1");
    DiskObject *icon = GetDiskObject(path("y").c_str());
    ASSERT_NE(icon, nullptr);
    // A bare TOOL gives an empty string and not null. It also shows that the CR was dropped, or
    // the tool would be "\r".
    EXPECT_STREQ(icon->do_DefaultTool, "");
    EXPECT_STREQ(FindToolType(icon->do_ToolTypes, "a"), "1");
    FreeDiskObject(icon);
}

TEST_F(IconTest, ASidecarThatIsNoPlainFileIsNotReadNorReplaced)
{
    // A FIFO whose writer never writes would hold the reader up.
    const std::string fifo = path("tool.info");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // On Linux, O_RDWR opens a FIFO without waiting for a partner. While this end stays open, a
    // blocking reader would get neither data nor an end of file.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    SetIoErr(0);
    EXPECT_EQ(GetDiskObject(path("tool").c_str()), nullptr);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_WRONG_TYPE);
    DiskObject *icon = GetDefDiskObject(WBTOOL);
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(PutDiskObject(path("tool").c_str(), icon));
    FreeDiskObject(icon);
    struct stat st;
    // lstat looks at the directory entry itself, so a link or plain file put in place of the FIFO
    // would show.
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ::close(writer);
}

TEST_F(IconTest, UnwritableToolTypeIsRefusedAndOldSidecarKept)
{
    writeFile(path("doc.txt.info"), "QUILLAX-ICON 1\nTYPE WBPROJECT\nTOOL\n");
    DiskObject *icon = GetDefDiskObject(WBPROJECT);
    // Written out as it is, this would make the two lines "TT TWO" and "LINES", and a line without
    // TT makes a sidecar unreadable.
    char bad[] = "TWO\nLINES";
    STRPTR types[] = {bad, nullptr};
    STRPTR *own = icon->do_ToolTypes;
    icon->do_ToolTypes = types;
    // Starts at a value that is not the expected code, so the check proves that the call stored
    // one.
    LONG err = -1;
    EXPECT_EQ(PutIconTags(path("doc.txt").c_str(), icon, ICONA_ErrorCode, &err), FALSE);
    EXPECT_EQ(err, ERROR_OBJECT_WRONG_TYPE);
    icon->do_ToolTypes = own;
    FreeDiskObject(icon);
    EXPECT_EQ(readFile(path("doc.txt.info")), "QUILLAX-ICON 1\nTYPE WBPROJECT\nTOOL\n");
    EXPECT_EQ(GetDefDiskObject(99), nullptr);
}

TEST_F(IconTest, DefaultIconsFollowTheKindOfObject)
{
    ::mkdir(path("drawer").c_str(), 0755);
    // The tool has both a script line and execute permission, the text file neither, so this test
    // does not tell which of the two decides.
    writeFile(path("tool"), "#!/bin/sh\n", 0755);
    writeFile(path("text"), "x", 0644);
    struct Case {
        std::string name;
        UBYTE type;
    } cases[] = {{path("drawer"), WBDRAWER}, {path("tool"), WBTOOL}, {path("text"), WBPROJECT}};
    for (const auto &c : cases) {
        DiskObject *icon = GetDiskObjectNew(c.name.c_str());
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->do_Type, c.type) << c.name;
        // A default icon has an empty list, not a null one, so callers can walk do_ToolTypes
        // without a check.
        EXPECT_EQ(icon->do_ToolTypes[0], nullptr);
        FreeDiskObject(icon);

        LONG err = 0;
        // With no sidecar, GetIconTags fails unless told otherwise; ICONGETA_FailIfUnavailable set
        // to FALSE turns the same call into one that returns the default icon.
        EXPECT_EQ(GetIconTags(c.name.c_str(), ICONA_ErrorCode, &err), nullptr);
        EXPECT_EQ(err, ERROR_OBJECT_NOT_FOUND);
        icon = GetIconTags(c.name.c_str(), ICONGETA_FailIfUnavailable, FALSE);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->do_Type, c.type);
        FreeDiskObject(icon);
    }
    DiskObject *def = GetIconTags(nullptr, ICONGETA_GetDefaultType, WBTOOL);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->do_Type, WBTOOL);
    FreeDiskObject(def);
}

TEST(ToolTypes, FindToolTypeMatchesTheNameUpToEquals)
{
    // Holds near misses on purpose: NOFXFONTX begins with NOFXFONT but is another name, and the
    // parentheses of (HLIST) belong to its name, so HLIST is absent.
    CONST_STRPTR types[] = {"(HLIST)", "hinfobar", "PUBSCREEN=Workbench", "NOFXFONTX", "EMPTY=", nullptr};
    struct Case {
        const char *name;
        const char *value; // nullptr: absent
    } cases[] = {
        {"HINFOBAR", ""},
        {"pubscreen", "Workbench"},
        {"(hlist)", ""},
        {"HLIST", nullptr},
        {"NOFXFONT", nullptr},
        {"EMPTY", ""},
        {"PUBSCREEN=Workbench", nullptr},
    };
    for (const auto &c : cases) {
        STRPTR got = FindToolType(types, c.name);
        // Null means absent, while a type without "=" or with nothing after it gives an empty
        // string. The two must stay apart, as switches are tested by presence.
        if (!c.value)
            EXPECT_EQ(got, nullptr) << c.name;
        else
            EXPECT_STREQ(got, c.value) << c.name;
    }
    EXPECT_EQ(FindToolType(nullptr, "X"), nullptr);
}

TEST(ToolTypes, MatchToolValueTakesAnyAlternative)
{
    EXPECT_TRUE(MatchToolValue("yes|on|true", "ON"));
    EXPECT_TRUE(MatchToolValue("text", "TEXT"));
    // An alternative has to match whole; "o" is only the start of "on".
    EXPECT_FALSE(MatchToolValue("yes|on", "o"));
    // Bars divide the first argument only, so the value "yes|on" is compared as one piece.
    EXPECT_FALSE(MatchToolValue("yes|on", "yes|on"));
    // Two bars in a row enclose an empty alternative, which an empty value matches.
    EXPECT_TRUE(MatchToolValue("a||b", ""));
}
