/*
 * Keeps a doubly linked list with a fixed node at each end, so appending needs no case for an
 * empty list. NewMinList must run first, since the other functions follow the links it sets
 * between the two ends.
 */
#include "exec/exec.h"

void NewMinList(MinList *list)
{
    list->mlh_Head = {&list->mlh_Tail, nullptr};
    list->mlh_Tail = {nullptr, &list->mlh_Head};
}

void AddTailMinList(MinList *list, MinNode *node)
{
    MinNode *last = list->mlh_Tail.mln_Pred;
    node->mln_Succ = &list->mlh_Tail;
    node->mln_Pred = last;
    last->mln_Succ = node;
    list->mlh_Tail.mln_Pred = node;
}

MinNode *RemHeadMinList(MinList *list)
{
    MinNode *first = list->mlh_Head.mln_Succ;
    if (first == &list->mlh_Tail)
        return nullptr;
    list->mlh_Head.mln_Succ = first->mln_Succ;
    first->mln_Succ->mln_Pred = &list->mlh_Head;
    first->mln_Succ = first->mln_Pred = nullptr;
    return first;
}

bool IsMinListEmpty(const MinList *list)
{
    return list->mlh_Head.mln_Succ == &list->mlh_Tail;
}
