// NListtree: a list of nodes in a tree, one line per node, drawn by the program's display hook.
// Nodes are made by the tree; what the program keeps in a node is its construct hook's answer.
// A leaf inserted without a name keeps no line of its own: the display hook makes it whenever
// it is drawn, so that a tree of very many lines costs little more than their number.
#pragma once

#include "exec/exec.h"
#include "intuition/classes.h"
#include "utility/hooks.h"

#include <string>
#include <vector>

// One node of the tree. The tree owns it; a pointer stays valid until the node is removed or
// the tree cleared.
struct MUI_NListtree_TreeNode {
    MinNode tn_Node;
    // The name given to the insertion (the tree's own copy); NULL for a leaf given none.
    STRPTR tn_Name = nullptr;
    UWORD tn_Flags = 0;
    APTR tn_User = nullptr; // what the construct hook answered (the user value without one)
};

inline constexpr UWORD TNF_OPEN = 1 << 0;
inline constexpr UWORD TNF_LIST = 1 << 1;

// ---- methods ----
inline constexpr IPTR MUIM_NListtree_Open = 0xFEC81101;         // listnode, treenode, flags
inline constexpr IPTR MUIM_NListtree_Insert = 0xFEC81103;       // name, user, listnode, prevnode, flags
inline constexpr IPTR MUIM_NListtree_Remove = 0xFEC81104;       // listnode, treenode, flags
inline constexpr IPTR MUIM_NListtree_GetEntry = 0xFEC81109;     // node, position, flags
inline constexpr IPTR MUIM_NListtree_CopyToClip = 0xFEC81119;   // treenode, pos, unit
inline constexpr IPTR MUIM_NListtree_FindUserData = 0xFEC8111A; // listnode, user, flags
inline constexpr IPTR MUIM_NListtree_Clear = 0xFEC8111B;        // listnode, flags

// ---- attributes ----
inline constexpr IPTR MUIA_NListtree_Active = 0xFEC81201;        // .SG node or NULL
inline constexpr IPTR MUIA_NListtree_ConstructHook = 0xFEC81204; // I.. Hook *
inline constexpr IPTR MUIA_NListtree_DestructHook = 0xFEC81205;  // I.. Hook *
inline constexpr IPTR MUIA_NListtree_DisplayHook = 0xFEC81206;   // I.. Hook *
inline constexpr IPTR MUIA_NListtree_DoubleClick = 0xFEC81207;   // I.G; notifies the node double-clicked
inline constexpr IPTR MUIA_NListtree_DragDropSort = 0xFEC81208;  // I.. only FALSE
inline constexpr IPTR MUIA_NListtree_EmptyNodes = 0xFEC8120A;    // I.. only FALSE
inline constexpr IPTR MUIA_NListtree_Quiet = 0xFEC8120D;         // .S. BOOL: no redrawing while TRUE
inline constexpr IPTR MUIA_NListtree_Title = 0xFEC8120F;      // I.. BOOL: a title row from the display hook
inline constexpr IPTR MUIA_NListtree_TreeColumn = 0xFEC81210; // I.. only 0
inline constexpr IPTR MUIA_NListtree_FindUserDataHook = 0xFEC8121B; // I.. Hook *

// ---- values ----
inline constexpr IPTR MUIV_NListtree_DoubleClick_Tree = static_cast<IPTR>(-3);
inline constexpr IPTR MUIV_NListtree_ListNode_Root = 0;
inline constexpr IPTR MUIV_NListtree_Node_Active = static_cast<IPTR>(-2);
inline constexpr IPTR MUIV_NListtree_Insert_PrevNode_Head = 0;
inline constexpr IPTR MUIV_NListtree_Insert_PrevNode_Tail = static_cast<IPTR>(-1);
inline constexpr IPTR MUIV_NListtree_Remove_TreeNode_All = static_cast<IPTR>(-3);
inline constexpr LONG MUIV_NListtree_GetEntry_Position_Head = 0;
inline constexpr LONG MUIV_NListtree_GetEntry_Position_Tail = -1;
inline constexpr LONG MUIV_NListtree_GetEntry_Position_Next = -3;
inline constexpr LONG MUIV_NListtree_GetEntry_Position_Previous = -4;
inline constexpr LONG MUIV_NListtree_GetEntry_Position_Parent = -5;
inline constexpr IPTR MUIV_NListtree_FindUserData_Flag_SameLevel = 1 << 15;
inline constexpr IPTR MUIV_NListtree_Insert_Flag_NextNode = 1 << 15;

// The hooks' messages (the hook's object is the tree).
struct MUIP_NListtree_ConstructMessage {
    IPTR MethodID;
    STRPTR Name;
    APTR UserData;
    APTR MemPool; // NULL here
    ULONG Flags;
};
struct MUIP_NListtree_DestructMessage {
    IPTR MethodID;
    STRPTR Name;
    APTR UserData;
    APTR MemPool;
    ULONG Flags;
};
// TreeNode NULL asks for the title row. Array[0] takes the column's text, Preparse[0] codes put
// in front of it.
struct MUIP_NListtree_DisplayMessage {
    IPTR MethodID;
    MUI_NListtree_TreeNode *TreeNode;
    LONG EntryPos;
    STRPTR *Array;
    STRPTR *Preparse;
};
// Answers 0 when the node's user data is the one looked for.
struct MUIP_NListtree_FindUserDataMessage {
    IPTR MethodID;
    APTR User; // the value looked for
    APTR UserData;
    STRPTR NodeName;
    ULONG Flags;
};

struct MUIP_NListtree_Insert {
    IPTR MethodID;
    IPTR name; // CONST_STRPTR
    IPTR user;
    IPTR listNode;
    IPTR prevNode;
    IPTR flags;
};
struct MUIP_NListtree_Remove {
    IPTR MethodID;
    IPTR listNode;
    IPTR treeNode;
    IPTR flags;
};
struct MUIP_NListtree_Open {
    IPTR MethodID;
    IPTR listNode;
    IPTR treeNode;
    IPTR flags;
};
struct MUIP_NListtree_GetEntry {
    IPTR MethodID;
    IPTR node;
    IPTR position; // LONG
    IPTR flags;
};
struct MUIP_NListtree_CopyToClip {
    IPTR MethodID;
    IPTR treeNode;
    IPTR pos;
    IPTR unit;
};
struct MUIP_NListtree_FindUserData {
    IPTR MethodID;
    IPTR listNode;
    IPTR user;
    IPTR flags;
};
struct MUIP_NListtree_Clear {
    IPTR MethodID;
    IPTR listNode;
    IPTR flags;
};

IClass *NListtreeClass();

// ---- for tests ----
// The line a node shows, codes taken out, as UTF-8.
std::string muiNListtreeShownText(Object *tree, MUI_NListtree_TreeNode *node);
// Whether the node's whole line is drawn bold and italic.
bool muiNListtreeShownBoldItalic(Object *tree, MUI_NListtree_TreeNode *node);
// Whether the node's children are shown.
bool muiNListtreeShownOpen(Object *tree, MUI_NListtree_TreeNode *node);
// The title row's text, as UTF-8.
std::string muiNListtreeTitle(Object *tree);
// The children of a node (NULL: the top level), in order.
std::vector<MUI_NListtree_TreeNode *> muiNListtreeChildren(Object *tree, MUI_NListtree_TreeNode *node);
// Double-clicks the node as the user would (the tree's own set, through the input).
void muiNListtreeDoubleClick(Object *tree, MUI_NListtree_TreeNode *node);
