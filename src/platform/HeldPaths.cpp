#include "platform/HeldPaths.h"

#include <mutex>
#include <set>

namespace {

struct Registry {
    std::mutex Lock;
    std::set<std::string> Paths;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

} // namespace

bool HeldPaths::Claim(const std::string& path)
{
    Registry& registry = TheRegistry();
    const std::lock_guard<std::mutex> guard(registry.Lock);
    return registry.Paths.insert(path).second;
}

void HeldPaths::Release(const std::string& path)
{
    Registry& registry = TheRegistry();
    const std::lock_guard<std::mutex> guard(registry.Lock);
    registry.Paths.erase(path);
}

bool HeldPaths::IsHeld(const std::string& path)
{
    Registry& registry = TheRegistry();
    const std::lock_guard<std::mutex> guard(registry.Lock);
    return registry.Paths.count(path) != 0;
}
