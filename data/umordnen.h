#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace rimbel {

// Sorts `werte` by `kleiner` without moving the records while sorting: the
// order is found on their indices, then each record is moved once. For
// thousands of records of several strings each, which cost more to move
// than to compare.
template <typename T, typename Kleiner>
void UeberIndexSortieren(std::vector<T> &werte, Kleiner kleiner)
{
    std::vector<std::size_t> folge(werte.size());
    for (std::size_t i = 0; i < folge.size(); ++i)
        folge[i] = i;
    std::sort(folge.begin(), folge.end(),
              [&](std::size_t a, std::size_t b) { return kleiner(werte[a], werte[b]); });
    std::vector<T> sortiert;
    sortiert.reserve(werte.size());
    for (const std::size_t i : folge)
        sortiert.push_back(std::move(werte[i]));
    werte = std::move(sortiert);
}

} // namespace rimbel
