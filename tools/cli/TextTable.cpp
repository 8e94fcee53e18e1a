/*
 * Lays out rows of text as aligned columns: the header is row 0 and fixes the column count, and
 * Text measures every row before it pads.
 */
#include "TextTable.h"

#include <algorithm>

namespace {

constexpr size_t kColumnGap = 2;

}  // namespace

TextTable::TextTable(std::vector<std::string> header) { Rows.push_back(std::move(header)); }

void TextTable::Add(std::vector<std::string> row)
{
    // A longer row is cut to the header's count.
    row.resize(Rows.front().size());
    Rows.push_back(std::move(row));
}

std::string TextTable::Text() const
{
    std::vector<size_t> widths(Rows.front().size(), 0);
    for (const auto& row : Rows)
        for (size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], row[column].size());
    std::string text;
    for (const auto& row : Rows) {
        std::string line;
        for (size_t column = 0; column < row.size(); ++column) {
            line += row[column];
            if (column + 1 < row.size())
                line.append(widths[column] - row[column].size() + kColumnGap, ' ');
        }
        // For an all-blank line npos + 1 wraps to 0, which erases it whole.
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + '\n';
    }
    return text;
}
