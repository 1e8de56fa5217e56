#pragma once
// One observer of the grid manager: told after an entity entered the grid, before it leaves, and
// after it moved. Two observers are equal when all four fields are.
struct sbSGridEntity;

struct sbGridObserver
{
    using Callback = void (*)(const sbSGridEntity& record, void* user);

    Callback add = nullptr;    // null: none
    Callback remove = nullptr;
    Callback move = nullptr;
    void* user = nullptr;

    bool operator==(const sbGridObserver& b) const
    {
        return add == b.add && remove == b.remove && move == b.move && user == b.user;
    }
};
