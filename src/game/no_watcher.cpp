// The terminal and Windows games show nothing beside their own text.
#include "game/watcher.hpp"

namespace game {

std::unique_ptr<Watcher> make_system_watcher() { return nullptr; }

}  // namespace game
