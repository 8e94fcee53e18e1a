#pragma once

#include <QString>

#include <functional>

// Where a panel of the control window reports what its last action did, in one line.
using BenchStatus = std::function<void(const QString& text)>;
