/*
 * Tests SortList by sorting items through a comparator that counts its calls and throws past a
 * limit, so a sort that never ends fails the test instead of hanging. Each sorted list is checked
 * against std::sort and for every original id still being present once. MulDiv is checked for
 * rounding to nearest and for answering -1 on a zero divisor or a result too large for int.
 */
#include "controls/mul_div.h"
#include "controls/toolbars/sort_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

struct Item {
    int key;
    int id;  // tells equal keys apart
};

// Compares keys, and gives up (failing the test) once it has been asked
// far more often than any sort of that many items needs.
struct CountingCompare {
    // The count lives behind a pointer so the const call operator can raise it and the test can
    // read it after SortList returns.
    long long* calls;
    long long limit;
    int operator()(const Item& a, const Item& b, int sign) const
    {
        if (++*calls > limit)
            throw std::runtime_error("the sort does not end");
        // sign is the value passed as SortList's third argument; -1 reverses the order, as the
        // descending check relies on.
        return sign * (a.key < b.key ? -1 : a.key > b.key ? 1 : 0);
    }
};

std::vector<Item> Items(const std::vector<int>& keys)
{
    std::vector<Item> items;
    for (std::size_t i = 0; i < keys.size(); ++i)
        items.push_back({keys[i], static_cast<int>(i)});
    return items;
}

}  // namespace

TEST(SortList, SortsAscendingAndEndsOnEqualKeys)
{
    std::mt19937 random(7);
    std::vector<std::vector<int>> lists = {
        {},
        {5},
        {3, 3},
        std::vector<int>(200, 4),  // every key equal
        {2, 1, 2, 1, 2, 1, 2, 1},
        {9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
    };
    std::vector<int> fewKeys(500);
    for (int& k : fewKeys)
        k = static_cast<int>(random() % 3);
    lists.push_back(fewKeys);

    for (const std::vector<int>& keys : lists) {
        std::vector<Item> items = Items(keys);
        long long calls = 0;
        const long long n = static_cast<long long>(keys.size());
        // For 200 equal keys the limit is 160016 calls; the added 16 lets empty and one-item lists
        // through.
        SortList(items, CountingCompare{&calls, 4 * n * n + 16}, 1);
        ASSERT_EQ(items.size(), keys.size());
        std::vector<int> sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i].key, sorted[i]) << "list of " << keys.size() << ", item " << i;
        // Every item is still there once.
        std::vector<int> ids;
        for (const Item& it : items)
            ids.push_back(it.id);
        std::sort(ids.begin(), ids.end());
        for (std::size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(ids[i], static_cast<int>(i));
    }

    // The user data reaches the comparison: descending.
    std::vector<Item> items = Items({1, 3, 2});
    long long calls = 0;
    SortList(items, CountingCompare{&calls, 100}, -1);
    EXPECT_EQ(items[0].key, 3);
    EXPECT_EQ(items[2].key, 1);
}

TEST(SortList, FewerThanTwoItemsAreNotCompared)
{
    std::vector<Item> one = Items({1});
    long long calls = 0;
    // A limit of 0 makes the first comparison throw, so any comparison at all fails the test.
    SortList(one, CountingCompare{&calls, 0}, 1);
    EXPECT_EQ(calls, 0);
}

TEST(MulDiv, RoundsToNearestAndAnswersMinusOneForZero)
{
    struct Case {
        int a, b, c, result;
    };
    // 32 * 2 / 133 is 0.48, rounding to 0; 2000000000 * 3 / 4 is 1500000000 even though the
    // product overflows int.
    const Case cases[] = {
        {32, 0, 133, 0},
        {32, 133, 133, 32},
        {32, 66, 133, 16},  // 15.88 -> 16
        {32, 2, 133, 0},
        {20, 11, 21, 10},  // 10.47 -> 10
        {7, 1, 2, 4},
        {-7, 1, 2, -4},  // halves away from zero
        {5, 3, 0, -1},
        {0, 0, 0, -1},
        {2000000000, 3, 2, -1},  // too large
        {2000000000, 3, 4, 1500000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
}
