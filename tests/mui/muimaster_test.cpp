/*
 * Checks how classes and objects are made by name, how a class depends on a loaded library, and
 * when a custom class may be deleted. Each test opens a run with muiOpen and ends it with
 * muiClose, and custom classes are counted within that run. The ExternalClass tests share one
 * registered class and tell two installed libraries apart by version. The last test relies on a
 * fake platform chosen through the environment while the program's static data is set up.
 */
#include "mui/muimaster.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// The platform of these tests refuses the third custom class of a run. Read once, before the
// first custom class is made.
const bool fakePlatformSet = [] {
    const char *data = std::getenv("QUILLAX_TEST_DATA"); // set by the test runner
    const std::string file = std::string(data ? data : "tests") + "/mui/refuse_third_class.fake";
    // The final 0 keeps a value that is already in the environment, and setenv returns 0 in that
    // case as well.
    return setenv("QUILLAX_FAKE_PLATFORM", file.c_str(), 0) == 0;
}();

// Hands each method on unchanged, so classes made with it behave like their superclass and a
// result can be traced to that.
IPTR passThrough(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

// A stand-in for an external class: registered by name, usable only while its library is loaded.
class ExternalClass : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        muiOpen(); // each test is a run of its own: custom classes counted from one
        ResetLibraries();
        cl = MakeClass("Fancy.mcc", nullptr, NotifyClass(), 0, 0);
        cl->cl_Dispatcher = passThrough;
        AddClass(cl);
        // Two different versions, 20.121 installed by name and 21.3 as a file copy, so an object's
        // version shows which library stands behind its class.
        AddLibraryEntry("Fancy.mcc", 20, 121);
        AddLibraryCopy("PROGDIR:Libs/MOS/mui/Fancy.mcc", "Fancy.mcc", 21, 3);
    }
    void TearDown() override
    {
        // The class is taken off the public list before it is freed. FreeClass fails while objects
        // or subclasses remain, so this also checks that the test disposed its own.
        RemoveClass(cl);
        EXPECT_TRUE(FreeClass(cl));
        ResetLibraries();
        muiClose();
    }
    IClass *cl = nullptr;
};

