#pragma once

#include <string>
#include <vector>

// Deterministic items of a large proposal, composed from Portuguese word lists: the
// same index always gives the same row. Shared by make_large_csv and the benchmarks.
namespace LargeItems {

// Names of the proposal columns a generated row fills, in row order.
const std::vector<std::string> &columnNames();

// The values of row index (0-based) as the tool's CSV takes them: numbers in plain
// form, empty for null. With priced, every even row carries a unit price and total.
std::vector<std::string> row(int index, bool priced);

} // namespace LargeItems
