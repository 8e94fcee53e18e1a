#pragma once

#include <string>
#include <vector>

// The characters the VE-K17 can type around a number, by the names a command line gives
// them; an item's index is its key code's index in K17KeyCodes, as in the K17 tab's lists.
//   none space tab , ; . : * # - _ / \ |

// The name of an item; "none" for one outside the list.
std::string K17CharacterName(int item);
// Every name, in item order.
std::vector<std::string> K17CharacterNames();