TEST_F(ExternalClass, UsableWhileItsLibraryCanBeLoadedAndAnswersItsVersion)
{
    Object *o = MUI_NewObject("Fancy.mcc", TAG_DONE, 0);
    ASSERT_NE(o, nullptr) << "using the class loads the installed library";
    EXPECT_EQ(xget(o, MUIA_Version), 20u);
    EXPECT_EQ(xget(o, MUIA_Revision), 121u);
    MUI_DisposeObject(o);
    ASSERT_NE(FindLibrary("Fancy.mcc"), nullptr) << "and it stays loaded";

    // Removed from memory, a copy from the program's drawer takes its place.
    RemLibrary(FindLibrary("Fancy.mcc"));
    // The library is opened by its path, yet the class is then found by the plain name.
    Library *copy = OpenLibrary("PROGDIR:Libs/MOS/mui/Fancy.mcc", 21);
    ASSERT_NE(copy, nullptr);
    o = MUI_NewObject("Fancy.mcc", TAG_DONE, 0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(xget(o, MUIA_Version), 21u);
    EXPECT_EQ(xget(o, MUIA_Revision), 3u);
    MUI_DisposeObject(o);
    CloseLibrary(copy);

    ResetLibraries();
    // The class itself is still registered here; without a library to load, its name is refused
    // all the same.
    EXPECT_EQ(MUI_NewObject("Fancy.mcc", TAG_DONE, 0), nullptr) << "not installed at all";
}

TEST_F(ExternalClass, CustomClassOnAnExternalSuperclassKeepsItsLibraryOpen)
{
    MUI_CustomClass *mcc = MUI_CreateCustomClass(nullptr, "Fancy.mcc", nullptr, 8, passThrough);
    ASSERT_NE(mcc, nullptr);
    EXPECT_EQ(mcc->mcc_Super, cl);
    EXPECT_EQ(mcc->mcc_Module, FindLibrary("Fancy.mcc"));
    // The one open belongs to the custom class, not to an object: none exists yet, and the count
    // falls to 0 when the class is deleted.
    EXPECT_EQ(OpenLibraryCount(), 1u);
    Object *o = NewObject(mcc->mcc_Class, nullptr, TAG_DONE, 0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(xget(o, MUIA_Version), 20u) << "a subclass answers its external superclass's version";

    // A refused deletion leaves the class usable, so the same call succeeds once the object is
    // gone.
    EXPECT_FALSE(MUI_DeleteCustomClass(mcc)) << "objects of it still exist";
    MUI_DisposeObject(o);
    EXPECT_TRUE(MUI_DeleteCustomClass(mcc));
    EXPECT_EQ(OpenLibraryCount(), 0u);

    ResetLibraries();
    EXPECT_EQ(MUI_CreateCustomClass(nullptr, "Fancy.mcc", nullptr, 8, passThrough), nullptr)
        << "no class library, no class";
}

TEST(ObjectsByName, BuiltInNamesAndUnknownOnes)
{
    ASSERT_TRUE(muiOpen());
    Object *n = MUI_NewObject(MUIC_Notify, MUIA_UserData, 5);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(xget(n, MUIA_UserData), 5u);
    IPTR ud = 0;
    EXPECT_TRUE(get(n, MUIA_UserData, &ud));
    EXPECT_EQ(ud, 5u);
    MUI_DisposeObject(n);

    Object *app = MUI_NewObject("Application.mui", TAG_DONE, 0);
    EXPECT_NE(app, nullptr);
    MUI_DisposeObject(app);

    // An unknown name and a null name both give a null object.
    EXPECT_EQ(MUI_NewObject("Nothing.mui", TAG_DONE, 0), nullptr);
    EXPECT_EQ(MUI_NewObjectA(nullptr, nullptr), nullptr);
    muiClose();
}

TEST(CustomClasses, CountedInCreationOrderAndTheRefusedOneFails)
{
    ASSERT_TRUE(fakePlatformSet);
    ASSERT_TRUE(muiOpen());
    std::vector<MUI_CustomClass *> made;
    for (int i = 1; i <= 4; ++i)
        made.push_back(MUI_CreateCustomClass(nullptr, MUIC_Notify, nullptr, 4, passThrough));
    // Index 0 is the first class of the run. The third is refused but still counted: otherwise the
    // fourth attempt would be the third again and fail too.
    EXPECT_NE(made[0], nullptr);
    EXPECT_NE(made[1], nullptr);
    EXPECT_EQ(made[2], nullptr);
    EXPECT_NE(made[3], nullptr);

    // A class on a custom superclass, and one on nothing.
    MUI_CustomClass *sub = MUI_CreateCustomClass(nullptr, nullptr, made[0], 4, passThrough);
    // The superclass is passed here as a custom class instead of a name; with neither, the call
    // fails.
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->mcc_Super, made[0]->mcc_Class);
    EXPECT_EQ(MUI_CreateCustomClass(nullptr, nullptr, nullptr, 4, passThrough), nullptr);
    EXPECT_EQ(MUI_CreateCustomClass(nullptr, "NoSuch.mui", nullptr, 4, passThrough), nullptr);

    EXPECT_FALSE(MUI_DeleteCustomClass(made[0])) << "it has a subclass";
    // The subclass has to go first, since it blocks the deletion of made[0].
    EXPECT_TRUE(MUI_DeleteCustomClass(sub));
    for (MUI_CustomClass *m : made) {
        if (m) {
            EXPECT_TRUE(MUI_DeleteCustomClass(m));
        }
    }
    muiClose();

    // A new run counts from one again.
    ASSERT_TRUE(muiOpen());
    MUI_CustomClass *again[3];
    for (auto &m : again)
        m = MUI_CreateCustomClass(nullptr, MUIC_Notify, nullptr, 0, passThrough);
    // The refusal falls on the third attempt again, although the first run made several more, so
    // the count did restart.
    EXPECT_EQ(again[2], nullptr);
    EXPECT_TRUE(MUI_DeleteCustomClass(again[0]));
    EXPECT_TRUE(MUI_DeleteCustomClass(again[1]));
    muiClose();
}

} // namespace
