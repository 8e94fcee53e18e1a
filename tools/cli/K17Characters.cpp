#include "K17Characters.h"

#include "hid/VeK17.h"

#include <array>
#include <tuple>
#include <type_traits>

namespace {

constexpr std::array<const char*, 14> kNames = {"none", "space", "tab", ",", ";", ".", ":",
                                                "*",    "#",     "-",   "_", "/", "\\", "|"};
static_assert(kNames.size() == std::tuple_size_v<std::remove_cvref_t<decltype(K17KeyCodes)>>,
              "one name per key code");

}  // namespace

std::string K17CharacterName(int item)
{
    return item >= 0 && static_cast<size_t>(item) < kNames.size() ? kNames[static_cast<size_t>(item)] : kNames[0];
}

std::vector<std::string> K17CharacterNames() { return {kNames.begin(), kNames.end()}; }
