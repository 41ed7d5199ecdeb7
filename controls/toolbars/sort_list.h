// The quicksort the docking toolbars order their lists with: bars by row
// and position, a toolbar's children by position or by the order they were
// added.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace sort_list_detail {

template <class T, class Compare, class Data>
void QuickSort(std::vector<T>& list, std::ptrdiff_t lo, std::ptrdiff_t hi, Compare& compare, Data& data)
{
    std::ptrdiff_t i = 0;
    do {
        // The pivot is a copy: exchanges below do not move it, so runs of
        // equal keys stop both scans and every pass narrows [lo, hi].
        const T pivot = list[(static_cast<std::size_t>(lo) + static_cast<std::size_t>(hi)) / 2];
        i = lo;
        std::ptrdiff_t j = hi;
        do {
            while (i < hi && compare(list[static_cast<std::size_t>(i)], pivot, data) < 0)
                ++i;
            while (j > lo && compare(list[static_cast<std::size_t>(j)], pivot, data) > 0)
                --j;
            if (i <= j) {
                std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (lo < j)
            QuickSort(list, lo, j, compare, data);
        lo = i;
    } while (i < hi);
}

}  // namespace sort_list_detail

// Sorts list ascending by compare(a, b, data), which answers below, at or
// above zero as a sorts before, with or after b. Lists of fewer than two
// items are left alone; items that compare equal end up next to each other
// in no defined order.
template <class T, class Compare, class Data>
void SortList(std::vector<T>& list, Compare compare, Data data)
{
    if (list.size() < 2)
        return;
    sort_list_detail::QuickSort(list, 0, static_cast<std::ptrdiff_t>(list.size()) - 1, compare, data);
}
