#pragma once

#include <string>
#include <vector>

// Columns of text aligned for a terminal: each as wide as its widest cell, two blanks apart,
// no blanks at the ends of lines.
class TextTable {
public:
    explicit TextTable(std::vector<std::string> header);
    // A row with fewer cells than the header leaves the rest empty.
    void Add(std::vector<std::string> row);
    // Every line ends with '\n'.
    std::string Text() const;

private:
    std::vector<std::vector<std::string>> Rows;
};
